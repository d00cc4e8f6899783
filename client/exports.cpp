// The C interface of the client layer over TaggerEngine and ClassifierEngine. No C++
// exception leaves an export.
#include "client/orvek_client.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "client/classifier_engine.h"
#include "client/export_support.h"
#include "client/tag_sets.h"
#include "client/tagger_engine.h"
#include "common/text_output.h"

// C linkage keeps the names unmangled for a host's lookup, and default visibility keeps them
// exported even when the library is built with hidden symbols.
#define OC_EXPORT extern "C" __attribute__((visibility("default")))

// The handle owns its engine. It stays a plain aggregate because openHandle creates it with `new
// Handle{std::move(held)}`.
struct orvek_tagger {
    std::unique_ptr<client::TaggerEngine> engine;
};

struct orvek_classifier {
    std::unique_ptr<client::ClassifierEngine> engine;
};

using client::openHandle;
using client::putMessage;

OC_EXPORT int orvek_tagger_open(const char* dir, int names, int times, int numbers, orvek_tagger** tagger,
                                char* message, size_t message_size) {
    // Hosts pass C ints, so any nonzero value turns a group on.
    const ne_tagger::TagOptions groups{names != 0, times != 0, numbers != 0};
    return openHandle(dir, tagger, message, message_size, [&](const char* d, auto& outcome, auto& why) {
        return client::TaggerEngine::open(d, groups, outcome, why);
    });
}

// Frees the engine with the handle; a null handle is accepted, as delete ignores it.
OC_EXPORT void orvek_tagger_close(orvek_tagger* tagger) { delete tagger; }

// Returns the full length of the joined tags even when the copy was cut, so a host can pass NULL
// and 0 to learn the size, then call again with one byte more for the NUL.
OC_EXPORT long orvek_tagger_tags(orvek_tagger* tagger, const char* sentence, char* out, size_t out_size) {
    if (!tagger || !sentence || (!out && out_size > 0)) return -1;
    try {
        // One pair of buffers per thread: they keep their storage between calls and need no lock.
        thread_local std::vector<std::string> tags;
        thread_local std::string joined;
        tagger->engine->tags(sentence, tags);
        joined.clear();
        for (const std::string& tag : tags) {
            if (!joined.empty()) joined += ' ';
            // An empty tag becomes "-" so that every tag stays a visible field: "B-Ns", "" and "O"
            // give "B-Ns - O", length 8.
            joined += tag.empty() ? "-" : tag;
        }
        if (out_size > 0) common::copyBounded(joined, out, out_size);
        return long(joined.size());
    } catch (...) {
        return -1;
    }
}

// The cast needs the engine's input kinds to be numbered like the ORVEK_INPUT constants.
OC_EXPORT int orvek_tagger_input_kind(const orvek_tagger* tagger) {
    return tagger ? int(tagger->engine->inputKind()) : ORVEK_INPUT_UNSTATED;
}

OC_EXPORT long orvek_tagger_tag(orvek_tagger* tagger, const char* sentence, int format, char* out, size_t out_size) {
    if (!tagger || !sentence || (!out && out_size > 0)) return -1;
    // An unknown format falls back to the tagged one, while orvek_map_tags refuses an unknown tag
    // set with -1.
    if (format != ORVEK_FORMAT_BRACKETED && format != ORVEK_FORMAT_MERGED) format = ORVEK_FORMAT_TAGGED;
    try {
        thread_local std::string result;  // keeps its storage from call to call
        tagger->engine->tag(sentence, client::TagFormat(format), result);
        if (out_size > 0) common::copyBounded(result, out, out_size);
        return long(result.size());
    } catch (...) {
        return -1;
    }
}

OC_EXPORT long orvek_map_tags(const char* sentence, int tagset, char* out, size_t out_size) {
    // The range test comes before the cast to TagSet and takes PLATFORM as the lowest and JIEBA as
    // the highest value; a tag set added outside them must move the bound.
    if (!sentence || (!out && out_size > 0) || tagset < ORVEK_TAGSET_PLATFORM || tagset > ORVEK_TAGSET_JIEBA) return -1;
    try {
        thread_local std::string mapped;
        client::mapSentenceTags(client::TagSet(tagset), sentence, mapped);
        if (out_size > 0) common::copyBounded(mapped, out, out_size);
        return long(mapped.size());
    } catch (...) {
        return -1;
    }
}

