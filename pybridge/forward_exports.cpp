// The 45 exports that pass their arguments straight to orvek_core: 39 plain forwarders
// and 6 that unpack a pair result into two out-parameters. The catch-all in each is the
// only addition: an exception from orvek_core becomes -1 or a null string.
#include "pybridge/pybridge.h"

#include <utility>

#include "pybridge/orvek_core.h"

namespace {

// Calls `f` and returns its result; `failed` when it throws.
template <class F, class R>
R guarded(F&& f, R failed) noexcept {
    // The function is noexcept, so an exception that got past the catch-all would end the process.
    // The return type comes from `failed`, and the result of `f` is converted to it.
    try {
        return f();
    } catch (...) {
        return failed;
    }
}

// A typed null is needed because a bare nullptr would make guarded deduce std::nullptr_t as its
// return type, which cannot hold a text pointer.
constexpr const char* kNoText = nullptr;

// The pair convention: the platform fills a zeroed local pair and returns 0, and only
// then do the two members reach the caller; otherwise the out-parameters stay as they are.
template <class Pair, class A, class B, class Call>
int unpackPair(A* first, B* second, Call&& call) noexcept {
    try {
        // The members start as zero or null, so a call that reports success without setting one
        // passes on a defined value. Pair has to be named by the caller, as it cannot be deduced
        // from the lambda.
        Pair pair{};
        // Any nonzero code from the platform becomes -1, so callers see just two outcomes.
        if (call(pair) != 0) return -1;
        // Either pointer may be null when the caller does not want that member. Both are written
        // after the call has succeeded, so a failure cannot leave one of them changed.
        if (first) *first = pair.first;
        if (second) *second = pair.second;
        return 0;
    } catch (...) {
        return -1;
    }
}

}  // namespace

// Expands to a complete return statement, so it must be the last thing in a function. Capturing by
// reference is fine because the lambda runs before the function returns.
#define FORWARD_INT(expr) return guarded([&] { return (expr); }, -1)
// The lambda states its return type so that whatever pointer the expression yields is converted to
// const char* before guarded returns it.
#define FORWARD_TEXT(expr) return guarded([&]() -> const char* { return (expr); }, kNoText)

PYBRIDGE_API int py_main2(const char* input, const char* output, const char* stages) {
    // main2 is a global function outside Orvek, so the export needs a different name to avoid
    // clashing with it.
    FORWARD_INT(::main2(input, output, stages));
}
// The Orvek:: prefix is essential in these forwarders. Most exports share their name with the
// function they call, and without the prefix such a call would find the export itself and recurse
// without end.
PYBRIDGE_API int CreateDOMFromTxt(const char* path) { FORWARD_INT(Orvek::CreateDOMFromTxt(path)); }
PYBRIDGE_API int CreateDOMFromXml(const char* path) { FORWARD_INT(Orvek::CreateDOMFromXml(path)); }
PYBRIDGE_API int CreateDOMFromString(const char* text) { FORWARD_INT(Orvek::CreateDOMFromString(text)); }
PYBRIDGE_API int ClearDOM(void) { FORWARD_INT(Orvek::ClearDOM()); }
PYBRIDGE_API int SaveDOM(const char* path) { FORWARD_INT(Orvek::SaveDOM(path)); }

// A stage that fails and one that throws both give -1, so the caller cannot tell the two apart.
PYBRIDGE_API int SplitSentence(void) { FORWARD_INT(Orvek::SplitSentence()); }
PYBRIDGE_API int LexTag(void) { FORWARD_INT(Orvek::LexTag()); }
PYBRIDGE_API int NER(void) { FORWARD_INT(Orvek::NER()); }
PYBRIDGE_API int WSD(void) { FORWARD_INT(Orvek::WSD()); }
PYBRIDGE_API int Parser(void) { FORWARD_INT(Orvek::Parser()); }
PYBRIDGE_API int SRL(void) { FORWARD_INT(Orvek::SRL()); }
PYBRIDGE_API int SDS(void) { FORWARD_INT(Orvek::SDS()); }
PYBRIDGE_API int TextClassify(void) { FORWARD_INT(Orvek::TextClassify()); }
PYBRIDGE_API int CR(void) { FORWARD_INT(Orvek::CR()); }

// For the counts 0 is a real answer, and -1 stands for a bad index, a missing analysis or an
// exception.
PYBRIDGE_API int CountParagraphInDocument(void) { FORWARD_INT(Orvek::CountParagraphInDocument()); }
PYBRIDGE_API int CountSentenceInParagraph(int paragraph) { FORWARD_INT(Orvek::CountSentenceInParagraph(paragraph)); }
PYBRIDGE_API int CountSentenceInDocument(void) { FORWARD_INT(Orvek::CountSentenceInDocument()); }
// The suffixes replace C++ overloading and say which indices come first: _p a paragraph, _s a
// document-wide sentence, _p_s a paragraph and a sentence within it. Without a suffix the index
// counts through the whole document.
PYBRIDGE_API int CountWordInSentence_p(int paragraph, int sentence) {
    FORWARD_INT(Orvek::CountWordInSentence(paragraph, sentence));
}
PYBRIDGE_API int CountWordInSentence(int sentence) { FORWARD_INT(Orvek::CountWordInSentence(sentence)); }
PYBRIDGE_API int CountWordInDocument(void) { FORWARD_INT(Orvek::CountWordInDocument()); }

