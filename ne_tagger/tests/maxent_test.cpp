// The model reader (both forms, detection, messages, malformed files), the writer, and
// evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>
#include <string>

#include "ne_tagger/maxent/maxent_model.h"
#include "ne_tagger/maxent/maxent_model_file.h"
#include "training/ner/maxent_writer.h"

namespace {

using maxent::MaxentModel;
using maxent::MaxentModelFile;
using maxent::ModelData;

// Builds model files as byte strings, loads them from memory or from temporary files, and checks
// the resulting tables, the failure messages and the probabilities computed from them. ModelData
// is the plain form the tests share: the writer turns it into text or binary bytes, and
// modelData() reads it back out of a loaded model for comparison. tempPath puts the suite and test
// names into each file name so that tests don't overwrite each other's files; it reads the current
// test's info, so it must be called from inside a running test.
std::string tempPath(const std::string& name) {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return testing::TempDir() + "maxent_" + info->test_suite_name() + "_" + info->name() + "_" + name;
}

std::string writeBytes(const std::string& name, const std::string& bytes) {
    std::string path = tempPath(name);
    // Binary mode keeps CR, LF and NUL bytes as given. The temporary stream closes at the end of
    // this statement, so the file is complete before a caller opens it; reusing a name within a
    // test replaces the earlier file.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The message of a failed load, or "" when it loaded; every failure says why.
std::string messageOf(const common::Status& loaded) {
    if (!loaded) {
        // Callers read "" as a successful load, so a failure without a message would pass for
        // success.
        EXPECT_FALSE(loaded.message().empty());
    }
    return loaded.message();
}

// Goes straight to the reader without touching the disk, which suits the thousands of damaged
// inputs below.
std::string loadMessage(const std::string& bytes) { return messageOf(MaxentModelFile().loadFromMemory(bytes)); }
// Takes the whole path through a file and MaxentModel, so it also covers files that can't be
// opened.
std::string loadPathMessage(const std::string& path) { return messageOf(MaxentModel().load(path)); }

const std::string kNoFormat = "Unable to detect model file format";
const std::string kRandomField = "Trying to load a previously saved RandomField modelin MaxentModelFile::load().";

ModelData smallModel() {
    ModelData m;
    m.predicates = {"a", "b", "c"};
    m.outcomes = {"X", "Y", "Z"};
    // Values are numbered across the lists in predicate order: "a" gives X 1.5 and Z -0.25, "b"
    // gives nothing, and "c" gives Y 3.0. The lists together must hold as many ids as there are
    // values.
    m.outcomeIds = {{0, 2}, {}, {1}};
    m.values = {1.5, -0.25, 3.0};
    return m;
}

void expectSameData(const ModelData& a, const ModelData& b) {
    EXPECT_EQ(a.predicates, b.predicates);
    EXPECT_EQ(a.outcomes, b.outcomes);
    EXPECT_EQ(a.outcomeIds, b.outcomeIds);
    // Must stop here on a mismatch, because the loop below indexes both vectors by the length of
    // the first.
    ASSERT_EQ(a.values.size(), b.values.size());
    for (size_t k = 0; k < a.values.size(); ++k)
        EXPECT_EQ(std::memcmp(&a.values[k], &b.values[k], sizeof(double)), 0) << k;
}

ModelData loadData(const std::string& bytes) {
    MaxentModel model;
    EXPECT_TRUE(model.load(writeBytes("model", bytes)).ok());
    return maxent::modelData(model);
}

ModelData randomModel(std::mt19937& rng, size_t predicates, size_t outcomes) {
    ModelData m;
    // Name lengths start at 0, so the empty name can occur, and bytes start at 1, so a name holds
    // no NUL.
    std::uniform_int_distribution<int> len(0, 12), byte(1, 255), count(0, int(outcomes));
    std::normal_distribution<double> weight(0.0, 3.0);
    std::set<std::string> seen;
    while (m.predicates.size() < predicates) {
        std::string name;
        for (int k = len(rng); k > 0; --k) {
            char c = char(byte(rng));
            // A line break would split a name in the text form, which stores one name per line.
            if (c != '\n' && c != '\r') name += c;
        }
        // A repeated name would be merged into its first id on reading and no longer match the
        // model written, so duplicates are drawn again.
        if (seen.insert(name).second) m.predicates.push_back(name);
    }
    for (size_t o = 0; o < outcomes; ++o) m.outcomes.push_back("O" + std::to_string(o));
    for (size_t p = 0; p < predicates; ++p) {
        std::vector<int32_t> ids;
        for (size_t o = 0; o < outcomes; ++o)
            if (rng() % 3 == 0) ids.push_back(int32_t(o));
        // Shuffled so that the ids are not in rising order; a reader or writer that sorted them
        // would then fail the round trip.
        std::shuffle(ids.begin(), ids.end(), rng);
        // One value per id, appended in list order, keeps the running value index aligned with the
        // ids. An empty list adds none.
        for (size_t k = 0; k < ids.size(); ++k) m.values.push_back(weight(rng));
        m.outcomeIds.push_back(ids);
    }
    return m;
}

TEST(ModelFormat, DetectionByTheFirstSixteenBytes) {
    struct Case {
        // A std::string because two rows hold a NUL byte, which needs an explicit length. In those
        // rows the words after the NUL are not found.
        std::string header;
        std::string message;  // "" when it is a readable text/binary maxent header
        // Compared only for headers that are accepted; in rows with a message its value is not
        // looked at.
        bool text;
    };
    // "#txt,randomfield" is exactly 16 bytes (5 + 11), so its kind word just fits into the part
    // that is searched.
    const Case cases[] = {
        {"#txt,maxent\n", "", true},
        {"#bin,maxent", "", false},
        {"txt bin maxent", "", true},  // "txt" is looked for first
        {"maxentbin", "", false},      // words anywhere, in any order
        {"txtmaxent", "", true},       // shorter than 16 bytes
        {std::string("\0txt,maxent", 11), kNoFormat, true},
        {std::string("#txt\0maxent", 11), kNoFormat, true},
        {"#txt,randomfield", kRandomField, true},
        {"#bin randomfield maxent", kRandomField, false},  // randomfield wins over maxent
        {"#maxent", kNoFormat, true},                      // no form word
        {"#randomfield", kNoFormat, true},
        {"#txt", kNoFormat, true},                   // no kind word
        {"#TXT,MAXENT", kNoFormat, true},            // lowercase only
        {"#txt,          maxent", kNoFormat, true},  // kind word beyond byte 16
        {"", kNoFormat, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        std::string message;
        maxent::ModelFormat f{};
        if (common::Status detected = maxent::detectModelFormatFromBytes(c.header, f); !detected) {
            message = detected.message();
        } else if (f.kind == maxent::ModelKind::RandomField) {
            // Detection succeeds for a random-field header and reports the kind; it is the load
            // that refuses it. The message is filled in here so that one table serves both checks.
            message = kRandomField;
        } else {
            EXPECT_EQ(f.form == maxent::ModelForm::Text, c.text);
        }
        EXPECT_EQ(message, c.message);
        // Through the file as well (a random-field header fails the load with its message).
        if (!c.message.empty()) {
            // Only refused headers go through a file: the accepted rows are bare headers, and
            // their load would fail later for lack of a predicate count.
            EXPECT_EQ(loadPathMessage(writeBytes("h", c.header)), c.message);
        }
    }
}

TEST(ModelFormat, MessagesOfTheReader) {
    EXPECT_EQ(loadPathMessage(tempPath("missing")), "Unable to open model file to read");
    // Nothing is ever loaded into this object, so each of the three accessors must throw.
    MaxentModelFile file;
    for (auto call : {0, 1, 2}) {
        try {
            if (call == 0) file.predicateTable();
            if (call == 1) file.outcomeTable();
            if (call == 2) {
                std::shared_ptr<const maxent::ParamLists> lists;
                std::shared_ptr<const double[]> values;
                int32_t count;
                file.parameters(lists, count, values);
            }
            // Reached only when the accessor returned normally.
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& e) {  // a mistake of the calling code, not a failed load
            EXPECT_STREQ(e.what(), "No model loaded");
        }
    }
}

TEST(TextForm, SectionsAndTheirEdgeCases) {
    // Repeated names shrink the tables: four predicate lines give three ids and three outcome
    // lines give two. Exactly three parameter lines follow, one for each distinct predicate rather
    // than one for each name line. They hold 3 + 2 + 0 = 5 pairs, matching the five values.
    const std::string text =
        "#txt,maxent\n"
        "\n"
        "# a comment\n"
        "#\n"
        "4\n"
        "p one\n"  // a name keeps its spaces
        "#q\n"     // after the count a "#" line is a name
        "p one\n"  // a repeated name keeps its first id
        "\n"       // the empty name
        "3\n"
        "B-Ns\n"
        "O\n"
        "B-Ns\n"
        "3 0 1 0\n"           // the count is skipped, not checked
        " \t1\t 1   0  \t\n"  // separators anywhere change nothing
        "0\n"                 // an empty list
        "5\n"
        "0.5\n"
        "\n"         // an empty value line is 0.0
        "-1e1xyz\n"  // the rest of a value line is ignored
        "2\n"
        "3\n"
        "\n"
        "ignored after the fifth value\n";
    MaxentModel model;
    ASSERT_TRUE(model.load(writeBytes("m", text)).ok());
    const auto& predicates = *model.predicateTable();
    ASSERT_EQ(predicates.size(), 3u);
    EXPECT_EQ(predicates.nameOf(0), "p one");
    EXPECT_EQ(predicates.nameOf(1), "#q");
    EXPECT_EQ(predicates.nameOf(2), "");
    EXPECT_EQ(predicates.find("p one"), 0);
    // Part of a stored name is not a match.
    EXPECT_EQ(predicates.find("p on"), maxent::NameTable::kAbsent);
    const auto& outcomes = *model.outcomeTable();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes.find("B-Ns"), 0);
    EXPECT_EQ(outcomes.find("O"), 1);

    // Parameter indexes run on across predicates.
    ModelData data = maxent::modelData(model);
    EXPECT_EQ(data.outcomeIds, (std::vector<std::vector<int32_t>>{{0, 1, 0}, {1, 0}, {}}));
    EXPECT_EQ(data.values, (std::vector<double>{0.5, 0.0, -10.0, 2.0, 3.0}));
    const auto& lists = *model.parameterLists();
    // The first predicate's three pairs take indexes 0 to 2, so the second starts at 3. A repeated
    // outcome id still uses an index of its own.
    EXPECT_EQ(lists[1].begin()->index, 3);
    EXPECT_EQ(model.parameterCount(), 5);

    // CR LF line ends read exactly like LF.
    std::string crlf;
    // Puts a CR before every LF, including those of names and empty lines, so a CR left on a name
    // or value would show up in the comparison.
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    expectSameData(loadData(crlf), data);
}

TEST(Forms, TextAndBinaryGiveIdenticalTables) {
    std::mt19937 rng(7);
    for (int round = 0; round < 5; ++round) {
        // Sizes grow from 50 predicates with 1 outcome to 170 with 17.
        ModelData m = randomModel(rng, 50 + round * 30, 1 + round * 4);
        // The comparison is bit for bit, so the text form must write enough digits to restore each
        // double exactly.
        expectSameData(loadData(maxent::textModelBytes(m)), m);
        expectSameData(loadData(maxent::binaryModelBytes(m)), m);
    }
}

// Little builder for hand-made binary files.
struct Bin {
    // The header is 11 characters padded with NULs to 16 bytes; the explicit length keeps the
    // padding. Each method appends one field and returns the builder, so a file reads as one chain
    // of calls.
    std::string bytes = std::string("#bin,maxent\0\0\0\0\0", 16);
    Bin& u32(uint32_t v) {
        // Lowest byte first, whatever the machine's own order: 5000 (0x1388) becomes 88 13 00 00.
        for (int k = 0; k < 4; ++k) bytes += char((v >> (8 * k)) & 0xFF);
        return *this;
    }
    Bin& name(const std::string& n) {
        // A length followed by the raw bytes, with no terminator. Tests that need a wrong length
        // write it with u32 and add the bytes themselves.
        u32(uint32_t(n.size()));
        bytes += n;
        return *this;
    }
    Bin& value(double v) {
        char b[8];
        std::memcpy(b, &v, 8);
        bytes.append(b, 8);
        return *this;
    }
};

TEST(BinaryForm, RepeatedNamesAndContinuingIndexes) {
    // Predicates a, b, a (two distinct, so two parameter records); outcomes X, Y, X.
    Bin bin;
    bin.u32(3).name("a").name("b").name("a").u32(3).name("X").name("Y").name("X");
    // Each record is a pair count followed by that many outcome ids: two pairs (1, 0) for "a",
    // then one pair (0) for "b". The repeated "a" gets no record.
    bin.u32(2).u32(1).u32(0).u32(1).u32(0);
    // The count of 3 ends the reading, so 99.0 and the byte added after it do not reach the
    // tables.
    bin.u32(3).value(0.5).value(-1.0).value(2.0).value(99.0);  // one byte of trailing junk is fine too
    bin.bytes += 'j';
    ModelData data = loadData(bin.bytes);
    EXPECT_EQ(data.predicates, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(data.outcomes, (std::vector<std::string>{"X", "Y"}));
    EXPECT_EQ(data.outcomeIds, (std::vector<std::vector<int32_t>>{{1, 0}, {0}}));
    EXPECT_EQ(data.values, (std::vector<double>{0.5, -1.0, 2.0}));
}

TEST(Writer, RefusesWhatItCannotWriteFaithfully) {
    // Takes the model by value, so the caller's copy stays as it was. Only std::runtime_error
    // counts as a refusal; another exception type would fail the test.
    auto refuses = [](ModelData m, bool text) {
        try {
            text ? maxent::textModelBytes(m) : maxent::binaryModelBytes(m);
            return false;
        } catch (const std::runtime_error&) {
            return true;
        }
    };
    ModelData ok = smallModel();
    EXPECT_FALSE(refuses(ok, true));
    ModelData m = ok;
    // Makes two predicates share the name "a", which a reader would merge into one.
    m.predicates[1] = "a";
    EXPECT_TRUE(refuses(m, false));
    m = ok;
    // The three outcomes have ids 0 to 2, so 3 is the first one out of range.
    m.outcomeIds[0][0] = 3;
    EXPECT_TRUE(refuses(m, true));
    m = ok;
    // Leaves three pairs with only two values.
    m.values.pop_back();
    EXPECT_TRUE(refuses(m, false));
    m = ok;
    // A line break can't be kept in a form with one name per line, but the binary form stores a
    // length and holds it without trouble.
    m.predicates[0] = "x\ny";
    EXPECT_TRUE(refuses(m, true));
    EXPECT_FALSE(refuses(m, false));
    m = ok;
    m.values[0] = NAN;
    EXPECT_TRUE(refuses(m, false));
    EXPECT_THROW(maxent::writeTextModel("/nonexistent/dir/model", ok), std::runtime_error);
}

// Malformed files: each is refused with a message naming the fault, or loads; never a
// crash, an endless loop or a huge allocation (this runs under the sanitizers too).
TEST(Malformed, RefusedWithAClearMessage) {
    const std::string M = "Malformed model file: ";
    struct Case {
        // Names the row in the trace when a check fails.
        const char* what;
        std::string bytes;
        std::string message;  // "" when the file loads
    };
    // The sections follow a fixed order: predicate names, outcome names, parameter lists,
    // parameter count, values. A well-formed binary row reads
    // u32(1).name("a").u32(1).name("X").u32(1).u32(0).u32(1).value(1): one predicate, one outcome,
    // one pair with outcome id 0, one value. The other rows vary one part of such a file. A huge
    // count is expected to fail because the data runs out, while a parameter count of 0xFFFFFFFF,
    // which doesn't fit an int, has its own message.
    const Case cases[] = {
        {"text without a count", "#txt,maxent\n\n# only comments\n", M + "it ends before the predicate count"},
        {"text negative predicate count", "#txt,maxent\n-1\n", M + "a count is negative"},
        {"text huge predicate count", "#txt,maxent\n2000000000\na\n", M + "it ends inside the predicate names"},
        {"text ends in predicates", "#txt,maxent\n3\na\nb\n", M + "it ends inside the predicate names"},
        {"text ends before outcomes", "#txt,maxent\n1\na\n", M + "it ends inside the outcome names"},
        {"text negative outcome count", "#txt,maxent\n1\na\n-5\n", M + "a count is negative"},
        {"text ends in parameter lines", "#txt,maxent\n2\na\nb\n1\nX\n1 0\n", M + "it ends inside the parameter lists"},
        {"text outcome id too large", "#txt,maxent\n1\na\n1\nX\n1 1\n1\n0.5\n",
         M + "an outcome id lies outside the outcome table"},
        {"text negative outcome id", "#txt,maxent\n1\na\n1\nX\n1 -1\n1\n0.5\n",
         M + "an outcome id lies outside the outcome table"},
        {"text no parameter count", "#txt,maxent\n1\na\n1\nX\n1 0\n", M + "it ends before the parameter count"},
        {"text negative parameter count", "#txt,maxent\n1\na\n1\nX\n0\n-3\n", M + "a count is negative"},
        {"text more pairs than values", "#txt,maxent\n1\na\n1\nX\n2 0 0\n1\n0.5\n",
         M + "it holds more parameter pairs than parameter values"},
        {"text too few values", "#txt,maxent\n1\na\n1\nX\n1 0\n3\n0.5\n1\n",
         M + "it holds fewer parameter values than its parameter count"},
        {"text huge value count", "#txt,maxent\n1\na\n1\nX\n1 0\n2147483647\n0.5\n",
         M + "it holds fewer parameter values than its parameter count"},
        {"text infinite value", "#txt,maxent\n1\na\n1\nX\n1 0\n1\n1e999\n",
         M + "a parameter value is not a finite number"},
        {"text fewer pairs than values loads", "#txt,maxent\n1\na\n1\nX\n0\n2\n0.5\n1\n", ""},
        {"text last line without line feed", "#txt,maxent\n1\na\n1\nX\n1 0\n1\n0.5", ""},
        {"text no predicates", "#txt,maxent\n0\n0\n0\n", ""},
        {"binary shorter than its header", "#bin,maxent", M + "it ends before the predicate count"},
        {"binary no predicate count", Bin().bytes, M + "it ends inside the predicate names"},
        {"binary huge predicate count", Bin().u32(0xFFFFFFFFu).u32(1).bytes, M + "it ends inside the predicate names"},
        {"binary name length past the end", Bin().u32(1).u32(100).bytes + "abc",
         M + "it ends inside the predicate names"},
        {"binary name too long", Bin().u32(1).u32(5000).bytes + std::string(5000, 'x'),
         M + "a name is longer than 4096 bytes"},
        {"binary name of 4096 bytes loads",
         Bin().u32(1).name(std::string(4096, 'x')).u32(1).name("X").u32(0).u32(0).bytes, ""},
        {"binary huge outcome count", Bin().u32(0).u32(0x80000000u).bytes, M + "it ends inside the outcome names"},
        {"binary huge pair count", Bin().u32(1).name("a").u32(1).name("X").u32(0xFFFFFFFFu).u32(0).bytes,
         M + "it ends inside the parameter lists"},
        {"binary outcome id out of range", Bin().u32(1).name("a").u32(1).name("X").u32(1).u32(1).u32(1).value(1).bytes,
         M + "an outcome id lies outside the outcome table"},
        {"binary id with the sign bit",
         Bin().u32(1).name("a").u32(1).name("X").u32(1).u32(0xFFFFFFFFu).u32(1).value(1).bytes,
         M + "an outcome id lies outside the outcome table"},
        {"binary no parameter count", Bin().u32(1).name("a").u32(1).name("X").u32(1).u32(0).bytes,
         M + "it ends before the parameter count"},
        {"binary huge parameter count",
         Bin().u32(1).name("a").u32(1).name("X").u32(1).u32(0).u32(0x7FFFFFFFu).value(1).bytes,
         M + "it holds fewer parameter values than its parameter count"},
        {"binary count over int range",
         Bin().u32(1).name("a").u32(1).name("X").u32(1).u32(0).u32(0xFFFFFFFFu).value(1).bytes,
         M + "a table is too large"},
        {"binary more pairs than values",
         Bin().u32(1).name("a").u32(1).name("X").u32(2).u32(0).u32(0).u32(1).value(1).bytes,
         M + "it holds more parameter pairs than parameter values"},
        {"binary value not a number", Bin().u32(1).name("a").u32(1).name("X").u32(1).u32(0).u32(1).value(NAN).bytes,
         M + "a parameter value is not a finite number"},
        {"binary empty model", Bin().u32(0).u32(0).u32(0).bytes, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loadMessage(c.bytes), c.message);
    }
}

// Every truncation and many random corruptions of well-formed files of both forms either
// load or fail with a message.
TEST(Malformed, TruncatedAndCorruptedFilesFailCleanly) {
    std::mt19937 rng(11);
    ModelData m = randomModel(rng, 12, 4);
    for (bool binary : {false, true}) {
        const std::string good = binary ? maxent::binaryModelBytes(m) : maxent::textModelBytes(m);
        // Runs from the empty file to one byte short of the whole, so the intact file is never
        // among the cases.
        for (size_t cut = 0; cut < good.size(); ++cut) {
            std::string message = loadMessage(good.substr(0, cut));
            // Every byte of a binary file is needed (a text file may lose its last digits).
            if (binary) {
                // The parameter count comes before the values, so even one missing byte at the end
                // leaves the last value incomplete.
                EXPECT_FALSE(message.empty()) << cut;
            }
        }
        for (int round = 0; round < 2000; ++round) {
            std::string bad = good;
            // Overwrites one to four bytes from offset 16 on. The binary header stays intact, so
            // the damage reaches the parsing of the tables instead of stopping at format
            // detection.
            for (int k = 1 + int(rng() % 4); k > 0; --k) bad[16 + rng() % (bad.size() - 16)] = char(rng());
            // The result is dropped because the file may load or fail; loadMessage itself checks
            // that a failure carries a message.
            loadMessage(bad);
        }
    }
}

// ---- evaluation ----

MaxentModel modelFrom(const ModelData& m, const std::string& name = "eval") {
    MaxentModel model;
    EXPECT_TRUE(model.load(writeBytes(name, maxent::binaryModelBytes(m))).ok());
    return model;
}

TEST(Evaluate, ProbabilitiesFromTheWeights) {
    // a: X 1.5, Z -0.25; c: Y 3.0.
    MaxentModel model = modelFrom(smallModel());
    // Starts with five entries, more than the three outcomes, so appending or overwriting in place
    // would leave a wrong size.
    MaxentModel::Result result = {{"stale", 9.0}, {"x", 1}, {"y", 2}, {"z", 3}, {"w", 4}};
    model.evaluate({"a", "unknown", "c"}, result, false);
    const double sx = 1.5, sy = 3.0, sz = -0.25;
    // The weights add up per outcome and "unknown" adds nothing, so the sum is about 4.48 + 20.09
    // + 0.78 = 25.35. That gives X 0.177, Y 0.792 and Z 0.031.
    const double z = std::exp(sx) + std::exp(sy) + std::exp(sz);
    ASSERT_EQ(result.size(), 3u);  // earlier content replaced
    EXPECT_EQ(result[0].first, "X");
    EXPECT_EQ(result[1].first, "Y");
    EXPECT_EQ(result[2].first, "Z");
    EXPECT_NEAR(result[0].second, std::exp(sx) / z, 1e-15);
    EXPECT_NEAR(result[1].second, std::exp(sy) / z, 1e-15);
    EXPECT_NEAR(result[2].second, std::exp(sz) / z, 1e-15);
    EXPECT_NEAR(result[0].second + result[1].second + result[2].second, 1.0, 1e-15);

    // With true as the last argument the result is ordered by falling probability; with false it
    // stays in outcome id order.
    model.evaluate({"a", "unknown", "c"}, result, true);
    EXPECT_EQ(result[0].first, "Y");
    EXPECT_EQ(result[1].first, "X");
    EXPECT_EQ(result[2].first, "Z");

    // A predicate given twice counts twice; a weight of 0.0 contributes nothing.
    model.evaluate({"c", "c"}, result, false);
    // Y sums to 3.0 + 3.0 = 6.0, while X and Z stay at 0 and add e^0 = 1 each, which is the 2.0.
    const double z2 = 2.0 + std::exp(6.0);
    EXPECT_NEAR(result[1].second, std::exp(6.0) / z2, 1e-15);
    MaxentModel::Result weighted;
    // A weight of 2.0 on "c" also gives Y 6.0, so the results must equal those of naming it twice.
    model.evaluateWeighted({{"c", 2.0f}, {"a", 0.0f}}, weighted, false);
    for (size_t o = 0; o < 3; ++o) EXPECT_DOUBLE_EQ(weighted[o].second, result[o].second);
}

TEST(Evaluate, UniformAndTiesKeepOutcomeOrder) {
    MaxentModel model = modelFrom(smallModel());
    MaxentModel::Result result;
    // Both contexts leave every sum at 0: one is empty, the other holds an unknown name and "b",
    // which has no parameters.
    for (const MaxentModel::Context& context : {MaxentModel::Context{}, MaxentModel::Context{"nothing", "b"}}) {
        model.evaluate(context, result, true);
        ASSERT_EQ(result.size(), 3u);
        EXPECT_EQ(result[0].first, "X");
        EXPECT_EQ(result[1].first, "Y");
        EXPECT_EQ(result[2].first, "Z");
        for (const auto& r : result) EXPECT_DOUBLE_EQ(r.second, 1.0 / 3);
    }
    // Y and Z tie above X: they stay in id order.
    ModelData m = smallModel();
    m.outcomeIds = {{1, 2}, {}, {}};
    m.values = {0.7, 0.7};
    MaxentModel tied = modelFrom(m, "tied");
    tied.evaluate({"a"}, result, true);
    EXPECT_EQ(result[0].first, "Y");
    EXPECT_EQ(result[1].first, "Z");
    EXPECT_EQ(result[2].first, "X");
}

TEST(Evaluate, ManyOutcomesSortStablyToo) {
    ModelData m;
    m.predicates = {"p"};
    // Forty outcomes, because common std::sort implementations handle short ranges by insertion
    // sort, which keeps ties in order and would hide an unstable sort.
    for (int o = 0; o < 40; ++o) m.outcomes.push_back("o" + std::to_string(o));
    // Paired with the values below: o5 1.0, o17 2.0, o33 1.0, o2 2.0. Ties follow the outcome id
    // and not the list order, so o2 comes before o17 although it is listed last; the outcomes at 0
    // follow from o0.
    m.outcomeIds = {{5, 17, 33, 2}};
    m.values = {1.0, 2.0, 1.0, 2.0};
    MaxentModel model = modelFrom(m);
    MaxentModel::Result result;
    model.evaluate({"p"}, result, true);
    ASSERT_EQ(result.size(), 40u);
    std::vector<std::string> top;
    for (int k = 0; k < 6; ++k) top.push_back(result[size_t(k)].first);
    EXPECT_EQ(top, (std::vector<std::string>{"o2", "o17", "o5", "o33", "o0", "o1"}));
}

TEST(Evaluate, LargeWeightsGiveProbabilitiesNotNaN) {
    ModelData m = smallModel();
    // X sums to 800 and Y to 2000 with "c" given twice. exp() overflows a double from about 710,
    // so dividing plain exponentials would give infinity over infinity, which is NaN.
    m.values = {800.0, -900.0, 1000.0};
    MaxentModel model = modelFrom(m);
    MaxentModel::Result result;
    model.evaluate({"a", "c", "c"}, result, false);
    for (const auto& r : result) EXPECT_TRUE(std::isfinite(r.second)) << r.first;
    EXPECT_DOUBLE_EQ(result[1].second, 1.0);
    m.values = {1e308, 0.0, 1e308};  // sums overflow to infinity: those outcomes share
    MaxentModel huge = modelFrom(m, "huge");
    // Naming each predicate twice doubles 1e308 past the largest double, so X and Y both reach
    // infinity and get half each, while Z at 0.0 gets nothing.
    huge.evaluate({"a", "a", "c", "c"}, result, false);
    EXPECT_DOUBLE_EQ(result[0].second, 0.5);
    EXPECT_DOUBLE_EQ(result[1].second, 0.5);
    EXPECT_DOUBLE_EQ(result[2].second, 0.0);
}

TEST(Evaluate, NoOutcomesAndNoModel) {
    ModelData m;
    m.predicates = {"p"};
    m.outcomeIds = {{}};
    MaxentModel model = modelFrom(m);
    MaxentModel::Result result = {{"x", 1.0}};
    model.evaluate({"p"}, result, true);
    EXPECT_TRUE(result.empty());
    // A model that was never loaded gives an empty result and clears the old entry, where the
    // accessors of an unloaded MaxentModelFile throw.
    MaxentModel empty;
    EXPECT_TRUE(empty.empty());
    result = {{"x", 1.0}};
    empty.evaluate({"p"}, result, true);
    EXPECT_TRUE(result.empty());
}

TEST(Evaluate, FailedLoadKeepsTheEarlierModel) {
    MaxentModel model = modelFrom(smallModel());
    MaxentModel::Result before, after;
    model.evaluate({"a", "c"}, before, true);
    // The three fail at different stages: a refused kind, an undetectable format, and an outcome
    // id of 5 in a table with one outcome, found only after the names were read.
    for (const std::string& bad : {std::string("#txt,randomfield\n"), std::string("no header"),
                                   std::string("#txt,maxent\n1\na\n1\nX\n1 5\n1\n1\n")}) {
        EXPECT_FALSE(model.load(writeBytes("bad", bad)).ok());
        EXPECT_FALSE(model.load(tempPath("missing")).ok());
        model.evaluate({"a", "c"}, after, true);
        // Exact equality of names and probabilities, since the same tables must still be in use.
        EXPECT_EQ(after, before);
    }
    // A later good load replaces the tables as a whole.
    ModelData other = smallModel();
    // Only the outcome names differ from the earlier model. Q takes Y's place with weight 3.0 and
    // so comes first, which shows that the new outcome table is in use.
    other.outcomes = {"P", "Q", "R"};
    ASSERT_TRUE(model.load(writeBytes("other", maxent::textModelBytes(other))).ok());
    model.evaluate({"a", "c"}, after, true);
    EXPECT_EQ(after[0].first, "Q");
}

}  // namespace