OC_EXPORT int orvek_classifier_open(const char* dir, orvek_classifier** classifier, char* message,
                                    size_t message_size) {
    return openHandle(dir, classifier, message, message_size, [](const char* d, auto& outcome, auto& why) {
        return client::ClassifierEngine::open(d, outcome, why);
    });
}

OC_EXPORT void orvek_classifier_close(orvek_classifier* classifier) { delete classifier; }

namespace {

// Shared body of both classify exports. Misuse, small buffers and exceptions give ORVEK_ERROR, a
// failure reported by the engine gives ORVEK_BROKEN.
int classifyInto(orvek_classifier* classifier, const char* const* words, int count, int k, char* label,
                 size_t label_size, char* ranked, size_t ranked_size, char* message, size_t message_size) {
    putMessage("", message, message_size);
    // Cleared ahead of the argument check, so a refused call leaves empty strings and not the
    // previous answer.
    if (label && label_size > 0) label[0] = '\0';
    if (ranked && ranked_size > 0) ranked[0] = '\0';
    if (!classifier || count < 0 || (!words && count > 0) || !label || label_size == 0) return ORVEK_ERROR;
    try {
        std::vector<std::string> list;
        list.reserve(size_t(count));
        // A NULL word counts as an empty one, since building a std::string from NULL is undefined.
        for (int n = 0; n < count; ++n) list.emplace_back(words[n] ? words[n] : "");
        std::string text;
        std::vector<client::RankedClass> classes;
        if (common::Status done = classifier->engine->classify(list, text, classes); !done) {
            putMessage(done.message(), message, message_size);
            return ORVEK_BROKEN;
        }
        // The NUL needs a byte too: a 12-byte label takes a buffer of 13. A long label is refused
        // because a cut could split a two-byte GBK character.
        if (text.size() >= label_size) {
            putMessage("the label buffer is too small", message, message_size);
            return ORVEK_ERROR;
        }
        std::memcpy(label, text.c_str(), text.size() + 1);
        if (ranked) {
            std::string lines;
            char number[32];
            // The classes arrive most probable first, so stopping after k keeps the best ones; k
            // of 0 or less lists them all.
            for (size_t n = 0; n < classes.size() && (k <= 0 || n < size_t(k)); ++n) {
                std::snprintf(number, sizeof number, "%.6g", classes[n].probability);
                // Tab and newline can separate the fields because no GBK trail byte has those
                // values.
                lines += classes[n].name + "\t" + number + "\n";
            }
            // By now the label is already written; just the ranking stays empty on this error.
            if (lines.size() >= ranked_size) {
                putMessage("the ranking buffer is too small", message, message_size);
                return ORVEK_ERROR;
            }
            std::memcpy(ranked, lines.c_str(), lines.size() + 1);
        }
        return ORVEK_OK;
    } catch (...) {
        putMessage("out of memory", message, message_size);
        return ORVEK_ERROR;
    }
}

}  // namespace

OC_EXPORT int orvek_classify(orvek_classifier* classifier, const char* const* words, int count, char* label,
                             size_t label_size, char* message, size_t message_size) {
    // The null ranking buffer makes classifyInto skip the ranking text.
    return classifyInto(classifier, words, count, 0, label, label_size, nullptr, 0, message, message_size);
}

OC_EXPORT int orvek_classify_ranked(orvek_classifier* classifier, const char* const* words, int count, int k,
                                    char* label, size_t label_size, char* ranked, size_t ranked_size, char* message,
                                    size_t message_size) {
    // Refused here because classifyInto reads a null buffer as "no ranking wanted".
    if (!ranked || ranked_size == 0) return ORVEK_ERROR;
    return classifyInto(classifier, words, count, k, label, label_size, ranked, ranked_size, message, message_size);
}
