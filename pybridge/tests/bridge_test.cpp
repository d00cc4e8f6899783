// The bridge exports driven against the orvek_core test double: arguments and results
// pass through unchanged, pair results unpack only on success, and the list exports
// check sizes, report mismatches with their own names and leave the arrays untouched.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/tests/write_capture.h"
#include "pybridge/pybridge.h"
#include "pybridge/tests/orvek_core_double.h"

namespace {

using core_double::Call;
using core_double::record;
using core_double::script;

// Drives the C exports against the orvek_core double: a test sets the core's results through
// script(), calls an export, and reads back through record() which core calls arrived and with
// what arguments. Tables of cases, each holding a call and the core call it must cause, let one
// test body cover a family of exports. Script and record outlast a single call, so they are reset
// before each test, and loops that count calls reset them again for each case. Output variables
// and arrays start with marked values, so an unwanted write shows up.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override { core_double::reset(); }
};

// ---- plain forwarders -------------------------------------------------------------------

struct IntForwarder {
    const char* label;
    std::function<int()> call;
    // The one core call the export must make: function name, int arguments, string arguments. The
    // name is the core's, so py_main2 expects main2.
    Call expected;
};

const std::vector<IntForwarder>& intForwarders() {
    // A function-local static is built on first use and then shared, so the returned reference
    // stays valid for the tests that loop over it.
    static const std::vector<IntForwarder> cases = {
        {"py_main2",
         [] { return py_main2("in.txt", "out.xml", "ner,class"); },
         {"main2", {}, {"in.txt", "out.xml", "ner,class"}}},
        {"CreateDOMFromTxt", [] { return CreateDOMFromTxt("a.txt"); }, {"CreateDOMFromTxt", {}, {"a.txt"}}},
        {"CreateDOMFromXml", [] { return CreateDOMFromXml("a.xml"); }, {"CreateDOMFromXml", {}, {"a.xml"}}},
        {"CreateDOMFromString", [] { return CreateDOMFromString("w/p"); }, {"CreateDOMFromString", {}, {"w/p"}}},
        {"ClearDOM", [] { return ClearDOM(); }, {"ClearDOM", {}, {}}},
        {"SaveDOM", [] { return SaveDOM("b.xml"); }, {"SaveDOM", {}, {"b.xml"}}},
        {"SplitSentence", [] { return SplitSentence(); }, {"SplitSentence", {}, {}}},
        {"LexTag", [] { return LexTag(); }, {"LexTag", {}, {}}},
        {"NER", [] { return NER(); }, {"NER", {}, {}}},
        {"WSD", [] { return WSD(); }, {"WSD", {}, {}}},
        {"Parser", [] { return Parser(); }, {"Parser", {}, {}}},
        {"SRL", [] { return SRL(); }, {"SRL", {}, {}}},
        {"SDS", [] { return SDS(); }, {"SDS", {}, {}}},
        {"TextClassify", [] { return TextClassify(); }, {"TextClassify", {}, {}}},
        {"CR", [] { return CR(); }, {"CR", {}, {}}},
        {"CountParagraphInDocument", [] { return CountParagraphInDocument(); }, {"CountParagraphInDocument", {}, {}}},
        {"CountSentenceInParagraph", [] { return CountSentenceInParagraph(4); }, {"CountSentenceInParagraph", {4}, {}}},
        {"CountSentenceInDocument", [] { return CountSentenceInDocument(); }, {"CountSentenceInDocument", {}, {}}},
        {"CountWordInDocument", [] { return CountWordInDocument(); }, {"CountWordInDocument", {}, {}}},
        {"CountEntity", [] { return CountEntity(); }, {"CountEntity", {}, {}}},
    };
    return cases;
}

