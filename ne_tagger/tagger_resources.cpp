// Loading and releasing the tagger resources.
#include "ne_tagger/tagger_resources.h"

#include "ne_tagger/messages.h"
#include "ne_tagger/report.h"

namespace ne_tagger {

void Switches::set(int names, int times, int numbers) {
    values_[0].store(names, std::memory_order_relaxed);
    values_[1].store(times, std::memory_order_relaxed);
    values_[2].store(numbers, std::memory_order_relaxed);
}

int TaggerResources::load(const std::string& dir) {
    // A reload starts the rule base from empty; its failure is only reported, never fatal.
    rules.clear();
    report(rules.loadRules(dir));

    // Templates, model and search order are read into fresh objects and replace the loaded
    // ones only when all were read, so the features and the direction always match the
    // model they were trained for.
    TemplateSet templates;
    if (common::Status read = templates.load(dir + "/Template.dic"); !read) {
        report(read);
        return 0;
    }
    // The small search file before the large model, so a faulty one costs no model read.
    // The end characters it names belong to the rule base and are loaded with the rules.
    SearchSettings settings;
    if (common::Status read = loadSearchSettings(dir, settings); !read) {
        report(read);
        return 0;
    }
    const std::string searchPath = dir + "/Search.txt";
    for (const SearchSettings::EndCharFile& file : settings.endCharFiles) {
        const std::string failure =
            common::formatMessage(messages::kEndCharsOpen, searchPath.c_str(), file.path.c_str());
        if (common::Status read = rules.loadEndChars(file.classNumber, file.path, failure); !read) {
            report(read);
            return 0;
        }
    }
    maxent::MaxentModel loaded;
    if (common::Status read = loaded.load(dir + "/MEneBIO"); !read) {
        report(read);
        return 0;
    }
    TagFeatureIds tagFeatureIds;
    tagFeatureIds.build(loaded, templates);
    model.templates = std::move(templates);
    model.model = std::move(loaded);
    model.tagFeatureIds = std::move(tagFeatureIds);
    model.search = settings;
    return 1;
}

void TaggerResources::releaseResource() { rules.releasePatterns(); }

}  // namespace ne_tagger
