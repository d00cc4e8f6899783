// The raw-text C interface (orvek_text.h) over TextTagger, TextClassifier and LineJob, and
// the term schemes (term_scheme.h) for hosts that do not link them.
// Results go out in one malloc'ed block each (the array, then the strings it points to),
// so that orvek_free frees all of a result. No C++ exception leaves an export.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/export_support.h"
#include "client/line_jobs.h"
#include "client/orvek_text.h"
#include "client/text_classifier.h"
#include "client/term_scheme.h"
#include "client/text_tagger.h"
#include "segmenter/jieba_cut.h"
#include "common/text_output.h"

// C linkage keeps the names unmangled for C hosts, and default visibility keeps them exported even
// if the library is built with hidden symbols.
#define OC_EXPORT extern "C" __attribute__((visibility("default")))

// The handles are opaque to C. Each owns its object through a unique_ptr, so deleting the handle
// in the close call frees the object as well.
struct orvek_text_tagger {
    std::unique_ptr<client::TextTagger> tagger;
};
struct orvek_text_classifier {
    std::unique_ptr<client::TextClassifier> classifier;
};
// Unlike the tagger and the classifier, this one is opened from separate settings and not from a
// resource directory.
struct orvek_segmenter {
    std::unique_ptr<segmenter::RawTextSegmenter> segmenter;
};
struct orvek_lines {
    std::unique_ptr<client::LineJob> job;
};

using client::openHandle;
using client::putMessage;

namespace {

// One block: `count` records of T, then `strings` bytes.
template <class T>
T* allocateBlock(size_t count, size_t strings, char*& stringArea) {
    // The extra byte keeps the size above zero, so a null result can only mean that memory ran
    // out, and it gives copyString room for its NUL. The records come uninitialised and no
    // constructor runs, so T must be a plain C type and the caller must fill each record.
    void* block = std::malloc(count * sizeof(T) + strings + 1);
    if (!block) return nullptr;
    stringArea = static_cast<char*>(block) + count * sizeof(T);
    return static_cast<T*>(block);
}

// Copies s and its NUL to area, moves area past them and returns where the copy starts. There is
// no bounds check: callers add size() + 1 for each string to the block's size beforehand. Since
// memcpy goes by length, a NUL inside s does not cut the copy short.
char* putString(const std::string& s, char*& area) {
    char* at = area;
    std::memcpy(area, s.data(), s.size());
    area[s.size()] = '\0';
    area += s.size() + 1;
    return at;
}

// A NUL-terminated copy of `s` in a block of its own (freed with orvek_free); throws
// std::bad_alloc when there is no memory for it.
char* copyString(const std::string& s) {
    char* area = nullptr;
    // Zero records and s.size() bytes: the block's spare byte takes the NUL. putString moves area,
    // so the start is kept in block.
    char* block = allocateBlock<char>(0, s.size(), area);
    if (!block) throw std::bad_alloc();
    putString(s, area);
    return block;
}

}  // namespace

OC_EXPORT int orvek_text_tagger_open(const char* dir, int names, int times, int numbers, orvek_text_tagger** tagger,
                                     char* message, size_t message_size) {
    // Any value other than zero switches a group on.
    const ne_tagger::TagOptions groups{names != 0, times != 0, numbers != 0};
    return openHandle(dir, tagger, message, message_size, [&](const char*, auto& outcome, auto& why) {
        return client::TextTagger::open(dir, groups, outcome, why);
    });
}

OC_EXPORT void orvek_text_tagger_close(orvek_text_tagger* tagger) { delete tagger; }

