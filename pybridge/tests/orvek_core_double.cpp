// The test double of orvek_core: each Orvek function records itself and answers as the
// current script says.
#include "pybridge/tests/orvek_core_double.h"

#include <stdexcept>

#include "pybridge/orvek_core.h"

namespace core_double {

namespace {
// Keeps one script and one record as file-wide state and routes the Orvek entry points through a
// few helpers that note the call first and then hand back scripted values. The list and pair
// helpers also inspect what the caller passed in before overwriting it, so a test can check the
// state in which its containers arrived. A test sets fields through script(), runs the bridge and
// then reads record(). The state outlives a single test, so settings and calls left by one are
// seen by the next unless reset() runs between them.
Script gScript;
Record gRecord;
// String literals live as long as the program, so pointers placed in lists and pairs stay valid
// after the call and across reset().
const char* const kTexts[] = {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9"};

// The throw comes before the push, so a call that fails this way leaves no entry in calls. The
// helpers run note() before touching a list or pair, which therefore keeps its arriving contents
// on a throw.
void note(const char* name, std::vector<int> ints, std::vector<std::string> texts = {}) {
    if (gScript.throwing) throw std::runtime_error("scripted failure");
    gRecord.calls.push_back({name, std::move(ints), std::move(texts)});
}

// Constructing a std::string from null is undefined, and a null argument has to stay
// distinguishable from an empty one in the record.
std::string textArg(const char* s) { return s ? std::string(s) : std::string("<null>"); }

int plain(const char* name, std::vector<int> ints) {
    note(name, std::move(ints));
    return gScript.intResult;
}
// Uses count rather than intResult, so one script can let stages return 0 while counts do not.
// With intResult 0 and count 3, Parser() gives 0 and CountWordInSentence(0) gives 3.
int counted(const char* name, std::vector<int> ints) {
    note(name, std::move(ints));
    return gScript.count;
}
// Hands out the scripted pointer itself, not a copy, so the string behind textResult must live as
// long as the result is read.
const char* textOf(const char* name, std::vector<int> ints) {
    note(name, std::move(ints));
    return gScript.textResult;
}

// A negative listLength keeps the arriving length. With three elements arriving, listLength 5
// leaves "t0" to "t4" and listLength 0 leaves an empty list.
void resize(size_t arrived, std::vector<const char*>& list) {
    list.resize(gScript.listLength < 0 ? arrived : static_cast<size_t>(gScript.listLength));
    for (size_t k = 0; k < list.size(); ++k) list[k] = text(k);
}

// The return value is fixed at 0, so a test makes this kind of call fail through throwing, or
// gives it an unexpected length through listLength.
int fillStrings(const char* name, Orvek::StringList& list, std::vector<int> ints) {
    note(name, std::move(ints));
    // Length and contents have to be read before the resize below, which replaces both.
    gRecord.listArrivedLength = list.size();
    gRecord.listArrivedEmpty = true;
    // One non-null element clears the flag for good; a list of length 0 counts as empty.
    for (const char* s : list) gRecord.listArrivedEmpty &= s == nullptr;
    resize(list.size(), list);
    return 0;
}

// Same scheme as fillStrings for pairs: a list of two comes back as {100, "t0"}, {101, "t1"}.
int fillParses(const char* name, Orvek::ParseList& list, std::vector<int> ints) {
    note(name, std::move(ints));
    gRecord.listArrivedLength = list.size();
    gRecord.listArrivedEmpty = true;
    for (auto& p : list) gRecord.listArrivedEmpty &= p.first == 0 && p.second == nullptr;
    list.resize(gScript.listLength < 0 ? list.size() : static_cast<size_t>(gScript.listLength));
    for (size_t k = 0; k < list.size(); ++k) list[k] = {firstOf(k), text(k)};
    return 0;
}

// First and second members start from different bases, so swapped members show up in a test: the
// elements are {100, 200}, {101, 201} and so on.
void fillSpans(Orvek::SpanList& spans, size_t length) {
    spans.resize(length);
    for (size_t k = 0; k < spans.size(); ++k) spans[k] = {firstOf(k), secondOf(k)};
}

int fillPredArgs(Orvek::StringList& types, Orvek::SpanList& spans, std::vector<int> ints) {
    note("_GetPredArgToWord", std::move(ints));
    gRecord.listArrivedLength = types.size();
    // The two lists must arrive equally long; a mismatch alone makes the flag false, even if their
    // elements are all zero.
    gRecord.listArrivedEmpty = spans.size() == types.size();
    for (const char* s : types) gRecord.listArrivedEmpty &= s == nullptr;
    for (auto& p : spans) gRecord.listArrivedEmpty &= p.first == 0 && p.second == 0;
    resize(types.size(), types);
    // types already has its new length here, so a negative spanLength follows the scripted list.
    // With two arriving and listLength 4, spanLength -1 gives four spans, while spanLength 1 gives
    // four types against one span.
    fillSpans(spans, gScript.spanLength < 0 ? types.size() : static_cast<size_t>(gScript.spanLength));
    return 0;
}

// Pair is deduced from the pair argument alone, because first_type is a non-deduced context; the
// value for first simply converts to the member's type. This lets one body serve both the text and
// the integer first member.
template <class Pair>
int pairCall(const char* name, Pair& pair, std::vector<int> ints, typename Pair::first_type first) {
    note(name, std::move(ints));
    // Has to run before either assignment below, since both overwrite the pair.
    gRecord.pairArrivedZeroed = pair.first == typename Pair::first_type{} && pair.second == nullptr;
    if (gScript.pairResult != 0) {
        // A failing call may still have scribbled on its pair; the bridge must not pass that on.
        pair = {first, "scribbled"};
        return gScript.pairResult;
    }
    pair = {first, kPairSecondText};
    return 0;
}
}  // namespace

// A const at namespace scope has internal linkage by default; the extern declarations in the
// header are what make these two visible to the tests.
const char* const kPairFirstText = "sense";
const char* const kPairSecondText = "second";

Script& script() { return gScript; }
Record& record() { return gRecord; }
// Assigns into the existing objects, so references obtained earlier from script() or record() stay
// valid and see the defaults.
void reset() {
    gScript = Script{};
    gRecord = Record{};
}
// The index wraps after the ten texts, so text(10) is "t0" again and long lists repeat instead of
// reading past the table.
const char* text(size_t k) { return kTexts[k % (sizeof kTexts / sizeof kTexts[0])]; }
int firstOf(size_t k) { return 100 + static_cast<int>(k); }
int secondOf(size_t k) { return 200 + static_cast<int>(k); }

}  // namespace core_double

using namespace core_double;

// Lies outside core_double, as do the Orvek functions; the using directive above lets them reach
// note() and gScript.
int main2(const char* input, const char* output, const char* stages) {
    note("main2", {}, {textArg(input), textArg(output), textArg(stages)});
    return gScript.intResult;
}

namespace Orvek {

int CreateDOMFromTxt(const char* path) {
    note("CreateDOMFromTxt", {}, {textArg(path)});
    return gScript.intResult;
}
int CreateDOMFromXml(const char* path) {
    note("CreateDOMFromXml", {}, {textArg(path)});
    return gScript.intResult;
}
int CreateDOMFromString(const char* text) {
    note("CreateDOMFromString", {}, {textArg(text)});
    return gScript.intResult;
}
int ClearDOM() { return plain("ClearDOM", {}); }
int SaveDOM(const char* path) {
    note("SaveDOM", {}, {textArg(path)});
    return gScript.intResult;
}

int SplitSentence() { return plain("SplitSentence", {}); }
int LexTag() { return plain("LexTag", {}); }
int NER() { return plain("NER", {}); }
int WSD() { return plain("WSD", {}); }
int Parser() { return plain("Parser", {}); }
int SRL() { return plain("SRL", {}); }
int SDS() { return plain("SDS", {}); }
int TextClassify() { return plain("TextClassify", {}); }
int CR() { return plain("CR", {}); }

int CountParagraphInDocument() { return plain("CountParagraphInDocument", {}); }
int CountSentenceInParagraph(int p) { return plain("CountSentenceInParagraph", {p}); }
int CountSentenceInDocument() { return plain("CountSentenceInDocument", {}); }
// Overloads record the same name, so the number of integers tells them apart: (2, 5) is noted as
// {2, 5} and (5) as {5}.
int CountWordInSentence(int p, int s) { return counted("CountWordInSentence", {p, s}); }
int CountWordInSentence(int s) { return counted("CountWordInSentence", {s}); }
int CountWordInDocument() { return plain("CountWordInDocument", {}); }

const char* GetParagraph(int p) { return textOf("GetParagraph", {p}); }
const char* GetSentence(int p, int s) { return textOf("GetSentence", {p, s}); }
const char* GetSentence(int s) { return textOf("GetSentence", {s}); }
const char* GetWord(int p, int s, int w) { return textOf("GetWord", {p, s, w}); }
const char* GetWord(int s, int w) { return textOf("GetWord", {s, w}); }
const char* GetWord(int w) { return textOf("GetWord", {w}); }
const char* GetPOS(int p, int s, int w) { return textOf("GetPOS", {p, s, w}); }
const char* GetPOS(int s, int w) { return textOf("GetPOS", {s, w}); }
const char* GetPOS(int w) { return textOf("GetPOS", {w}); }
const char* GetNE(int p, int s, int w) { return textOf("GetNE", {p, s, w}); }
const char* GetNE(int s, int w) { return textOf("GetNE", {s, w}); }
const char* GetNE(int w) { return textOf("GetNE", {w}); }
const char* GetTextSummary() { return textOf("GetTextSummary", {}); }
const char* GetTextClass() { return textOf("GetTextClass", {}); }

// The pair itself is not part of the recorded arguments; its arriving state goes to
// pairArrivedZeroed.
int GetWSD(SensePair& pair, int p, int s, int w) { return pairCall("GetWSD", pair, {p, s, w}, kPairFirstText); }
int GetWSD(SensePair& pair, int s, int w) { return pairCall("GetWSD", pair, {s, w}, kPairFirstText); }
int GetWSD(SensePair& pair, int w) { return pairCall("GetWSD", pair, {w}, kPairFirstText); }
int GetParse(ParsePair& pair, int p, int s, int w) { return pairCall("GetParse", pair, {p, s, w}, kPairFirstInt); }
int GetParse(ParsePair& pair, int s, int w) { return pairCall("GetParse", pair, {s, w}, kPairFirstInt); }
int GetParse(ParsePair& pair, int w) { return pairCall("GetParse", pair, {w}, kPairFirstInt); }

int CountPredArgToWord(int p, int s, int w) { return counted("CountPredArgToWord", {p, s, w}); }
int CountPredArgToWord(int a, int b) { return counted("CountPredArgToWord", {a, b}); }
int CountPredArgToWord(int w) { return counted("CountPredArgToWord", {w}); }
int CountEntity() { return plain("CountEntity", {}); }
int CountMentionInEntity(int e) { return counted("CountMentionInEntity", {e}); }

int _GetWordsFromSentence(StringList& l, int p, int s) { return fillStrings("_GetWordsFromSentence", l, {p, s}); }
int _GetWordsFromSentence(StringList& l, int s) { return fillStrings("_GetWordsFromSentence", l, {s}); }
int _GetPOSsFromSentence(StringList& l, int p, int s) { return fillStrings("_GetPOSsFromSentence", l, {p, s}); }
int _GetPOSsFromSentence(StringList& l, int s) { return fillStrings("_GetPOSsFromSentence", l, {s}); }
int _GetNEsFromSentence(StringList& l, int p, int s) { return fillStrings("_GetNEsFromSentence", l, {p, s}); }
int _GetNEsFromSentence(StringList& l, int s) { return fillStrings("_GetNEsFromSentence", l, {s}); }
int _GetWSDsFromSentence(StringList& l, int p, int s) { return fillStrings("_GetWSDsFromSentence", l, {p, s}); }
int _GetWSDsFromSentence(StringList& l, int s) { return fillStrings("_GetWSDsFromSentence", l, {s}); }
int _GetWSDExplainsFromSentence(StringList& l, int p, int s) {
    return fillStrings("_GetWSDExplainsFromSentence", l, {p, s});
}
int _GetWSDExplainsFromSentence(StringList& l, int s) { return fillStrings("_GetWSDExplainsFromSentence", l, {s}); }
int _GetParsesFromSentence(ParseList& l, int p, int s) { return fillParses("_GetParsesFromSentence", l, {p, s}); }
int _GetParsesFromSentence(ParseList& l, int s) { return fillParses("_GetParsesFromSentence", l, {s}); }
int _GetPredArgToWord(StringList& t, SpanList& a, int p, int s, int w) { return fillPredArgs(t, a, {p, s, w}); }
int _GetPredArgToWord(StringList& t, SpanList& a, int x, int y) { return fillPredArgs(t, a, {x, y}); }
int _GetPredArgToWord(StringList& t, SpanList& a, int w) { return fillPredArgs(t, a, {w}); }

int GetMentionOfEntity(SpanList& list, int e) {
    note("GetMentionOfEntity", {e});
    gRecord.listArrivedLength = list.size();
    gRecord.listArrivedEmpty = true;
    for (auto& p : list) gRecord.listArrivedEmpty &= p.first == 0 && p.second == 0;
    fillSpans(list, gScript.listLength < 0 ? list.size() : static_cast<size_t>(gScript.listLength));
    // The list is filled before this result is returned, so a nonzero pairResult comes together
    // with a filled list.
    return gScript.pairResult;
}

}  // namespace Orvek