// Forwarders whose result the double takes from its count setting.
const std::vector<IntForwarder>& countForwarders() {
    // The suffixed exports expect the unsuffixed core name; the number of ints recorded shows
    // which overload was reached: {2, 3} for CountWordInSentence_p, {5} for CountWordInSentence.
    static const std::vector<IntForwarder> cases = {
        {"CountWordInSentence_p", [] { return CountWordInSentence_p(2, 3); }, {"CountWordInSentence", {2, 3}, {}}},
        {"CountWordInSentence", [] { return CountWordInSentence(5); }, {"CountWordInSentence", {5}, {}}},
        {"CountPredArgToWord_p_s",
         [] { return CountPredArgToWord_p_s(1, 2, 3); },
         {"CountPredArgToWord", {1, 2, 3}, {}}},
        {"CountPredArgToWord", [] { return CountPredArgToWord(9); }, {"CountPredArgToWord", {9}, {}}},
        {"CountMentionInEntity", [] { return CountMentionInEntity(6); }, {"CountMentionInEntity", {6}, {}}},
    };
    return cases;
}

TEST_F(BridgeTest, IntForwardersPassArgumentsAndResultsUnchanged) {
    // 17 shows that a positive result is not cut down to 0, and -5 that a negative one is not
    // replaced by the bridge's own -1.
    for (int result : {0, 17, -1, -5}) {
        for (const auto& c : intForwarders()) {
            SCOPED_TRACE(c.label);
            // Without this the calls of earlier cases would still be recorded and the count of
            // exactly one below would fail.
            core_double::reset();
            script().intResult = result;
            EXPECT_EQ(c.call(), result);
            // ASSERT leaves the test here when nothing was recorded, before calls[0] is read.
            ASSERT_EQ(record().calls.size(), 1u);
            EXPECT_EQ(record().calls[0], c.expected);
        }
        for (const auto& c : countForwarders()) {
            SCOPED_TRACE(c.label);
            core_double::reset();
            script().count = result;
            EXPECT_EQ(c.call(), result);
            ASSERT_EQ(record().calls.size(), 1u);
            EXPECT_EQ(record().calls[0], c.expected);
        }
    }
}

TEST_F(BridgeTest, NullStringArgumentsReachTheCoreAsNull) {
    EXPECT_EQ(CreateDOMFromString(nullptr), 0);
    // The double records a null string argument under a marker text of its own, so a null turned
    // into an empty string on the way would be noticed.
    EXPECT_EQ(record().calls.at(0), (Call{"CreateDOMFromString", {}, {"<null>"}}));
}

struct TextForwarder {
    const char* label;
    std::function<const char*()> call;
    Call expected;
};

TEST_F(BridgeTest, TextForwardersReturnTheCoresPointer) {
    static const char owned[] = "core-owned text";
    const std::vector<TextForwarder> cases = {
        {"GetParagraph", [] { return GetParagraph(7); }, {"GetParagraph", {7}, {}}},
        {"GetSentence_p", [] { return GetSentence_p(1, 2); }, {"GetSentence", {1, 2}, {}}},
        {"GetSentence", [] { return GetSentence(3); }, {"GetSentence", {3}, {}}},
        {"GetWord_p_s", [] { return GetWord_p_s(1, 2, 3); }, {"GetWord", {1, 2, 3}, {}}},
        {"GetWord_s", [] { return GetWord_s(4, 5); }, {"GetWord", {4, 5}, {}}},
        {"GetWord", [] { return GetWord(6); }, {"GetWord", {6}, {}}},
        {"GetPOS_p_s", [] { return GetPOS_p_s(3, 2, 1); }, {"GetPOS", {3, 2, 1}, {}}},
        {"GetPOS_s", [] { return GetPOS_s(5, 4); }, {"GetPOS", {5, 4}, {}}},
        {"GetPOS", [] { return GetPOS(8); }, {"GetPOS", {8}, {}}},
        {"GetNE_p_s", [] { return GetNE_p_s(0, 1, 2); }, {"GetNE", {0, 1, 2}, {}}},
        {"GetNE_s", [] { return GetNE_s(2, 0); }, {"GetNE", {2, 0}, {}}},
        {"GetNE", [] { return GetNE(-3); }, {"GetNE", {-3}, {}}},
        {"GetTextSummary", [] { return GetTextSummary(); }, {"GetTextSummary", {}, {}}},
        {"GetTextClass", [] { return GetTextClass(); }, {"GetTextClass", {}, {}}},
    };
    // The casts give both values one type, which the braced list needs in order to be looped over.
    // Null is tried as well because it is a regular answer of the core for an item that does not
    // exist.
    for (const char* result : {static_cast<const char*>(owned), static_cast<const char*>(nullptr)}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.label);
            core_double::reset();
            script().textResult = result;
            EXPECT_EQ(c.call(), result);  // the very pointer, not a copy
            ASSERT_EQ(record().calls.size(), 1u);
            EXPECT_EQ(record().calls[0], c.expected);
        }
    }
}