OC_EXPORT int orvek_text_entities(orvek_text_tagger* tagger, const char* text, size_t length, orvek_entity** entities,
                                  size_t* count, char* message, size_t message_size) {
    // Cleared first, so that after a success the message is empty and not left over from an
    // earlier call.
    putMessage("", message, message_size);
    // A null text is accepted with length 0 and then read as "". The outputs are reset only after
    // this test, since it is what shows that their pointers can be written through.
    if (!tagger || (!text && length > 0) || !entities || !count) {
        putMessage("a bad argument", message, message_size);
        return ORVEK_ERROR;
    }
    *entities = nullptr;
    *count = 0;
    try {
        std::vector<client::TextEntity> found;
        common::Status status = tagger->tagger->entities(std::string_view(text ? text : "", length), found);
        if (!status.ok()) {
            putMessage(status.message(), message, message_size);
            return ORVEK_ERROR;
        }
        // No entities is a success with a null array and count 0, so there is no block to free.
        if (found.empty()) return ORVEK_OK;
        char* area = nullptr;
        // No string bytes are asked for, because the label is an array inside the record.
        orvek_entity* out = allocateBlock<orvek_entity>(found.size(), 0, area);
        if (!out) throw std::bad_alloc();
        for (size_t k = 0; k < found.size(); ++k) {
            const client::TextEntity& e = found[k];
            // The label starts as zeros and strncpy writes at most one byte less than its size, so
            // it always ends in a NUL and a longer label would be cut.
            out[k] = orvek_entity{e.start, e.end, e.byteStart, e.byteEnd, {0, 0, 0, 0}};
            std::strncpy(out[k].label, e.label.c_str(), sizeof out[k].label - 1);
        }
        *entities = out;
        *count = found.size();
        return ORVEK_OK;
    } catch (...) {
        // Takes exceptions of any kind, the bad_alloc above included. The outputs are set after
        // the last step that can throw, so they are still null and 0 here.
        putMessage("out of memory", message, message_size);
        return ORVEK_ERROR;
    }
}

namespace {

// The tokens of `s` in one block for the caller.
int putTokens(const segmenter::RawTextSegmenter& seg, const client::TextSegmentation& s, orvek_token** tokens,
              size_t* count) {
    // Leaves the outputs as segmentText set them, null and 0.
    if (s.tokens.empty()) return ORVEK_OK;
    // The words are built in a first pass, because the block's size has to be known before
    // anything is placed in it.
    std::vector<std::string> words(s.tokens.size());
    size_t bytes = 0;
    for (size_t k = 0; k < s.tokens.size(); ++k) {
        seg.word(s.text.data(), s.tokens[k], words[k]);
        // Each string counts with its NUL: a word of two Chinese characters with the tag "ns"
        // needs 6 + 1 + 2 + 1 = 10 bytes. This sum must match the putString calls below, string
        // for string.
        bytes += words[k].size() + 1 + seg.posNames()[s.tokens[k].pos].size() + 1;
    }
    char* area = nullptr;
    orvek_token* out = allocateBlock<orvek_token>(s.tokens.size(), bytes, area);
    if (!out) throw std::bad_alloc();
    // Goes by sentence to give each token its sentence number. The records start uninitialised and
    // count covers all tokens, so the sentences together have to cover every token.
    for (size_t n = 0; n < s.sentences.size(); ++n) {
        for (uint32_t j = 0; j < s.sentences[n].tokenCount; ++j) {
            const size_t k = s.sentences[n].firstToken + j;
            const segmenter::RawToken& t = s.tokens[k];
            out[k].sentence = n;
            out[k].start = t.start;
            out[k].end = t.end;
            // Offsets are looked up by character position. The end of the last token may be the
            // length of the text, so byteOffsets needs one entry more than there are characters.
            out[k].byte_start = s.byteOffsets[t.start];
            out[k].byte_end = s.byteOffsets[t.end];
            out[k].word = putString(words[k], area);
            out[k].word_bytes = words[k].size();
            // pos is an index into this segmenter's own tag names, so seg must be the one that
            // made the tokens.
            out[k].pos = putString(seg.posNames()[t.pos], area);
        }
    }
    *tokens = out;
    *count = s.tokens.size();
    return ORVEK_OK;
}

// The body of the two segment calls: `segment(text, segmentation)` fills the segmentation.
template <class Segment>
int segmentText(const segmenter::RawTextSegmenter& seg, const char* text, size_t length, orvek_token** tokens,
                size_t* count, char* message, size_t message_size, Segment segment) {
    putMessage("", message, message_size);
    if ((!text && length > 0) || !tokens || !count) {
        putMessage("a bad argument", message, message_size);
        return ORVEK_ERROR;
    }
    *tokens = nullptr;
    *count = 0;
    try {
        // Lives only for this call. putTokens copies what the host gets into the block, so nothing
        // in the result points back here.
        client::TextSegmentation s;
        common::Status status = segment(std::string_view(text ? text : "", length), s);
        if (!status.ok()) {
            putMessage(status.message(), message, message_size);
            return ORVEK_ERROR;
        }
        return putTokens(seg, s, tokens, count);
    } catch (...) {
        putMessage("out of memory", message, message_size);
        return ORVEK_ERROR;
    }
}

}  // namespace

