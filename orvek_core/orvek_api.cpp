// The Orvek functions and main2 of the stand-in over its one current document. Every call
// takes one lock, so concurrent callers see whole operations; strings handed out point into
// the document and stay valid until the document is replaced or cleared or its entity tags
// or category are computed anew. No exception leaves a function.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>

#include "common/line_reader.h"
#include "orvek_core/document.h"
#include "orvek_core/dom_xml.h"
#include "orvek_core/messages.h"
#include "orvek_core/report.h"
#include "orvek_core/stages.h"
#include "pybridge/orvek_core.h"

namespace {

using orvek_core::Document;

// Exposes one shared document through plain functions that take indices and return counts, codes
// or pointers. Entry points that touch the document pass a lambda to locked(), which holds this
// mutex while the lambda works on gDocument. The create functions replace that document, the stage
// functions add results to it in place, and the getters hand out pointers into it. main2 runs the
// same stages on a document of its own and moves it in at the end. Functions for results that no
// stage produces return a fixed value without locking.
std::mutex gMutex;
// Read and changed only with gMutex held, the small helpers below included. Before anything is
// loaded it is empty, so counts are 0 and lookups give null.
Document gDocument;

constexpr int kOk = 0;
constexpr int kFailed = -1;
// GetWSD and GetParse: non-zero means the pair was not filled.
constexpr int kNoPair = 1;

// Runs `f` under the document lock; `failed` when it throws.
template <class F, class R>
R locked(F&& f, R failed) noexcept {
    try {
        // The mutex is not recursive: f must not call a function that uses locked() itself, such
        // as SaveDOM from inside main2. Locking inside the try also keeps a failed lock from
        // escaping.
        std::lock_guard<std::mutex> lock(gMutex);
        orvek_core::clearLastMessage();
        return f();
    } catch (...) {
        return failed;
    }
}

int status(bool ok) { return ok ? kOk : kFailed; }

bool loadText(const char* path, Document& out) {
    std::string text;
    // Returns before out is assigned, so a failed read leaves the current document in place.
    if (!path || !common::readWholeFile(path, text)) return false;
    out = orvek_core::parseSegmentedText(text);
    return true;
}

bool loadXml(const char* path, Document& out) {
    std::string text;
    return path && common::readWholeFile(path, text) && orvek_core::readDomXml(text, out);
}

// Writes the document's XML to `path`. A regular file (or a new one) is written under a
// temporary name beside it and renamed into place when complete, so a full disk leaves the
// earlier file, not half a document; a failure is reported with its reason.
bool save(const char* path, const Document& document) {
    if (!path) return false;
    const std::string xml = orvek_core::writeDomXml(document);
    struct stat info;
    // A missing path counts as regular because a new file will be made there. Devices and pipes
    // are written directly, since a rename would put a file in their place. Other stat errors also
    // take the direct way, where fopen decides.
    const bool regular = ::stat(path, &info) != 0 ? errno == ENOENT : S_ISREG(info.st_mode);
    const std::string target = path;
    // The process id keeps two processes saving to one path apart: "out.xml" becomes
    // "out.xml.tmp-42" in process 42. Within a process gMutex lets one save run at a time.
    const std::string written = regular ? target + ".tmp-" + std::to_string(::getpid()) : target;
    std::FILE* file = std::fopen(written.c_str(), "wb");
    if (!file) {
        orvek_core::report(orvek_core::kSaveFailed, target + ": " + std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(xml.data(), 1, xml.size(), file) == xml.size();
    // fflush stands first so that it runs even after a short write; it brings out errors that
    // buffering has held back, such as a full disk.
    ok = std::fflush(file) == 0 && ok;
    int error = ok ? 0 : errno;
    // The file is closed whatever happened before; a close error counts only if nothing failed
    // earlier, so the first reason is reported.
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // Only a fully written and closed file is renamed, so readers of the path see the old contents
    // or the new ones.
    if (ok && regular && std::rename(written.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        // Without this test a failed write to a device would delete the device's own name, as
        // written equals target there.
        if (regular) std::remove(written.c_str());
        // error can be 0 when a call failed without setting errno; EIO then stands in so the
        // message does not read as success.
        orvek_core::report(orvek_core::kSaveFailed, target + ": " + std::strerror(error ? error : EIO));
    }
    return ok;
}

const char* textOf(const orvek_core::Sentence* sentence) { return sentence ? sentence->text.c_str() : nullptr; }
const char* wordOf(const orvek_core::WordEntry* word) { return word ? word->word.c_str() : nullptr; }
const char* posOf(const orvek_core::WordEntry* word) { return word ? word->pos.c_str() : nullptr; }
// Null means no recognition result, even for a valid word. The flag comes from gDocument, so the
// word must belong to it.
const char* neOf(const orvek_core::WordEntry* word) { return word && gDocument.neTagged ? word->ne.c_str() : nullptr; }
int wordsIn(const orvek_core::Sentence* sentence) {
    return sentence ? static_cast<int>(sentence->words.size()) : kFailed;
}

// Fills `list` with one member of every word of `sentence`; without a sentence (or the
// result) the list is emptied, so the bridge reports a size mismatch.
template <class Member>
int fillList(Orvek::StringList& list, const orvek_core::Sentence* sentence, bool available, Member member) {
    // Cleared before the checks so that entries from an earlier call never remain after a failure.
    list.clear();
    if (!sentence || !available) return kFailed;
    for (const orvek_core::WordEntry& word : sentence->words) list.push_back(member(word).c_str());
    return kOk;
}

const std::string& wordMember(const orvek_core::WordEntry& w) { return w.word; }
const std::string& posMember(const orvek_core::WordEntry& w) { return w.pos; }
const std::string& neMember(const orvek_core::WordEntry& w) { return w.ne; }

enum class Stage { Split, Lex, Ner, Wsd, Parser, Srl, Sds, Classify, Cr };

// Matches the whole name with case: "ner" is found, "NER" is not. stage is set only on success.
bool stageByName(const std::string& name, Stage& stage) {
    static const std::pair<const char*, Stage> names[] = {
        {"split", Stage::Split}, {"lex", Stage::Lex},        {"ner", Stage::Ner},
        {"wsd", Stage::Wsd},     {"parser", Stage::Parser},  {"srl", Stage::Srl},
        {"sds", Stage::Sds},     {"class", Stage::Classify}, {"cr", Stage::Cr}};
    for (const auto& [n, s] : names)
        if (name == n) {
            stage = s;
            return true;
        }
    return false;
}

bool runStage(Stage stage, Document& document) {
    switch (stage) {
        case Stage::Split:
        case Stage::Lex: return true;  // the input is already split and tagged
        case Stage::Ner: return orvek_core::recogniseEntities(document);
        case Stage::Classify: return orvek_core::classifyDocument(document);
        // These names are known to stageByName, so main2 accepts "wsd" into its plan and fails
        // when the stage runs, after the input was loaded.
        default: return false;  // not available in the stand-in
    }
}

}  // namespace

int main2(const char* input, const char* output, const char* stages) {
    return locked(
        [&] {
            if (!input || !output) return kFailed;
            std::vector<Stage> plan;
            // A null stage list reads as an empty one: the text is then only loaded and saved as
            // XML.
            std::istringstream list(stages ? stages : "");
            std::string name;
            while (std::getline(list, name, ',')) {
                size_t first = name.find_first_not_of(" \t");
                if (first == std::string::npos) continue;
                // For " ner " first is 1 and the last non-blank is at 3, so substr(1, 3) gives
                // "ner". Blank entries, as in "ner,,class", were skipped above.
                name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
                Stage stage;
                if (!stageByName(name, stage)) {
                    orvek_core::report(orvek_core::kUnknownStage, name);
                    return kFailed;
                }
                plan.push_back(stage);
            }
            // Comes after the whole list has been checked, so a misspelt stage fails before the
            // input is read. Work on a local document keeps gDocument as it was if a later step
            // fails.
            Document document;
            if (!loadText(input, document)) return kFailed;
            for (Stage stage : plan)
                if (!runStage(stage, document)) return kFailed;
            if (!save(output, document)) return kFailed;
            // Done last, so the current document changes only once the output has been saved.
            gDocument = std::move(document);
            return kOk;
        },
        kFailed);
}

namespace Orvek {

int CreateDOMFromTxt(const char* path) {
    return locked([&] { return status(loadText(path, gDocument)); }, kFailed);
}
int CreateDOMFromXml(const char* path) {
    return locked([&] { return status(loadXml(path, gDocument)); }, kFailed);
}
int CreateDOMFromString(const char* text) {
    return locked(
        [&] {
            if (!text) return kFailed;
            gDocument = orvek_core::parseSegmentedText(text);
            return kOk;
        },
        kFailed);
}
int ClearDOM() {
    return locked(
        [] {
            // A fresh document also resets the flags, category and indices; pointers handed out
            // earlier are invalid from here on.
            gDocument = Document{};
            return kOk;
        },
        kFailed);
}
// The lock is held through the whole file write, so other callers wait until the save is done.
int SaveDOM(const char* path) {
    return locked([&] { return status(save(path, gDocument)); }, kFailed);
}

int SplitSentence() {
    return locked([] { return status(runStage(Stage::Split, gDocument)); }, kFailed);
}
int LexTag() {
    return locked([] { return status(runStage(Stage::Lex, gDocument)); }, kFailed);
}
int NER() {
    return locked([] { return status(runStage(Stage::Ner, gDocument)); }, kFailed);
}
int WSD() { return kFailed; }
int Parser() { return kFailed; }
int SRL() { return kFailed; }
int SDS() { return kFailed; }
int TextClassify() {
    return locked([] { return status(runStage(Stage::Classify, gDocument)); }, kFailed);
}
int CR() { return kFailed; }

int CountParagraphInDocument() {
    return locked([] { return static_cast<int>(gDocument.paragraphs.size()); }, kFailed);
}
int CountSentenceInParagraph(int p) {
    return locked(
        [&] {
            const orvek_core::Paragraph* paragraph = gDocument.paragraph(p);
            return paragraph ? static_cast<int>(paragraph->sentences.size()) : kFailed;
        },
        kFailed);
}
int CountSentenceInDocument() {
    return locked([] { return gDocument.sentenceCount(); }, kFailed);
}
int CountWordInSentence(int p, int s) {
    return locked([&] { return wordsIn(gDocument.sentence(p, s)); }, kFailed);
}
int CountWordInSentence(int s) {
    return locked([&] { return wordsIn(gDocument.sentence(s)); }, kFailed);
}
int CountWordInDocument() {
    return locked([] { return gDocument.wordCount(); }, kFailed);
}

// Typed so that locked() deduces const char* as its result; a bare nullptr would make it
// std::nullptr_t.
constexpr const char* kNoText = nullptr;

const char* GetParagraph(int p) {
    return locked(
        [&]() -> const char* {
            const orvek_core::Paragraph* paragraph = gDocument.paragraph(p);
            return paragraph ? paragraph->text.c_str() : nullptr;
        },
        kNoText);
}
const char* GetSentence(int p, int s) {
    return locked([&] { return textOf(gDocument.sentence(p, s)); }, kNoText);
}
const char* GetSentence(int s) {
    return locked([&] { return textOf(gDocument.sentence(s)); }, kNoText);
}
const char* GetWord(int p, int s, int w) {
    return locked([&] { return wordOf(gDocument.word(p, s, w)); }, kNoText);
}
const char* GetWord(int s, int w) {
    return locked([&] { return wordOf(gDocument.word(s, w)); }, kNoText);
}
// With sentences of three and two words in one paragraph, GetWord(3), GetWord(1, 0) and GetWord(0,
// 1, 0) name the same word.
const char* GetWord(int w) {
    return locked([&] { return wordOf(gDocument.word(w)); }, kNoText);
}
const char* GetPOS(int p, int s, int w) {
    return locked([&] { return posOf(gDocument.word(p, s, w)); }, kNoText);
}
const char* GetPOS(int s, int w) {
    return locked([&] { return posOf(gDocument.word(s, w)); }, kNoText);
}
const char* GetPOS(int w) {
    return locked([&] { return posOf(gDocument.word(w)); }, kNoText);
}
const char* GetNE(int p, int s, int w) {
    return locked([&] { return neOf(gDocument.word(p, s, w)); }, kNoText);
}
const char* GetNE(int s, int w) {
    return locked([&] { return neOf(gDocument.word(s, w)); }, kNoText);
}
const char* GetNE(int w) {
    return locked([&] { return neOf(gDocument.word(w)); }, kNoText);
}
const char* GetTextSummary() { return nullptr; }
const char* GetTextClass() {
    return locked([]() -> const char* { return gDocument.classified ? gDocument.textClass.c_str() : nullptr; },
                  kNoText);
}

// No sense or parse results exist in the stand-in: the pair is never filled.
int GetWSD(SensePair&, int, int, int) { return kNoPair; }
int GetWSD(SensePair&, int, int) { return kNoPair; }
int GetWSD(SensePair&, int) { return kNoPair; }
int GetParse(ParsePair&, int, int, int) { return kNoPair; }
int GetParse(ParsePair&, int, int) { return kNoPair; }
int GetParse(ParsePair&, int) { return kNoPair; }

// Nor semantic roles or coreference: their counts say "no result".
int CountPredArgToWord(int, int, int) { return kFailed; }
int CountPredArgToWord(int, int) { return kFailed; }
int CountPredArgToWord(int) { return kFailed; }
int CountEntity() { return kFailed; }
int CountMentionInEntity(int) { return kFailed; }

int _GetWordsFromSentence(StringList& words, int p, int s) {
    return locked([&] { return fillList(words, gDocument.sentence(p, s), true, wordMember); }, kFailed);
}
int _GetWordsFromSentence(StringList& words, int s) {
    return locked([&] { return fillList(words, gDocument.sentence(s), true, wordMember); }, kFailed);
}
int _GetPOSsFromSentence(StringList& tags, int p, int s) {
    return locked([&] { return fillList(tags, gDocument.sentence(p, s), true, posMember); }, kFailed);
}
int _GetPOSsFromSentence(StringList& tags, int s) {
    return locked([&] { return fillList(tags, gDocument.sentence(s), true, posMember); }, kFailed);
}
int _GetNEsFromSentence(StringList& tags, int p, int s) {
    return locked([&] { return fillList(tags, gDocument.sentence(p, s), gDocument.neTagged, neMember); }, kFailed);
}
int _GetNEsFromSentence(StringList& tags, int s) {
    return locked([&] { return fillList(tags, gDocument.sentence(s), gDocument.neTagged, neMember); }, kFailed);
}

// Results the stand-in never has: the lists come back empty.
template <class... Lists>
int noResult(Lists&... lists) noexcept {
    (lists.clear(), ...);
    return kFailed;
}
int _GetWSDsFromSentence(StringList& senses, int, int) { return noResult(senses); }
int _GetWSDsFromSentence(StringList& senses, int) { return noResult(senses); }
int _GetWSDExplainsFromSentence(StringList& explanations, int, int) { return noResult(explanations); }
int _GetWSDExplainsFromSentence(StringList& explanations, int) { return noResult(explanations); }
int _GetParsesFromSentence(ParseList& parses, int, int) { return noResult(parses); }
int _GetParsesFromSentence(ParseList& parses, int) { return noResult(parses); }
// Both lists are cleared, so types and args agree in length at 0.
int _GetPredArgToWord(StringList& types, SpanList& args, int, int, int) { return noResult(types, args); }
int _GetPredArgToWord(StringList& types, SpanList& args, int, int) { return noResult(types, args); }
int _GetPredArgToWord(StringList& types, SpanList& args, int) { return noResult(types, args); }
int GetMentionOfEntity(SpanList& mentions, int) { return noResult(mentions); }

}  // namespace Orvek