TEST_F(BridgeTest, ExceptionsFromTheCoreNeverReachTheHost) {
    script().throwing = true;
    // The failure value follows the return type: -1 from the int exports, null from the text
    // exports below.
    for (const auto& c : intForwarders()) EXPECT_EQ(c.call(), -1) << c.label;
    EXPECT_EQ(GetWord(1), nullptr);
    EXPECT_EQ(GetTextClass(), nullptr);
    const char* a = "keep";
    const char* b = "keep";
    EXPECT_EQ(GetWSD(&a, &b, 1), -1);
    EXPECT_STREQ(a, "keep");
    const char* words[2] = {"x", "y"};
    EXPECT_EQ(GetWordsFromSentence(words, 2, 0), -1);
    EXPECT_STREQ(words[0], "x");
    int f[1] = {7}, s[1] = {7};
    EXPECT_EQ(GetMentionOfEntity(f, s, 1, 0), -1);
    EXPECT_EQ(f[0], 7);
}

// ---- pair exports -------------------------------------------------------------------

TEST_F(BridgeTest, WsdPairsUnpackOnSuccessAndStayUntouchedOnFailure) {
    struct Case {
        const char* label;
        // Takes the out-parameters from the test, so one case can run with fresh variables for
        // success and for each failure value.
        std::function<int(const char**, const char**)> call;
        Call expected;
    };
    const std::vector<Case> cases = {
        {"GetWSD_p_s",
         [](const char** a, const char** b) { return GetWSD_p_s(a, b, 1, 2, 3); },
         {"GetWSD", {1, 2, 3}, {}}},
        {"GetWSD_s", [](const char** a, const char** b) { return GetWSD_s(a, b, 4, 5); }, {"GetWSD", {4, 5}, {}}},
        {"GetWSD", [](const char** a, const char** b) { return GetWSD(a, b, 6); }, {"GetWSD", {6}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        core_double::reset();
        const char* sense = "before";
        const char* explanation = "before";
        EXPECT_EQ(c.call(&sense, &explanation), 0);
        EXPECT_EQ(sense, core_double::kPairFirstText);
        EXPECT_EQ(explanation, core_double::kPairSecondText);
        // The core must be handed a cleared pair, so a member it leaves unset cannot carry stray
        // stack contents.
        EXPECT_TRUE(record().pairArrivedZeroed);
        ASSERT_EQ(record().calls.size(), 1u);
        EXPECT_EQ(record().calls[0], c.expected);

        // The core signals failure with any non-zero value; both signs must come back as the
        // bridge's single -1.
        for (int failure : {1, -1}) {
            core_double::reset();
            script().pairResult = failure;
            const char* keptSense = "mine";
            const char* keptExplanation = "mine too";
            EXPECT_EQ(c.call(&keptSense, &keptExplanation), -1);
            EXPECT_STREQ(keptSense, "mine");
            EXPECT_STREQ(keptExplanation, "mine too");
        }
    }
}

TEST_F(BridgeTest, ParsePairsUnpackOnSuccessAndStayUntouchedOnFailure) {
    struct Case {
        const char* label;
        std::function<int(int*, const char**)> call;
        Call expected;
    };
    const std::vector<Case> cases = {
        {"GetParse_p_s",
         [](int* a, const char** b) { return GetParse_p_s(a, b, 3, 2, 1); },
         {"GetParse", {3, 2, 1}, {}}},
        {"GetParse_s", [](int* a, const char** b) { return GetParse_s(a, b, 2, 3); }, {"GetParse", {2, 3}, {}}},
        {"GetParse", [](int* a, const char** b) { return GetParse(a, b, 0); }, {"GetParse", {0}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        core_double::reset();
        int parent = -99;
        const char* relation = "before";
        EXPECT_EQ(c.call(&parent, &relation), 0);
        EXPECT_EQ(parent, core_double::kPairFirstInt);
        EXPECT_EQ(relation, core_double::kPairSecondText);
        EXPECT_TRUE(record().pairArrivedZeroed);
        EXPECT_EQ(record().calls.at(0), c.expected);

        core_double::reset();
        script().pairResult = 2;
        // Differs from the failure code -1, so a parent overwritten with that code would not pass
        // as untouched.
        int keptParent = -99;
        const char* keptRelation = "mine";
        EXPECT_EQ(c.call(&keptParent, &keptRelation), -1);
        EXPECT_EQ(keptParent, -99);
        EXPECT_STREQ(keptRelation, "mine");
    }
}

// ---- list exports ---------------------------------------------------------------------

enum class Kind { Strings, Parses, PredArgs };

// The caller's arrays, filled with sentinels so untouched elements can be recognised.
struct Arrays {
    // Larger than any arr_size used with these arrays and than the longest scripted list of 5, so
    // writes past arr_size land in marked elements and are seen rather than overrunning the array.
    static constexpr int kCapacity = 8;
    // Has to differ from what firstOf and secondOf give for the indexes used, otherwise a written
    // element could not be told from an untouched one.
    static constexpr int kSentinel = -77;
    // Which members an export uses depends on its Kind: Strings fill texts; Parses fill firsts and
    // texts; PredArgs fill all three.
    const char* texts[kCapacity];
    int firsts[kCapacity];
    int seconds[kCapacity];
    Arrays() {
        for (int k = 0; k < kCapacity; ++k) {
            texts[k] = "sentinel";
            firsts[k] = kSentinel;
            seconds[k] = kSentinel;
        }
    }
    // Checks the full capacity, not just arr_size elements, and also the members an export has no
    // business with, so a stray write anywhere in the three arrays gives false. Texts are compared
    // by content.
    bool untouched() const {
        for (int k = 0; k < kCapacity; ++k)
            if (std::string(texts[k]) != "sentinel" || firsts[k] != kSentinel || seconds[k] != kSentinel) return false;
        return true;
    }
};

struct ListCase {
    const char* label;
    Kind kind;
    const char* message;  // the size message the export writes
    // The second argument is arr_size as passed to the export, independent of the scripted count,
    // which is how the mismatch tests make the two differ.
    std::function<int(Arrays&, int)> call;
    // The call that sizes the list, then the call that fills it; both must carry the same indexes.
    Call countCall;
    Call listCall;
    std::function<int(int)> callWithNullArrays;
};

// One row for each export that goes through the three copy helpers; GetMentionOfEntity has its own
// tests because it checks sizes in two steps. Messages are written out in full instead of being
// built with PYBRIDGE_SIZE_MESSAGE, so a changed name or wording there fails the tests. The index
// values help tell arguments apart: GetWordsFromSentence_p gets 2 and 3, and swapped they would be
// recorded as {3, 2}.
const std::vector<ListCase>& listCases() {
    static const std::vector<ListCase> cases = {
        {"GetWordsFromSentence_p",
         Kind::Strings,
         "vecWord.size() != arr_size in GetWordsFromSentence_p()",
         [](Arrays& a, int n) { return GetWordsFromSentence_p(a.texts, n, 2, 3); },
         {"CountWordInSentence", {2, 3}, {}},
         {"_GetWordsFromSentence", {2, 3}, {}},
         [](int n) { return GetWordsFromSentence_p(nullptr, n, 2, 3); }},
        {"GetWordsFromSentence",
         Kind::Strings,
         "vecWord.size() != arr_size in GetWordsFromSentence()",
         [](Arrays& a, int n) { return GetWordsFromSentence(a.texts, n, 4); },
         {"CountWordInSentence", {4}, {}},
         {"_GetWordsFromSentence", {4}, {}},
         [](int n) { return GetWordsFromSentence(nullptr, n, 4); }},
        {"GetPOSsFromSentence_p",
         Kind::Strings,
         "vecWord.size() != arr_size in GetPOSsFromSentence_p()",
         [](Arrays& a, int n) { return GetPOSsFromSentence_p(a.texts, n, 1, 0); },
         {"CountWordInSentence", {1, 0}, {}},
         {"_GetPOSsFromSentence", {1, 0}, {}},
         [](int n) { return GetPOSsFromSentence_p(nullptr, n, 1, 0); }},
        {"GetPOSsFromSentence",
         Kind::Strings,
         "vecWord.size() != arr_size in GetPOSsFromSentence()",
         [](Arrays& a, int n) { return GetPOSsFromSentence(a.texts, n, 5); },
         {"CountWordInSentence", {5}, {}},
         {"_GetPOSsFromSentence", {5}, {}},
         [](int n) { return GetPOSsFromSentence(nullptr, n, 5); }},
        {"GetNEsFromSentence_p",
         Kind::Strings,
         "vecNE.size() != arr_size in GetNEsFromSentence_p()",
         [](Arrays& a, int n) { return GetNEsFromSentence_p(a.texts, n, 0, 6); },
         {"CountWordInSentence", {0, 6}, {}},
         {"_GetNEsFromSentence", {0, 6}, {}},
         [](int n) { return GetNEsFromSentence_p(nullptr, n, 0, 6); }},
        {"GetNEsFromSentence",
         Kind::Strings,
         "vecNE.size() != arr_size in GetNEsFromSentence()",
         [](Arrays& a, int n) { return GetNEsFromSentence(a.texts, n, 7); },
         {"CountWordInSentence", {7}, {}},
         {"_GetNEsFromSentence", {7}, {}},
         [](int n) { return GetNEsFromSentence(nullptr, n, 7); }},
        {"GetWSDsFromSentence_p",
         Kind::Strings,
         "vecWSD.size() != arr_size in GetWSDsFromSentence_p()",
         [](Arrays& a, int n) { return GetWSDsFromSentence_p(a.texts, n, 3, 1); },
         {"CountWordInSentence", {3, 1}, {}},
         {"_GetWSDsFromSentence", {3, 1}, {}},
         [](int n) { return GetWSDsFromSentence_p(nullptr, n, 3, 1); }},
        {"GetWSDsFromSentence",
         Kind::Strings,
         "vecWSD.size() != arr_size in GetWSDsFromSentence()",
         [](Arrays& a, int n) { return GetWSDsFromSentence(a.texts, n, 8); },
         {"CountWordInSentence", {8}, {}},
         {"_GetWSDsFromSentence", {8}, {}},
         [](int n) { return GetWSDsFromSentence(nullptr, n, 8); }},
        {"GetWSDExplainsFromSentence_p",
         Kind::Strings,
         "vecExplain.size() != arr_size in GetWSDExplainsFromSentence_p()",
         [](Arrays& a, int n) { return GetWSDExplainsFromSentence_p(a.texts, n, 2, 2); },
         {"CountWordInSentence", {2, 2}, {}},
         {"_GetWSDExplainsFromSentence", {2, 2}, {}},
         [](int n) { return GetWSDExplainsFromSentence_p(nullptr, n, 2, 2); }},
        {"GetWSDExplainsFromSentence",
         Kind::Strings,
         "vecExplain.size() != arr_size in GetWSDExplainsFromSentence()",
         [](Arrays& a, int n) { return GetWSDExplainsFromSentence(a.texts, n, 9); },
         {"CountWordInSentence", {9}, {}},
         {"_GetWSDExplainsFromSentence", {9}, {}},
         [](int n) { return GetWSDExplainsFromSentence(nullptr, n, 9); }},
        {"GetParsesFromSentence_p",
         Kind::Parses,
         "parent_relate.size() != arr_size in GetParsesFromSentence_p()",
         [](Arrays& a, int n) { return GetParsesFromSentence_p(a.firsts, a.texts, n, 1, 4); },
         {"CountWordInSentence", {1, 4}, {}},
         {"_GetParsesFromSentence", {1, 4}, {}},
         [](int n) { return GetParsesFromSentence_p(nullptr, nullptr, n, 1, 4); }},
        {"GetParsesFromSentence",
         Kind::Parses,
         "parent_relate.size() != arr_size in GetParsesFromSentence()",
         [](Arrays& a, int n) { return GetParsesFromSentence(a.firsts, a.texts, n, 10); },
         {"CountWordInSentence", {10}, {}},
         {"_GetParsesFromSentence", {10}, {}},
         [](int n) {
             // Can stay uninitialised: with n = 2 the null parents array ends the call before any
             // copy, and with n = 0 there is nothing to copy.
             const char* relations[8];
             return GetParsesFromSentence(nullptr, relations, n, 10);  // one array missing is enough
         }},
        {"GetPredArgToWord_p_s",
         Kind::PredArgs,
         "vecType.size() != arr_size in GetPredArgToWord_p_s()",
         [](Arrays& a, int n) { return GetPredArgToWord_p_s(a.texts, a.firsts, a.seconds, n, 1, 2, 3); },
         {"CountPredArgToWord", {1, 2, 3}, {}},
         {"_GetPredArgToWord", {1, 2, 3}, {}},
         [](int n) { return GetPredArgToWord_p_s(nullptr, nullptr, nullptr, n, 1, 2, 3); }},
        {"GetPredArgToWord_p",
         Kind::PredArgs,
         "vecType.size() != arr_size in GetPredArgToWord_p()",
         [](Arrays& a, int n) { return GetPredArgToWord_p(a.texts, a.firsts, a.seconds, n, 4, 5); },
         {"CountPredArgToWord", {4, 5}, {}},
         {"_GetPredArgToWord", {4, 5}, {}},
         [](int n) {
             // Here the last array is the null one, so the check has to go through the whole list
             // of pointers rather than stop at the first.
             const char* types[8];
             int firsts[8];
             return GetPredArgToWord_p(types, firsts, nullptr, n, 4, 5);
         }},
        {"GetPredArgToWord",
         Kind::PredArgs,
         "vecType.size() != arr_size in GetPredArgToWord()",
         [](Arrays& a, int n) { return GetPredArgToWord(a.texts, a.firsts, a.seconds, n, 11); },
         {"CountPredArgToWord", {11}, {}},
         {"_GetPredArgToWord", {11}, {}},
         [](int n) { return GetPredArgToWord(nullptr, nullptr, nullptr, n, 11); }},
    };
    return cases;
}

// Checks that elements [0, n) hold what the double delivered and the rest is untouched.
void expectCopied(const ListCase& c, const Arrays& a, int n) {
    // With n = 3 and Kind::Parses, element 2 must have its text and first set and its second still
    // -77, while element 3 must be unset in all three arrays.
    for (int k = 0; k < Arrays::kCapacity; ++k) {
        SCOPED_TRACE(k);
        bool written = k < n;
        EXPECT_EQ(std::string(a.texts[k]), written ? core_double::text(k) : "sentinel");
        bool firstWritten = written && c.kind != Kind::Strings;
        EXPECT_EQ(a.firsts[k], firstWritten ? core_double::firstOf(k) : Arrays::kSentinel);
        bool secondWritten = written && c.kind == Kind::PredArgs;
        EXPECT_EQ(a.seconds[k], secondWritten ? core_double::secondOf(k) : Arrays::kSentinel);
    }
}

TEST_F(BridgeTest, ListExportsCopyEveryElementWhenTheSizeMatches) {
    for (const auto& c : listCases()) {
        SCOPED_TRACE(c.label);
        core_double::reset();
        script().count = 3;
        Arrays arrays;
        // Success has to be silent, so standard error is captured around the call and compared
        // with the empty string.
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.call(arrays, 3), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        expectCopied(c, arrays, 3);
        // Exactly two core calls in a fixed order: the count has to come first because it gives
        // the length the list arrives with.
        ASSERT_EQ(record().calls.size(), 2u);
        EXPECT_EQ(record().calls[0], c.countCall);
        EXPECT_EQ(record().calls[1], c.listCall);
        // The list arrives sized to the count and empty (null strings, zero pairs).
        EXPECT_EQ(record().listArrivedLength, 3u);
        EXPECT_TRUE(record().listArrivedEmpty);
    }
}

TEST_F(BridgeTest, ListExportsReportASizeMismatchUnderTheirOwnName) {
    // Each row sets the three lengths that can disagree: the count the core reports, the length
    // its list function leaves, and the caller's arr_size.
    struct Mismatch {
        const char* label;
        int count;
        long listLength;  // what the list function leaves (-1: as it arrived)
        int arrSize;
    };
    // The first two rows disagree from the start; the next two agree on the count of 3 but end
    // with 2 or 5 elements, which shows that the final length is what is compared. In the last two
    // the list function is not called: the empty list has length 0, which differs from 2, and from
    // -2 even though count and arr_size are equal.
    const Mismatch mismatches[] = {
        {"arr_size one larger than the count", 3, -1, 4}, {"arr_size one smaller than the count", 3, -1, 2},
        {"list function shortens the list", 3, 2, 3},     {"list function lengthens the list", 3, 5, 3},
        {"count zero, arr_size positive", 0, -1, 2},      {"count negative, arr_size negative", -2, -1, -2},
    };
    for (const auto& c : listCases()) {
        for (const auto& m : mismatches) {
            SCOPED_TRACE(std::string(c.label) + ": " + m.label);
            core_double::reset();
            script().count = m.count;
            script().listLength = m.listLength;
            Arrays arrays;
            testing::internal::CaptureStderr();
            EXPECT_EQ(c.call(arrays, m.arrSize), -1);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.message) + "\n");
            EXPECT_TRUE(arrays.untouched());
        }
    }
}

// The size message and its line end leave in one write(2), so the lines of two threads
// failing at once cannot interleave.
TEST_F(BridgeTest, SizeMessageIsOneWriteOfAWholeLine) {
    for (const auto& c : listCases()) {
        SCOPED_TRACE(c.label);
        core_double::reset();
        script().count = 3;
        Arrays arrays;
        common_test::WriteCapture capture(2);
        ASSERT_TRUE(capture.ok());
        EXPECT_EQ(c.call(arrays, 4), -1);
        EXPECT_EQ(capture.stop(), std::vector<std::string>{std::string(c.message) + "\n"});
    }
}

TEST_F(BridgeTest, ListExportsSkipTheListFunctionWhenTheCountIsNotPositive) {
    for (const auto& c : listCases()) {
        // Zero and -1 take the same path: fill is skipped, the empty list has length 0, and
        // arr_size 0 matches it.
        for (int count : {0, -1}) {
            SCOPED_TRACE(std::string(c.label) + " count " + std::to_string(count));
            core_double::reset();
            script().count = count;
            Arrays arrays;
            EXPECT_EQ(c.call(arrays, 0), 0);  // an empty list matches arr_size 0
            EXPECT_TRUE(arrays.untouched());
            ASSERT_EQ(record().calls.size(), 1u);
            EXPECT_EQ(record().calls[0], c.countCall);
        }
    }
}

TEST_F(BridgeTest, ListExportsRefuseNullArraysWithoutCallingTheCore) {
    for (const auto& c : listCases()) {
        SCOPED_TRACE(c.label);
        core_double::reset();
        // The count matches arr_size 2, so the refusal can be put down to the null array alone.
        script().count = 2;
        EXPECT_EQ(c.callWithNullArrays(2), -1);
        EXPECT_TRUE(record().calls.empty());
        // With nothing to write, null arrays are fine.
        core_double::reset();
        script().count = 0;
        EXPECT_EQ(c.callWithNullArrays(0), 0);
    }
}

TEST_F(BridgeTest, PredicateSpansShorterThanTheTypesAreASizeMismatch) {
    for (const auto& c : listCases()) {
        if (c.kind != Kind::PredArgs) continue;
        SCOPED_TRACE(c.label);
        core_double::reset();
        script().count = 3;
        // Shortens the spans and leaves the types at 3, so the type list matches arr_size and the
        // span test alone must catch it: element 2 would have a type but no span.
        script().spanLength = 2;
        Arrays arrays;
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.call(arrays, 3), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.message) + "\n");
        EXPECT_TRUE(arrays.untouched());

        // A longer span list still fills exactly arr_size elements.
        core_double::reset();
        script().count = 3;
        script().spanLength = 5;
        Arrays longer;
        EXPECT_EQ(c.call(longer, 3), 0);
        expectCopied(c, longer, 3);
    }
}