OC_EXPORT int orvek_text_tag(orvek_text_tagger* tagger, const char* text, size_t length, int format, char** output,
                             size_t* output_length, char* message, size_t message_size) {
    putMessage("", message, message_size);
    // The format is compared with the three known values before it is cast to TagFormat below, so
    // no other number reaches tagText.
    if (!tagger || (!text && length > 0) || !output || !output_length ||
        (format != int(client::TagFormat::Tagged) && format != int(client::TagFormat::Bracketed) &&
         format != int(client::TagFormat::Merged))) {
        putMessage("a bad argument", message, message_size);
        return ORVEK_ERROR;
    }
    *output = nullptr;
    *output_length = 0;
    try {
        // An empty result still goes out as a block holding just a NUL, unlike the array calls, so
        // it is not null and has to be freed too. The length given back leaves the NUL out.
        std::string tagged;
        common::Status status =
            tagger->tagger->tagText(std::string_view(text ? text : "", length), client::TagFormat(format), tagged);
        if (!status.ok()) {
            putMessage(status.message(), message, message_size);
            return ORVEK_ERROR;
        }
        *output = copyString(tagged);
        *output_length = tagged.size();
        return ORVEK_OK;
    } catch (...) {
        putMessage("out of memory", message, message_size);
        return ORVEK_ERROR;
    }
}

OC_EXPORT int orvek_text_segment(orvek_text_tagger* tagger, const char* text, size_t length, orvek_token** tokens,
                                 size_t* count, char* message, size_t message_size) {
    // Tested here because the arguments of segmentText already go through the tagger.
    if (!tagger) {
        putMessage("a bad argument", message, message_size);
        return ORVEK_ERROR;
    }
    return segmentText(tagger->tagger->segmenter(), text, length, tokens, count, message, message_size,
                       [&](std::string_view t, client::TextSegmentation& s) { return tagger->tagger->segment(t, s); });
}

OC_EXPORT int orvek_segmenter_open(int hmm, const char* word_list, const char* pos_lexicon, const char* unknown_tags,
                                   const char* new_word_tags, orvek_segmenter** out, char* message,
                                   size_t message_size) {
    putMessage("", message, message_size);
    // With nowhere to put the handle the call fails with an empty message.
    if (!out) return ORVEK_ERROR;
    *out = nullptr;
    try {
        segmenter::RawTextSettings settings;
        // hmm is set on each call, while a null word list or lexicon leaves the default of
        // RawTextSettings in place.
        settings.hmm = hmm != 0;
        if (word_list) settings.wordList = word_list;
        if (pos_lexicon) settings.posLexicon = pos_lexicon;
        // Splits a list at its commas. For "nh,ns" the first comma is at 2 and "nh" goes in; then
        // k is 3, no comma follows, and the rest "ns" ends the loop. A null or empty list adds
        // nothing, a repeated tag counts once, and a comma at the end puts in an empty string as
        // well.
        auto tags = [](const char* list, std::unordered_set<std::string>& set) {
            std::string text = list ? list : "";
            size_t k = 0;
            while (!text.empty()) {
                const size_t comma = text.find(',', k);
                set.insert(text.substr(k, comma == std::string::npos ? std::string::npos : comma - k));
                if (comma == std::string::npos) break;
                k = comma + 1;
            }
        };
        tags(unknown_tags, settings.unknownTags);
        tags(new_word_tags, settings.newWordTags);
        std::shared_ptr<const segmenter::SegmenterTables> tables;
        common::Status status = segmenter::SegmenterTables::shared(segmenter::SegmenterTables::defaultPath(), tables);
        std::unique_ptr<segmenter::RawTextSegmenter> seg;
        // Runs only when the tables have loaded, so status keeps the first failure and one test
        // below covers both steps.
        if (status.ok()) status = segmenter::RawTextSegmenter::open(tables, settings, seg);
        if (!status.ok()) {
            putMessage(status.message(), message, message_size);
            // The return code depends on the wording of the message: "is missing" gives
            // ORVEK_MISSING and anything else ORVEK_BROKEN. Whoever rewords those messages in the
            // segmenter changes what hosts see.
            return status.message().find("is missing") != std::string::npos ? ORVEK_MISSING : ORVEK_BROKEN;
        }
        *out = new orvek_segmenter{std::move(seg)};
        return ORVEK_OK;
    } catch (...) {
        putMessage("out of memory", message, message_size);
        return ORVEK_ERROR;
    }
}

OC_EXPORT void orvek_segmenter_close(orvek_segmenter* segmenter) { delete segmenter; }