// The text getters hand on the pointer they receive without copying the text, so no new string is
// created for the caller to free.
PYBRIDGE_API const char* GetParagraph(int paragraph) { FORWARD_TEXT(Orvek::GetParagraph(paragraph)); }
PYBRIDGE_API const char* GetSentence_p(int paragraph, int sentence) {
    FORWARD_TEXT(Orvek::GetSentence(paragraph, sentence));
}
PYBRIDGE_API const char* GetSentence(int sentence) { FORWARD_TEXT(Orvek::GetSentence(sentence)); }
PYBRIDGE_API const char* GetWord_p_s(int paragraph, int sentence, int word) {
    FORWARD_TEXT(Orvek::GetWord(paragraph, sentence, word));
}
PYBRIDGE_API const char* GetWord_s(int sentence, int word) { FORWARD_TEXT(Orvek::GetWord(sentence, word)); }
PYBRIDGE_API const char* GetWord(int word) { FORWARD_TEXT(Orvek::GetWord(word)); }
PYBRIDGE_API const char* GetPOS_p_s(int paragraph, int sentence, int word) {
    FORWARD_TEXT(Orvek::GetPOS(paragraph, sentence, word));
}
PYBRIDGE_API const char* GetPOS_s(int sentence, int word) { FORWARD_TEXT(Orvek::GetPOS(sentence, word)); }
PYBRIDGE_API const char* GetPOS(int word) { FORWARD_TEXT(Orvek::GetPOS(word)); }
// Null covers both a bad index and a document without entity tags.
PYBRIDGE_API const char* GetNE_p_s(int paragraph, int sentence, int word) {
    FORWARD_TEXT(Orvek::GetNE(paragraph, sentence, word));
}
PYBRIDGE_API const char* GetNE_s(int sentence, int word) { FORWARD_TEXT(Orvek::GetNE(sentence, word)); }
PYBRIDGE_API const char* GetNE(int word) { FORWARD_TEXT(Orvek::GetNE(word)); }
PYBRIDGE_API const char* GetTextSummary(void) { FORWARD_TEXT(Orvek::GetTextSummary()); }
PYBRIDGE_API const char* GetTextClass(void) { FORWARD_TEXT(Orvek::GetTextClass()); }

PYBRIDGE_API int CountPredArgToWord_p_s(int paragraph, int sentence, int word) {
    FORWARD_INT(Orvek::CountPredArgToWord(paragraph, sentence, word));
}
PYBRIDGE_API int CountPredArgToWord(int word) { FORWARD_INT(Orvek::CountPredArgToWord(word)); }
PYBRIDGE_API int CountEntity(void) { FORWARD_INT(Orvek::CountEntity()); }
PYBRIDGE_API int CountMentionInEntity(int entity) { FORWARD_INT(Orvek::CountMentionInEntity(entity)); }

// The lambda fixes the indices, and their number selects the GetWSD overload, while unpackPair
// deals with the result in the same way for all six pair exports.
PYBRIDGE_API int GetWSD_p_s(const char** sense, const char** explanation, int paragraph, int sentence, int word) {
    return unpackPair<Orvek::SensePair>(
        sense, explanation, [&](Orvek::SensePair& pair) { return Orvek::GetWSD(pair, paragraph, sentence, word); });
}
PYBRIDGE_API int GetWSD_s(const char** sense, const char** explanation, int sentence, int word) {
    return unpackPair<Orvek::SensePair>(sense, explanation,
                                        [&](Orvek::SensePair& pair) { return Orvek::GetWSD(pair, sentence, word); });
}
PYBRIDGE_API int GetWSD(const char** sense, const char** explanation, int word) {
    return unpackPair<Orvek::SensePair>(sense, explanation,
                                        [&](Orvek::SensePair& pair) { return Orvek::GetWSD(pair, word); });
}
// Here the first member is a number and not a text. On failure *parent keeps its old value, so the
// return code has to be checked before it is used.
PYBRIDGE_API int GetParse_p_s(int* parent, const char** relation, int paragraph, int sentence, int word) {
    return unpackPair<Orvek::ParsePair>(
        parent, relation, [&](Orvek::ParsePair& pair) { return Orvek::GetParse(pair, paragraph, sentence, word); });
}
PYBRIDGE_API int GetParse_s(int* parent, const char** relation, int sentence, int word) {
    return unpackPair<Orvek::ParsePair>(parent, relation,
                                        [&](Orvek::ParsePair& pair) { return Orvek::GetParse(pair, sentence, word); });
}
// The single index counts words through the whole document, as in GetWord and GetPOS without a
// suffix.
PYBRIDGE_API int GetParse(int* parent, const char** relation, int word) {
    return unpackPair<Orvek::ParsePair>(parent, relation,
                                        [&](Orvek::ParsePair& pair) { return Orvek::GetParse(pair, word); });
}