// ---- entity mentions ----------------------------------------------------------------

TEST_F(BridgeTest, MentionsCopyBothMembersOnSuccess) {
    // Count and arr_size agree at 3, and the list is left at the length it arrived with, so both
    // size checks pass.
    script().count = 3;
    Arrays a;
    EXPECT_EQ(GetMentionOfEntity(a.firsts, a.seconds, 3, 5), 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(a.firsts[k], core_double::firstOf(k));
        EXPECT_EQ(a.seconds[k], core_double::secondOf(k));
    }
    EXPECT_EQ(a.firsts[3], Arrays::kSentinel);
    ASSERT_EQ(record().calls.size(), 2u);
    EXPECT_EQ(record().calls[0], (Call{"CountMentionInEntity", {5}, {}}));
    EXPECT_EQ(record().calls[1], (Call{"GetMentionOfEntity", {5}, {}}));
    EXPECT_EQ(record().listArrivedLength, 3u);
    EXPECT_TRUE(record().listArrivedEmpty);
}

TEST_F(BridgeTest, MentionFailuresLeaveTheArraysAlone) {
    struct Case {
        const char* label;
        int count;
        int arrSize;
        // Returned by the core's list function; a non-zero value makes the export fail without a
        // message.
        int pairResult;
        long listLength;
        const char* message;  // nullptr: silent
        // Tells how far the export got: false when it stopped before making a list.
        bool listCalled;
    };
    // The rows follow the order of the export's checks. Counts of 3 against 2 and 0 against 1 stop
    // at the first comparison; -1 against -1 gets past it but cannot size a list, and no message
    // is due because the numbers agree. With 2 against 2 the list function runs and either returns
    // 1 or leaves 3 elements, which brings the second text.
    const Case cases[] = {
        {"count differs from arr_size", 3, 2, 0, -1, "mentNum != arr_size in GetMentionOfEntity()\n", false},
        {"count zero, arr_size one", 0, 1, 0, -1, "mentNum != arr_size in GetMentionOfEntity()\n", false},
        {"negative count equal to arr_size", -1, -1, 0, -1, nullptr, false},
        {"list function fails", 2, 2, 1, -1, nullptr, true},
        {"list function changes the length", 2, 2, 0, 3, "entity.size() != arr_size in GetMentionOfEntity()\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        core_double::reset();
        script().count = c.count;
        script().pairResult = c.pairResult;
        script().listLength = c.listLength;
        Arrays a;
        testing::internal::CaptureStderr();
        EXPECT_EQ(GetMentionOfEntity(a.firsts, a.seconds, c.arrSize, 4), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message ? c.message : "");
        EXPECT_TRUE(a.untouched());
        EXPECT_EQ(record().calls.size(), c.listCalled ? 2u : 1u);
    }
}

TEST_F(BridgeTest, MentionsWithNothingToCopySucceed) {
    script().count = 0;
    // Null arrays are accepted with arr_size 0. Unlike the other list exports, this one still
    // calls the core's list function for a count of 0, handing it an empty list.
    EXPECT_EQ(GetMentionOfEntity(nullptr, nullptr, 0, 1), 0);
    // Clears the calls made by the successful export above, so the empty record below speaks for
    // the refused one.
    core_double::reset();
    script().count = 2;
    EXPECT_EQ(GetMentionOfEntity(nullptr, nullptr, 2, 1), -1);
    EXPECT_TRUE(record().calls.empty());
}

}  // namespace