OC_EXPORT int orvek_segmenter_segment(orvek_segmenter* seg, const char* text, size_t length, orvek_token** tokens,
                                      size_t* count, char* message, size_t message_size) {
    // Tested before *seg is evaluated for the call below.
    if (!seg) {
        putMessage("a bad argument", message, message_size);
        return ORVEK_ERROR;
    }
    return segmentText(*seg->segmenter, text, length, tokens, count, message, message_size,
                       [&](std::string_view t, client::TextSegmentation& s) {
                           // Fills the text and its byte offsets together. putTokens later reads
                           // both by character position, so they must come from the same decoding.
                           common::Status status = client::decodeText(t, s.text, s.byteOffsets, false);
                           if (!status.ok()) return status;
                           // Working memory for each thread, kept between calls. Calls from
                           // several threads on one handle therefore do not share it.
                           thread_local segmenter::RawTextWork work;
                           return seg->segmenter->segment(s.text.data(), s.text.size(), work, s.tokens, s.sentences);
                       });
}

OC_EXPORT int orvek_segmenter_frequency(orvek_segmenter* seg, const char* word, size_t length,
                                        unsigned long long* frequency) {
    // There is no message to fill here, so bad arguments, bad text and exceptions can be told
    // apart from success only by the return code.
    if (!seg || (!word && length > 0) || !frequency) return ORVEK_ERROR;
    *frequency = 0;
    // The word is decoded first because the dictionary looks words up as code points. A word that
    // a word list took out with frequency 0 gives 0 with ORVEK_OK.
    try {
        std::vector<char32_t> cps;
        std::vector<uint32_t> offsets;
        if (!client::decodeText(std::string_view(word ? word : "", length), cps, offsets, false).ok())
            return ORVEK_ERROR;
        *frequency = seg->segmenter->dictionary().frequency(cps.data(), cps.size());
        return ORVEK_OK;
    } catch (...) {
        return ORVEK_ERROR;
    }
}

OC_EXPORT int orvek_segmenter_words(char** words, size_t* length, char* message, size_t message_size) {
    putMessage("", message, message_size);
    // Fails with the message left empty, unlike a failure to load the tables.
    if (!words || !length) return ORVEK_ERROR;
    *words = nullptr;
    *length = 0;
    try {
        std::shared_ptr<const segmenter::SegmenterTables> tables;
        common::Status status = segmenter::SegmenterTables::shared(segmenter::SegmenterTables::defaultPath(), tables);
        if (!status.ok()) {
            putMessage(status.message(), message, message_size);
            return ORVEK_BROKEN;
        }
        std::string all;
        // Each word is followed by a line feed, the last one too, so a host can split the block at
        // line feeds. The length given back counts them but not the closing NUL.
        tables->forEachWord([&](std::string_view w) {
            all.append(w);
            all.push_back('\n');
        });
        *words = copyString(all);
        *length = all.size();
        return ORVEK_OK;
    } catch (...) {
        putMessage("out of memory", message, message_size);
        return ORVEK_ERROR;
    }
}

OC_EXPORT int orvek_text_classifier_open(const char* dir, orvek_text_classifier** classifier, char* message,
                                         size_t message_size) {
    // The callback makes a std::string from dir, which a null pointer does not allow, so it may
    // run only with a directory given.
    return openHandle(dir, classifier, message, message_size, [&](const char*, auto& outcome, auto& why) {
        return client::TextClassifier::open(dir, outcome, why);
    });
}

OC_EXPORT void orvek_text_classifier_close(orvek_text_classifier* classifier) { delete classifier; }

