// Loading a TaggerEngine and tagging with its pool of recognisers.
#include "client/tagger_engine.h"

#include "client/library_messages.h"
#include "client/tagger_resource_check.h"
#include "common/file_io.h"
#include "common/line_report.h"
#include "ne_tagger/messages.h"

namespace client {

// Checks and loads one directory of tagger resources, then tags sentences with recognisers drawn
// from a pool. open() goes through the directory test, the resource check and the library's load
// in that order, and the first to fail gives null with an outcome and a message. Afterwards tag()
// and tags() each hold one recogniser for the length of the call, sharing the idle list under
// poolMutex_.
std::unique_ptr<TaggerEngine> TaggerEngine::open(std::string dir, const ne_tagger::TagOptions& groups,
                                                 LoadOutcome& outcome, std::string& message) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();  // the tagger adds its own '/'
    message.clear();
    outcome = LoadOutcome::Missing;
    if (dir.empty() || !common::isDirectory(dir)) {
        message = "no tagger resources: " + (dir.empty() ? std::string("''") : dir) + " is not a directory";
        return nullptr;
    }
    const TaggerResourceProblem problem = taggerResourceProblem(dir);
    if (!problem.text.empty()) {
        outcome = problem.missingFiles ? LoadOutcome::Missing : LoadOutcome::Broken;
        message = (problem.missingFiles ? "no tagger resources in " : "broken tagger resources in ") + dir + ": " +
                  problem.text;
        return nullptr;
    }
    std::unique_ptr<TaggerEngine> engine(new TaggerEngine());
    engine->dir_ = dir;
    engine->groups_ = groups;
    engine->resources_.switches.set(groups.names, groups.times, groups.numbers);
    common::MessageCollector collected;
    const int loaded = engine->resources_.load(dir);
    // A non-zero result is not enough: a rule file that failed shows up as a line among the
    // collected messages, and it makes the load Broken too.
    bool ruleFileFailed = false;
    for (const std::string& line : collected.lines())
        if (line == ne_tagger::messages::kRuleLoadFailed) ruleFileFailed = true;
    if (!loaded || ruleFileFailed) {
        outcome = LoadOutcome::Broken;
        const std::string why = libraryMessagesAsText(collected.lines());
        message = "broken tagger resources in " + dir + (why.empty() ? "" : ": " + why);
        return nullptr;
    }
    // Messages that did not stop the load are kept for loadNotices().
    engine->notices_ = libraryMessagesAsText(collected.lines());
    outcome = LoadOutcome::Loaded;
    return engine;
}

// Holds one recogniser for a scope and must not outlive the engine it refers to.
class TaggerEngine::Borrowed {
public:
    explicit Borrowed(const TaggerEngine& engine) : engine_(engine) {
        {
            std::lock_guard<std::mutex> lock(engine_.poolMutex_);
            if (!engine_.idle_.empty()) {
                recogniser_ = std::move(engine_.idle_.back());
                engine_.idle_.pop_back();
            }
        }
        // Built after the lock is released, so other threads need not wait for it. Three
        // overlapping calls on an empty pool build three, and later calls reuse them.
        if (!recogniser_) recogniser_.reset(new ne_tagger::NErecoger(engine_.resources_));
    }
    // Runs even when tagging throws. An exception leaving a destructor would end the program, so a
    // failed push_back just lets the recogniser be freed.
    ~Borrowed() {
        try {
            std::lock_guard<std::mutex> lock(engine_.poolMutex_);
            engine_.idle_.push_back(std::move(recogniser_));
        } catch (...) {
            // No room to keep it: it goes.
        }
    }
    ne_tagger::NErecoger& operator*() const { return *recogniser_; }

private:
    const TaggerEngine& engine_;
    std::unique_ptr<ne_tagger::NErecoger> recogniser_;
};

void TaggerEngine::tag(std::string_view sentence, TagFormat format, std::string& out,
                       ne_tagger::NErecoger::ShownPos shown) const {
    Borrowed recogniser(*this);
    (*recogniser).recognise(sentence, groups_, int(format), out, shown);
}

void TaggerEngine::tags(std::string_view sentence, std::vector<std::string>& tags) const {
    Borrowed recogniser(*this);
    (*recogniser).recogniseTags(sentence, groups_, tags);
}

}  // namespace client
