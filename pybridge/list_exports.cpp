// The 16 exports that copy a whole per-sentence result of orvek_core into arrays the
// caller allocated: ask for the count, let orvek_core fill a working list of that length,
// and copy it out only when its final length equals the caller's arr_size.
#include "pybridge/pybridge.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

#include "pybridge/messages.h"
#include "pybridge/orvek_core.h"
#include "pybridge/report.h"

namespace {

using pybridge::report;

// A caller array may only be null when nothing is to be written into it.
bool arraysUsable(int arrSize, std::initializer_list<const void*> arrays) {
    // A negative size passes here as well as zero, so the count is still asked for and the later
    // size check decides what becomes of it. With arrSize 0 two null arrays are accepted; with
    // arrSize 2 one null among three gives false.
    if (arrSize <= 0) return true;
    for (const void* a : arrays)
        if (!a) return false;
    return true;
}

// The sign is tested first because the cast would turn a negative arrSize into a huge unsigned
// number. A length of 3 matches arrSize 3 alone, an empty list matches 0 alone, and -2 matches no
// length at all.
bool sizeMatches(size_t length, int arrSize) { return arrSize >= 0 && length == static_cast<size_t>(arrSize); }

// Strings (words, tags, senses, explanations): count, fill, check, copy.
template <class Count, class Fill>
int copyStrings(const char** out, int arrSize, const char* message, Count&& count, Fill&& fill) noexcept {
    try {
        // Checked before count(), so a null array with a positive size is refused without a call
        // into orvek_core and without a message.
        if (!arraysUsable(arrSize, {out})) return -1;
        Orvek::StringList list;
        int n = count();
        // A count of zero or less skips fill and leaves the list empty. A negative n must not
        // reach resize, where the cast would make it an enormous length. The empty list still goes
        // through the size check below: arrSize 0 succeeds, while arrSize 2 is reported.
        if (n > 0) {
            list.resize(static_cast<size_t>(n));
            fill(list);
        }
        // The list is compared as fill left it, not as it was sized: with a count of 3, a list cut
        // to 2 fails against arrSize 3. Checking before the first write keeps out untouched on a
        // mismatch and bounds the copy loop by arrSize.
        if (!sizeMatches(list.size(), arrSize)) {
            report(message);
            return -1;
        }
        for (size_t k = 0; k < list.size(); ++k) out[k] = list[k];
        return 0;
    } catch (...) {
        // The function is noexcept and sits under a C interface, so an exception that escaped
        // would end the process instead of reaching the host. Whatever throws here, such as the
        // resize or a core call, does so before the copy loop, so -1 still means nothing was
        // written.
        return -1;
    }
}

// Parse links: pairs of a parent index and a relation name.
template <class Count, class Fill>
int copyParses(int* parents, const char** relations, int arrSize, const char* message, Count&& count,
               Fill&& fill) noexcept {
    try {
        if (!arraysUsable(arrSize, {parents, relations})) return -1;
        Orvek::ParseList list;
        int n = count();
        if (n > 0) {
            list.resize(static_cast<size_t>(n));
            fill(list);
        }
        if (!sizeMatches(list.size(), arrSize)) {
            report(message);
            return -1;
        }
        // Each pair is split over two parallel arrays under the same index: (4, r) at k = 1
        // becomes parents[1] = 4 and relations[1] = r.
        for (size_t k = 0; k < list.size(); ++k) {
            parents[k] = list[k].first;
            relations[k] = list[k].second;
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

// Predicate arguments: a type list and a parallel list of (first, second) spans. A span
// list that ends shorter than the type list cannot fill every element, so it counts as
// a size mismatch like a type list of the wrong length.
template <class Count, class Fill>
int copyPredArgs(const char** types, int* firsts, int* seconds, int arrSize, const char* message, Count&& count,
                 Fill&& fill) noexcept {
    try {
        if (!arraysUsable(arrSize, {types, firsts, seconds})) return -1;
        Orvek::StringList typeList;
        Orvek::SpanList spans;
        int n = count();
        if (n > 0) {
            typeList.resize(static_cast<size_t>(n));
            spans.resize(static_cast<size_t>(n));
            fill(typeList, spans);
        }
        // The type list has to equal arrSize, but spans may be longer and the surplus is ignored.
        // Three types with five spans copy three elements, while three types with two spans stop
        // here, before the loop could read spans[2] past the end.
        if (!sizeMatches(typeList.size(), arrSize) || spans.size() < typeList.size()) {
            report(message);
            return -1;
        }
        for (size_t k = 0; k < typeList.size(); ++k) {
            types[k] = typeList[k];
            firsts[k] = spans[k].first;
            seconds[k] = spans[k].second;
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

}  // namespace

// The word and POS exports share one list name, so the export name is what tells their messages
// apart. It has to be a string literal, since the message is joined from adjacent literals at
// compile time.
#define WORD_MESSAGE(name) PYBRIDGE_SIZE_MESSAGE(PYBRIDGE_LIST_WORD, name)

// C linkage allows no overloads, so the paragraph form carries a suffix; inside, the number of
// indexes picks the orvek_core overload. Count and fill must be given the same indexes, or the
// list would be sized for another sentence.
PYBRIDGE_API int GetWordsFromSentence_p(const char** words, int arr_size, int paragraph, int sentence) {
    return copyStrings(
        words, arr_size, WORD_MESSAGE("GetWordsFromSentence_p"),
        [&] { return Orvek::CountWordInSentence(paragraph, sentence); },
        [&](Orvek::StringList& list) { Orvek::_GetWordsFromSentence(list, paragraph, sentence); });
}
PYBRIDGE_API int GetWordsFromSentence(const char** words, int arr_size, int sentence) {
    return copyStrings(
        words, arr_size, WORD_MESSAGE("GetWordsFromSentence"), [&] { return Orvek::CountWordInSentence(sentence); },
        [&](Orvek::StringList& list) { Orvek::_GetWordsFromSentence(list, sentence); });
}
PYBRIDGE_API int GetPOSsFromSentence_p(const char** tags, int arr_size, int paragraph, int sentence) {
    return copyStrings(
        tags, arr_size, WORD_MESSAGE("GetPOSsFromSentence_p"),
        [&] { return Orvek::CountWordInSentence(paragraph, sentence); },
        [&](Orvek::StringList& list) { Orvek::_GetPOSsFromSentence(list, paragraph, sentence); });
}
PYBRIDGE_API int GetPOSsFromSentence(const char** tags, int arr_size, int sentence) {
    return copyStrings(
        tags, arr_size, WORD_MESSAGE("GetPOSsFromSentence"), [&] { return Orvek::CountWordInSentence(sentence); },
        [&](Orvek::StringList& list) { Orvek::_GetPOSsFromSentence(list, sentence); });
}
// The NE list is sized by the word count, as are the sense and explanation lists below, so
// arr_size is the sentence's word count here too.
PYBRIDGE_API int GetNEsFromSentence_p(const char** tags, int arr_size, int paragraph, int sentence) {
    return copyStrings(
        tags, arr_size, PYBRIDGE_SIZE_MESSAGE(PYBRIDGE_LIST_NE, "GetNEsFromSentence_p"),
        [&] { return Orvek::CountWordInSentence(paragraph, sentence); },
        [&](Orvek::StringList& list) { Orvek::_GetNEsFromSentence(list, paragraph, sentence); });
}
PYBRIDGE_API int GetNEsFromSentence(const char** tags, int arr_size, int sentence) {
    return copyStrings(
        tags, arr_size, PYBRIDGE_SIZE_MESSAGE(PYBRIDGE_LIST_NE, "GetNEsFromSentence"),
        [&] { return Orvek::CountWordInSentence(sentence); },
        [&](Orvek::StringList& list) { Orvek::_GetNEsFromSentence(list, sentence); });
}
PYBRIDGE_API int GetWSDsFromSentence_p(const char** senses, int arr_size, int paragraph, int sentence) {
    return copyStrings(
        senses, arr_size, PYBRIDGE_SIZE_MESSAGE(PYBRIDGE_LIST_WSD, "GetWSDsFromSentence_p"),
        [&] { return Orvek::CountWordInSentence(paragraph, sentence); },
        [&](Orvek::StringList& list) { Orvek::_GetWSDsFromSentence(list, paragraph, sentence); });
}
PYBRIDGE_API int GetWSDsFromSentence(const char** senses, int arr_size, int sentence) {
    return copyStrings(
        senses, arr_size, PYBRIDGE_SIZE_MESSAGE(PYBRIDGE_LIST_WSD, "GetWSDsFromSentence"),
        [&] { return Orvek::CountWordInSentence(sentence); },
        [&](Orvek::StringList& list) { Orvek::_GetWSDsFromSentence(list, sentence); });
}
PYBRIDGE_API int GetWSDExplainsFromSentence_p(const char** explanations, int arr_size, int paragraph, int sentence) {
    return copyStrings(
        explanations, arr_size, PYBRIDGE_SIZE_MESSAGE(PYBRIDGE_LIST_EXPLAIN, "GetWSDExplainsFromSentence_p"),
        [&] { return Orvek::CountWordInSentence(paragraph, sentence); },
        [&](Orvek::StringList& list) { Orvek::_GetWSDExplainsFromSentence(list, paragraph, sentence); });
}
PYBRIDGE_API int GetWSDExplainsFromSentence(const char** explanations, int arr_size, int sentence) {
    return copyStrings(
        explanations, arr_size, PYBRIDGE_SIZE_MESSAGE(PYBRIDGE_LIST_EXPLAIN, "GetWSDExplainsFromSentence"),
        [&] { return Orvek::CountWordInSentence(sentence); },
        [&](Orvek::StringList& list) { Orvek::_GetWSDExplainsFromSentence(list, sentence); });
}

PYBRIDGE_API int GetParsesFromSentence_p(int* parents, const char** relations, int arr_size, int paragraph,
                                         int sentence) {
    return copyParses(
        parents, relations, arr_size, PYBRIDGE_SIZE_MESSAGE(PYBRIDGE_LIST_PARSE, "GetParsesFromSentence_p"),
        [&] { return Orvek::CountWordInSentence(paragraph, sentence); },
        [&](Orvek::ParseList& list) { Orvek::_GetParsesFromSentence(list, paragraph, sentence); });
}
PYBRIDGE_API int GetParsesFromSentence(int* parents, const char** relations, int arr_size, int sentence) {
    return copyParses(
        parents, relations, arr_size, PYBRIDGE_SIZE_MESSAGE(PYBRIDGE_LIST_PARSE, "GetParsesFromSentence"),
        [&] { return Orvek::CountWordInSentence(sentence); },
        [&](Orvek::ParseList& list) { Orvek::_GetParsesFromSentence(list, sentence); });
}

// Sized by the count for one word, not by the sentence's word count, so arr_size has to come from
// the matching CountPredArgToWord form.
PYBRIDGE_API int GetPredArgToWord_p_s(const char** types, int* firsts, int* seconds, int arr_size, int paragraph,
                                      int sentence, int word) {
    return copyPredArgs(
        types, firsts, seconds, arr_size, PYBRIDGE_SIZE_MESSAGE(PYBRIDGE_LIST_TYPE, "GetPredArgToWord_p_s"),
        [&] { return Orvek::CountPredArgToWord(paragraph, sentence, word); },
        [&](Orvek::StringList& typeList, Orvek::SpanList& spans) {
            Orvek::_GetPredArgToWord(typeList, spans, paragraph, sentence, word);
        });
}
PYBRIDGE_API int GetPredArgToWord_p(const char** types, int* firsts, int* seconds, int arr_size, int first,
                                    int second) {
    return copyPredArgs(
        types, firsts, seconds, arr_size, PYBRIDGE_SIZE_MESSAGE(PYBRIDGE_LIST_TYPE, "GetPredArgToWord_p"),
        [&] { return Orvek::CountPredArgToWord(first, second); },
        [&](Orvek::StringList& typeList, Orvek::SpanList& spans) {
            Orvek::_GetPredArgToWord(typeList, spans, first, second);
        });
}
PYBRIDGE_API int GetPredArgToWord(const char** types, int* firsts, int* seconds, int arr_size, int word) {
    return copyPredArgs(
        types, firsts, seconds, arr_size, PYBRIDGE_SIZE_MESSAGE(PYBRIDGE_LIST_TYPE, "GetPredArgToWord"),
        [&] { return Orvek::CountPredArgToWord(word); },
        [&](Orvek::StringList& typeList, Orvek::SpanList& spans) { Orvek::_GetPredArgToWord(typeList, spans, word); });
}

// The mention count is checked before any list is made; a negative count that equals a
// negative arr_size passes that check but can make no list, so it fails as well.
PYBRIDGE_API int GetMentionOfEntity(int* firsts, int* seconds, int arr_size, int entity) {
    try {
        if (!arraysUsable(arr_size, {firsts, seconds})) return -1;
        int mentions = Orvek::CountMentionInEntity(entity);
        // Unlike the helpers above, this compares the raw count before a list exists, so a count
        // of 3 against arr_size 2 is reported without calling the list function.
        if (mentions != arr_size) {
            report(pybridge::kMentionCountMessage);
            return -1;
        }
        if (mentions < 0) return -1;
        Orvek::SpanList list(static_cast<size_t>(mentions));
        // Here the status of the list function counts: non-zero fails without a message, whatever
        // length the list has.
        if (Orvek::GetMentionOfEntity(list, entity) != 0) return -1;
        // The list function may still have changed the length: 2 mentions asked for and 3 returned
        // ends here, under a second text that tells this stage from the count check.
        if (!sizeMatches(list.size(), arr_size)) {
            report(pybridge::kMentionListMessage);
            return -1;
        }
        for (size_t k = 0; k < list.size(); ++k) {
            firsts[k] = list[k].first;
            seconds[k] = list[k].second;
        }
        return 0;
    } catch (...) {
        return -1;
    }
}