OC_EXPORT int orvek_text_classify(orvek_text_classifier* classifier, const char* text, size_t length, int k,
                                  char** label, orvek_class** ranked, size_t* count, char* message,
                                  size_t message_size) {
    putMessage("", message, message_size);
    // ranked and count are needed only when classes are asked for. With k of 0 or less they may be
    // null.
    if (!classifier || (!text && length > 0) || !label || (k > 0 && (!ranked || !count))) {
        putMessage("a bad argument", message, message_size);
        return ORVEK_ERROR;
    }
    *label = nullptr;
    // Cleared even when no classes are asked for, so that the host is not left with a pointer from
    // an earlier call.
    if (ranked) *ranked = nullptr;
    if (count) *count = 0;
    try {
        std::string name;
        std::vector<client::RankedClass> classes;
        common::Status status =
            classifier->classifier->classify(std::string_view(text ? text : "", length), k, name, classes);
        if (!status.ok()) {
            putMessage(status.message(), message, message_size);
            // Tells bad input from a failing model by the words of the message: text that is not
            // UTF-8 or holds a NUL is the caller's error, and the rest counts as broken. The
            // phrases must stay the same as those decodeText reports.
            return status.message().find("not valid UTF-8") != std::string::npos ||
                           status.message().find("NUL") != std::string::npos
                       ? ORVEK_ERROR
                       : ORVEK_BROKEN;
        }
        // The label has a block of its own, apart from the ranked classes, so the host frees two
        // results.
        char* labelBlock = copyString(name);
        char* area = nullptr;
        // With no classes the array stays null and the count 0.
        if (k > 0 && !classes.empty()) {
            size_t bytes = 0;
            for (const auto& c : classes) bytes += c.name.size() + 1;
            orvek_class* out = allocateBlock<orvek_class>(classes.size(), bytes, area);
            if (!out) {
                // labelBlock is a plain pointer that nothing else frees, so it has to go before
                // the exception does. After this point nothing throws until both results are
                // handed over.
                std::free(labelBlock);
                throw std::bad_alloc();
            }
            for (size_t j = 0; j < classes.size(); ++j) {
                // Names go into the same block behind the records, so freeing the array frees them
                // too and they must not be freed one by one.
                out[j].name = putString(classes[j].name, area);
                out[j].probability = classes[j].probability;
            }
            *ranked = out;
            *count = classes.size();
        }
        *label = labelBlock;
        return ORVEK_OK;
    } catch (...) {
        putMessage("out of memory", message, message_size);
        return ORVEK_ERROR;
    }
}

OC_EXPORT int orvek_text_words(int search, const char* text, size_t length, char*** words, size_t* count, char* message,
                               size_t message_size) {
    putMessage("", message, message_size);
    if ((!text && length > 0) || !words || !count) {
        putMessage("a bad argument", message, message_size);
        return ORVEK_ERROR;
    }
    *words = nullptr;
    *count = 0;
    try {
        // The segmenter's own dictionary, without a word list: made once, shared by threads.
        struct Plain {
            std::shared_ptr<const segmenter::SegmenterTables> tables;
            // Declared before the cutter, which is made from it, so it is destroyed after it.
            std::unique_ptr<segmenter::Dictionary> dictionary;
            std::unique_ptr<segmenter::WordCutter> cutter;
            // Kept with the rest so that a failed load is remembered too: each later call then
            // returns ORVEK_BROKEN without another try.
            common::Status status;
        };
        // C++ runs this initialiser once and lets other threads wait for it. If it throws, the
        // static stays unset and the next call tries again.
        static const Plain plain = [] {
            Plain p;
            p.status = segmenter::SegmenterTables::shared(segmenter::SegmenterTables::defaultPath(), p.tables);
            if (p.status.ok()) {
                p.dictionary = std::make_unique<segmenter::Dictionary>(p.tables);
                p.cutter = std::make_unique<segmenter::WordCutter>(*p.dictionary);
            }
            return p;
        }();
        if (!plain.status.ok()) {
            putMessage(plain.status.message(), message, message_size);
            return ORVEK_BROKEN;
        }
        std::vector<std::string> gbk;
        // Gives the same words that a TextClassifier would hand to its engine, but needs no model.
        common::Status status = client::classifierWords(*plain.cutter, *plain.tables,
                                                        std::string_view(text ? text : "", length), search != 0, gbk);
        if (!status.ok()) {
            putMessage(status.message(), message, message_size);
            return ORVEK_ERROR;
        }
        // No usable words, as for a text of blanks only, is a success with a null array.
        if (gbk.empty()) return ORVEK_OK;
        std::vector<std::string> utf8(gbk.size());
        size_t bytes = 0;
        for (size_t k = 0; k < gbk.size(); ++k) {
            // classifierWords answers in GBK for the engine, while hosts get UTF-8. The words are
            // converted before the block is made, because their UTF-8 sizes decide its size.
            utf8[k] = client::gbkLabelToUtf8(gbk[k]);
            bytes += utf8[k].size() + 1;
        }
        char* area = nullptr;
        // The pointers come first and the strings they point to follow in the same block, so one
        // orvek_free is enough.
        char** out = allocateBlock<char*>(utf8.size(), bytes, area);
        if (!out) throw std::bad_alloc();
        for (size_t k = 0; k < utf8.size(); ++k) out[k] = putString(utf8[k], area);
        *words = out;
        *count = utf8.size();
        return ORVEK_OK;
    } catch (...) {
        putMessage("out of memory", message, message_size);
        return ORVEK_ERROR;
    }
}

namespace {

// Clears the whole struct first, so the length slots beyond length_count are 0. The copy does not
// test the size, so the scheme may hold at most ORVEK_MAX_LENGTH_DIVISORS divisors.
void toC(const client::TermScheme& scheme, orvek_term_scheme& out) {
    out = orvek_term_scheme{};
    out.char_min = scheme.charMin;
    out.char_max = scheme.charMax;
    out.ends = scheme.ends;
    out.length_count = int(scheme.lengthDivisors.size());
    for (size_t k = 0; k < scheme.lengthDivisors.size(); ++k) out.lengths[k] = scheme.lengthDivisors[k];
}

// The scheme of a host's fields, when they make one.
common::Status fromC(const orvek_term_scheme& in, client::TermScheme& scheme) {
    // Has to come before the assign below, which reads length_count entries from a fixed array: a
    // negative or too large count would read outside it.
    if (in.length_count < 0 || in.length_count > ORVEK_MAX_LENGTH_DIVISORS)
        return common::Status::failure("no term scheme has " + std::to_string(in.length_count) +
                                       " length divisors (0 to " + std::to_string(ORVEK_MAX_LENGTH_DIVISORS) + ")");
    scheme.charMin = in.char_min;
    scheme.charMax = in.char_max;
    scheme.ends = in.ends;
    scheme.lengthDivisors.assign(in.lengths, in.lengths + in.length_count);
    // Only the count is judged here. Whether the values make a valid scheme is left to
    // checkTermScheme.
    return client::checkTermScheme(scheme);
}

// toC and fromC copy between the C struct's fixed array and a vector bounded by the other
// constant. If the two limits differed, a valid scheme of one side might not fit the other.
static_assert(ORVEK_MAX_LENGTH_DIVISORS == client::kMaxLengthDivisors, "the C interface's divisors");

// Adds `add` to `sum`; false when it overflows.
bool addSize(size_t& sum, size_t add) {
    // Compares before adding, since an unsigned sum would wrap round unnoticed. With sum at
    // SIZE_MAX - 2, adding 2 is accepted and adding 3 is refused with sum unchanged.
    if (add > SIZE_MAX - sum) return false;
    sum += add;
    return true;
}

}  // namespace

OC_EXPORT int orvek_term_scheme_parse(const char* text, size_t length, orvek_term_scheme* scheme, char* message,
                                      size_t message_size) {
    putMessage("", message, message_size);
    if ((!text && length > 0) || !scheme) {
        putMessage("a bad argument", message, message_size);
        return ORVEK_ERROR;
    }
    try {
        // Parsed into a local first, so the host's struct is written only on success and keeps its
        // old content after a failure.
        client::TermScheme parsed;
        const common::Status status = client::parseTermScheme(std::string_view(text ? text : "", length), parsed);
        if (!status.ok()) {
            putMessage(status.message(), message, message_size);
            return ORVEK_ERROR;
        }
        toC(parsed, *scheme);
        return ORVEK_OK;
    } catch (...) {
        putMessage("out of memory", message, message_size);
        return ORVEK_ERROR;
    }
}

OC_EXPORT int orvek_term_scheme_load(const char* dir, orvek_term_scheme* scheme, char* message, size_t message_size) {
    putMessage("", message, message_size);
    if (!dir || !scheme) {
        // A missing directory gets its own message, and it is the one reported when both arguments
        // are null.
        putMessage(dir ? "a bad argument" : "no resource directory given", message, message_size);
        return ORVEK_ERROR;
    }
    try {
        client::TermScheme loaded;
        const common::Status status = client::loadTermScheme(dir, loaded);
        // Any failure to load counts as broken resources, where orvek_term_scheme_parse blames the
        // caller's text with ORVEK_ERROR.
        if (!status.ok()) {
            putMessage(status.message(), message, message_size);
            return ORVEK_BROKEN;
        }
        toC(loaded, *scheme);
        return ORVEK_OK;
    } catch (...) {
        putMessage("out of memory", message, message_size);
        return ORVEK_ERROR;
    }
}

OC_EXPORT int orvek_term_scheme_text(const orvek_term_scheme* scheme, char** line, char* message, size_t message_size) {
    putMessage("", message, message_size);
    if (!scheme || !line) {
        putMessage("a bad argument", message, message_size);
        return ORVEK_ERROR;
    }
    *line = nullptr;
    try {
        client::TermScheme own;
        // The host may have filled the struct by hand, so it is checked again before it is written
        // as text.
        const common::Status status = fromC(*scheme, own);
        if (!status.ok()) {
            putMessage(status.message(), message, message_size);
            return ORVEK_ERROR;
        }
        const std::string text = own.text();
        *line = copyString(text);
        return ORVEK_OK;
    } catch (...) {
        putMessage("out of memory", message, message_size);
        return ORVEK_ERROR;
    }
}

OC_EXPORT int orvek_term_scheme_terms(const orvek_term_scheme* scheme, int encoding, const char* words, size_t length,
                                      const size_t* word_lengths, size_t word_count, const size_t* document_words,
                                      size_t documents, orvek_terms** terms, char* message, size_t message_size) {
    putMessage("", message, message_size);
    if (!scheme || !terms || (!words && length > 0) || (!word_lengths && word_count > 0) ||
        (!document_words && documents > 0)) {
        putMessage("a bad argument", message, message_size);
        // Set to null on this path as well when it can be, so a host may pass the result to
        // orvek_free whatever the return code.
        if (terms) *terms = nullptr;
        return ORVEK_ERROR;
    }
    *terms = nullptr;
    // Tested by value, since the choice further down takes anything that is not GBK as UTF-8.
    if (encoding != ORVEK_TERMS_UTF8 && encoding != ORVEK_TERMS_GBK) {
        putMessage("unknown encoding " + std::to_string(encoding) + " of words (ORVEK_TERMS_UTF8 or ORVEK_TERMS_GBK)",
                   message, message_size);
        return ORVEK_ERROR;
    }
    try {
        client::TermScheme own;
        if (const common::Status status = fromC(*scheme, own); !status.ok()) {
            putMessage(status.message(), message, message_size);
            return ORVEK_ERROR;
        }
        // Both sums must match before any word is read, because the loop below walks through words
        // by these lengths with no further check. Word lengths {3, 6} need length 9, and document
        // counts {1, 1} need word_count 2. An overflow stops the adding, or a wrapped sum might
        // match by chance.
        size_t bytes = 0, counted = 0;
        bool fits = true;
        for (size_t k = 0; k < word_count && fits; ++k) fits = addSize(bytes, word_lengths[k]);
        for (size_t d = 0; d < documents && fits; ++d) fits = addSize(counted, document_words[d]);
        if (!fits || bytes != length || counted != word_count) {
            putMessage("the words' lengths add up to " + (fits ? std::to_string(bytes) : std::string("too much")) +
                           " bytes of " + std::to_string(length) + " and the documents' word counts to " +
                           (fits ? std::to_string(counted) : std::string("too many")) + " words of " +
                           std::to_string(word_count),
                       message, message_size);
            return ORVEK_ERROR;
        }
        const client::TermEncoding how =
            encoding == ORVEK_TERMS_GBK ? client::TermEncoding::Gbk : client::TermEncoding::Utf8;
        // termCounts has a slot for each document from the start, so a document without terms
        // keeps its place with 0. termLengths grows as terms are made.
        std::vector<size_t> termCounts(documents), termLengths;
        std::string text;
        std::vector<std::string> documentWords, documentTerms;
        // These two run on through all documents and are not reset, as the words of all documents
        // lie one after another in one array.
        size_t word = 0, offset = 0;
        for (size_t d = 0; d < documents; ++d) {
            // Resized and not rebuilt, so the strings' memory is used again for the next document.
            documentWords.resize(document_words[d]);
            for (std::string& w : documentWords) {
                w.assign(words + offset, word_lengths[word]);
                // The length is used for the copy first, and only then does word move on to the
                // next entry.
                offset += word_lengths[word++];
            }
            // documentTerms is the same vector for each document, so the call must replace what
            // the last document left there.
            client::buildTerms(own, documentWords, documentTerms, how);
            termCounts[d] = documentTerms.size();
            for (const std::string& term : documentTerms) {
                // The length leaves out the NUL that is added below. Terms "ab" and "c" give
                // lengths 2 and 1 but 5 bytes of text, so a reader steps on by length + 1.
                termLengths.push_back(term.size());
                text += term;
                text += '\0';
            }
        }
        // The block holds the struct, then the term count of each document, then the length of
        // each term, then the text. The size_t arrays come before the text because text of odd
        // length in front would leave them misaligned.
        const size_t arrays = (documents + termLengths.size()) * sizeof(size_t);
        char* area = nullptr;
        orvek_terms* out = allocateBlock<orvek_terms>(1, arrays + text.size(), area);  // one byte spare
        if (!out) throw std::bad_alloc();
        // The area starts right behind the struct, which itself holds sizes and pointers, so its
        // end is aligned for size_t.
        size_t* counts = reinterpret_cast<size_t*>(area);
        size_t* lengths = counts + documents;
        char* bytesOut = reinterpret_cast<char*>(lengths + termLengths.size());
        // The three copies are skipped when empty, since data() of an empty vector may be null and
        // memcpy does not allow a null pointer even for 0 bytes.
        if (documents > 0) std::memcpy(counts, termCounts.data(), documents * sizeof(size_t));
        if (!termLengths.empty()) std::memcpy(lengths, termLengths.data(), termLengths.size() * sizeof(size_t));
        if (!text.empty()) std::memcpy(bytesOut, text.data(), text.size());
        *out = orvek_terms{documents, counts, termLengths.size(), lengths, bytesOut, text.size()};
        *terms = out;
        return ORVEK_OK;
    } catch (...) {
        putMessage("out of memory", message, message_size);
        return ORVEK_ERROR;
    }
}

// Blocks come from malloc in this library, so hosts must give them back here and not to an
// allocator of their own. Null is accepted and does nothing. Handles are not such blocks and go to
// their close calls.
OC_EXPORT void orvek_free(void* result) { std::free(result); }

OC_EXPORT int orvek_lines_open_tag(const char* dir, int names, int times, int numbers, int format, orvek_lines** job,
                                   char* message, size_t message_size) {
    // Checked before the cast to LineFormat below, which takes the number over unchanged. The
    // ORVEK_LINES constants and the enum must therefore keep the same values.
    if (format != ORVEK_LINES_JSON && format != ORVEK_LINES_BRACKETED) {
        putMessage("tagging writes json or bracketed lines", message, message_size);
        // openHandle is not reached on this path, so the handle is set to null here.
        if (job) *job = nullptr;
        return ORVEK_ERROR;
    }
    const ne_tagger::TagOptions groups{names != 0, times != 0, numbers != 0};
    return openHandle(dir, job, message, message_size, [&](const char*, auto& outcome, auto& why) {
        return client::LineJob::openTag(dir, groups, client::LineFormat(format), outcome, why);
    });
}

OC_EXPORT int orvek_lines_open_classify(const char* dir, int format, int top, orvek_lines** job, char* message,
                                        size_t message_size) {
    // Classifying has plain lines where tagging has bracketed ones. A top of 0 is allowed, a
    // negative one is refused.
    if ((format != ORVEK_LINES_JSON && format != ORVEK_LINES_PLAIN) || top < 0) {
        putMessage("classifying writes json or plain lines, with top 0 or more", message, message_size);
        if (job) *job = nullptr;
        return ORVEK_ERROR;
    }
    return openHandle(dir, job, message, message_size, [&](const char*, auto& outcome, auto& why) {
        return client::LineJob::openClassify(dir, client::LineFormat(format), top, outcome, why);
    });
}

OC_EXPORT void orvek_lines_close(orvek_lines* job) { delete job; }

OC_EXPORT int orvek_lines_convert(orvek_lines* job, const char* lines, size_t length, int threads, char** output,
                                  size_t* output_length, char** problems, char* message, size_t message_size) {
    putMessage("", message, message_size);
    if (!job || (!lines && length > 0) || !output || !output_length || !problems) {
        putMessage("a bad argument", message, message_size);
        return ORVEK_ERROR;
    }
    *output = nullptr;
    *output_length = 0;
    *problems = nullptr;
    try {
        // Trouble with single lines is collected apart from the status: the call still returns
        // ORVEK_OK and the host finds it in problems.
        std::string out, trouble;
        common::Status status = job->job->convert(std::string_view(lines ? lines : "", length), threads, out, trouble);
        if (!status.ok()) {
            putMessage(status.message(), message, message_size);
            return ORVEK_BROKEN;
        }
        char* block = copyString(out);
        // problems stays null when there is nothing to report, so a host can test the pointer
        // alone.
        if (!trouble.empty()) {
            // The second copy may run out of memory while block is still a plain pointer. It is
            // freed here and the exception goes on to the outer handler, which reports it. output
            // is not yet set then, so the host never sees the freed block.
            try {
                *problems = copyString(trouble);
            } catch (...) {
                std::free(block);
                throw;
            }
        }
        *output = block;
        *output_length = out.size();
        return ORVEK_OK;
    } catch (...) {
        putMessage("out of memory", message, message_size);
        return ORVEK_ERROR;
    }
}
