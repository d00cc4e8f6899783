// Loading Source.dat: record numbering, text fields, first-loaded-wins merging, and the
// rejection of damaged files without touching what was loaded before.
#include <gtest/gtest.h>

#include "doc_classifier/classifier_source.h"
#include "test_support.h"

namespace doc_classifier {
namespace {

using testing::encode;
using testing::TempDir;
using testing::writeFile;

// Checks what loadSourceFile puts into a ClassifierSource by encoding a SourceFileData, writing
// the bytes as Source.dat in a temporary directory and loading that directory. The sample data is
// shared by most tests; it repeats "X" on purpose and has a fixed size, from which the damage
// cases compute their byte offsets, so changing its record counts means changing those offsets
// too. Tests of a refused load first load a good file, copy the source and compare against the
// copy afterwards.
SourceFileData sampleData() {
    SourceFileData data;
    data.vocabulary = {"X", "Y", "X"};
    data.mergeTable = {{"X", ""}, {"Y", "X"}};
    data.weightTable = {{"X", 2.0}, {"Y", 0.5}};
    data.labels = {"NULL", "1 sport", "econ"};
    data.averageLength = 7.5;
    return data;
}

TEST(ClassifierSource, LoadsTablesInFileOrderAndSetsPaths) {
    TempDir dir;
    writeFile(dir.file("Source.dat"), encode(sampleData()));
    ClassifierSource source;
    ASSERT_TRUE(loadSourceFile(source, dir.path()));
    // A duplicate keeps the first number; its own position (3) stays unused.
    EXPECT_EQ(source.vocabulary, (Vocabulary{{"X", 1}, {"Y", 2}}));
    EXPECT_EQ(source.mergeTable, (MergeTable{{"X", ""}, {"Y", "X"}}));
    EXPECT_EQ(source.weightTable, (WeightTable{{"X", 2.0}, {"Y", 0.5}}));
    EXPECT_EQ(source.labelTable, (LabelTable{{0, "NULL"}, {1, "1 sport"}, {2, "econ"}}));
    EXPECT_EQ(source.averageLength, 7.5);
    EXPECT_EQ(source.modelPath, dir.path() + "SVMModel");
    EXPECT_EQ(source.testFilePath, dir.path() + "SVMTestFile.dat");
    EXPECT_EQ(source.resultFilePath, dir.path() + "resultFile.dat");
}

// Full-width texts leave no room for a NUL: 30 bytes in a vocabulary record, 30 and 10 in a merge
// record, 32 in a weight record and 10 in a label. The loader has to stop at the field width
// there, or the text would run on into the next field.
TEST(ClassifierSource, TextFieldsEndAtNulOrAtFieldEnd) {
    SourceFileData data;
    const std::string full30(30, 'a'), full32(32, 'b'), full10(10, 'c');
    data.vocabulary = {full30};
    data.mergeTable = {{full30, full10}};
    data.weightTable = {{full32, 1.0}};
    data.labels = {full10};
    std::string bytes = encode(data);
    // Garbage after a NUL is padding.
    data = SourceFileData{};
    data.vocabulary = {"ab"};
    data.labels = {"L"};
    std::string padded = encode(data);
    // The count takes bytes 0 to 3, "ab" bytes 4 and 5, and the NUL byte 6, so byte 9 is padding.
    padded[4 + 5] = 'Z';  // inside the vocabulary record, after "ab\0"
    TempDir a, b;
    writeFile(a.file("Source.dat"), bytes);
    writeFile(b.file("Source.dat"), padded);
    ClassifierSource source;
    ASSERT_TRUE(loadSourceFile(source, a.path()));
    EXPECT_EQ(source.vocabulary.count(full30), 1u);
    EXPECT_EQ(source.mergeTable.at(full30), full10);
    EXPECT_EQ(source.weightTable.count(full32), 1u);
    EXPECT_EQ(source.labelTable.at(0), full10);
    ClassifierSource second;
    ASSERT_TRUE(loadSourceFile(second, b.path()));
    EXPECT_EQ(second.vocabulary, (Vocabulary{{"ab", 1}}));
}

// Such a file is just four 4-byte counts and the 8-byte average, 24 bytes in all, and counts as a
// valid load.
TEST(ClassifierSource, ZeroCountsGiveEmptyTables) {
    TempDir dir;
    SourceFileData data;
    data.averageLength = 3;
    writeFile(dir.file("Source.dat"), encode(data));
    ClassifierSource source;
    ASSERT_TRUE(loadSourceFile(source, dir.path()));
    EXPECT_TRUE(source.vocabulary.empty() && source.mergeTable.empty() && source.weightTable.empty() &&
                source.labelTable.empty());
    EXPECT_EQ(source.averageLength, 3);
}

TEST(ClassifierSource, SecondLoadMergesFirstLoadedKeysWinAndMovesPaths) {
    TempDir first, second;
    writeFile(first.file("Source.dat"), encode(sampleData()));
    SourceFileData other;
    other.vocabulary = {"Z", "X"};
    other.mergeTable = {{"X", "Z"}};
    other.weightTable = {{"X", 9.0}, {"Z", 1.0}};
    other.labels = {"other0", "other1", "other2", "other3"};
    other.averageLength = 2;
    writeFile(second.file("Source.dat"), encode(other));

    ClassifierSource source;
    ASSERT_TRUE(loadSourceFile(source, first.path()));
    ASSERT_TRUE(loadSourceFile(source, second.path()));
    // Numbers come from the position within each file and do not continue across loads. "Z" is
    // first in the second file and gets 1, although "X" already has 1; "X" keeps 1 rather than
    // taking its new position 2.
    EXPECT_EQ(source.vocabulary, (Vocabulary{{"X", 1}, {"Y", 2}, {"Z", 1}}));
    EXPECT_EQ(source.mergeTable.at("X"), "");
    EXPECT_EQ(source.weightTable.at("X"), 2.0);
    EXPECT_EQ(source.labelTable.at(0), "NULL");
    // Labels 0 to 2 are already taken by the first file, so only number 3 is added from the
    // second.
    EXPECT_EQ(source.labelTable.at(3), "other3");
    // Unlike the tables, the average and the paths follow the latest load.
    EXPECT_EQ(source.averageLength, 2);
    EXPECT_EQ(source.modelPath, second.path() + "SVMModel");

    // Loading the same directory again changes no table.
    ClassifierSource twice;
    ASSERT_TRUE(loadSourceFile(twice, first.path()));
    ClassifierSource once = twice;
    ASSERT_TRUE(loadSourceFile(twice, first.path()));
    EXPECT_EQ(twice.vocabulary, once.vocabulary);
    EXPECT_EQ(twice.labelTable, once.labelTable);
}

TEST(ClassifierSource, ReleaseEmptiesTablesButKeepsPathsAndAverage) {
    TempDir dir;
    writeFile(dir.file("Source.dat"), encode(sampleData()));
    ClassifierSource source;
    ASSERT_TRUE(loadSourceFile(source, dir.path()));
    releaseSourceTables(source);
    // All four tables must go: loading keeps the keys it finds, so an entry left behind would win
    // over the next file's.
    EXPECT_TRUE(source.vocabulary.empty() && source.mergeTable.empty() && source.weightTable.empty() &&
                source.labelTable.empty());
    EXPECT_EQ(source.modelPath, dir.path() + "SVMModel");
    EXPECT_EQ(source.averageLength, 7.5);
}

TEST(ClassifierSource, MissingFileSaysOpenFileFailAndChangesNothing) {
    TempDir dir;
    writeFile(dir.file("Source.dat"), encode(sampleData()));
    ClassifierSource source;
    ASSERT_TRUE(loadSourceFile(source, dir.path()));
    const ClassifierSource before = source;
    // Without the trailing separator the name runs into the directory's own name.
    std::string noSeparator = dir.path();
    // For a directory "d/" the loader now tries "dSource.dat" beside it instead of "d/Source.dat"
    // inside it.
    noSeparator.pop_back();
    for (const std::string& bad : {noSeparator, dir.path() + "missing/"}) {
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(loadSourceFile(source, bad));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "open file fail.\n");
        EXPECT_EQ(source.vocabulary, before.vocabulary);
        EXPECT_EQ(source.modelPath, before.modelPath);
    }
}

// Damaged files: every one must be refused as a whole, with the earlier tables, paths and
// average untouched, and never read past the end of the file.
TEST(ClassifierSource, DamagedFilesAreRefusedAndLeaveEarlierStateIntact) {
    const std::string good = encode(sampleData());
    // Returns a copy of the good bytes with one count replaced, lowest byte first: the value 4
    // becomes 04 00 00 00.
    auto withInt = [&](size_t offset, uint32_t value) {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i) bytes[offset + size_t(i)] = char((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    // Byte 94, the merge count: the vocabulary section is a 4-byte count and three 30-byte
    // records.
    const size_t section2 = 4 + 3 * 30;
    // Byte 262, the label count: the merge and weight sections each take a 4-byte count and two
    // 40-byte records, so 94 + 84 + 84.
    const size_t section4 = section2 + 4 + 2 * 40 + 4 + 2 * 40;
    // The good file is 304 bytes long. The cut record keeps 12 of its 30 bytes, and the cut
    // average 5 of its 8. The huge count times 30 would overflow a 32-bit size. With a label count
    // of 4, the fourth label would swallow the average's 8 bytes and still lack 2, so the file
    // ends inside a record.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"count cut short", good.substr(0, 2)},
        {"record cut short", good.substr(0, 4 + 30 + 12)},
        {"second count missing", good.substr(0, section2)},
        {"average missing", good.substr(0, good.size() - 8)},
        {"average cut short", good.substr(0, good.size() - 3)},
        {"negative first count", withInt(0, uint32_t(-1))},
        {"negative merge count", withInt(section2, 0x80000000u)},
        {"huge first count", withInt(0, 0x7FFFFFFFu)},
        {"label count one more than present", withInt(section4, 4)},
    };
    TempDir firstDir;
    writeFile(firstDir.file("Source.dat"),
              encode(SourceFileData{{"first"}, {{"first", ""}}, {{"first", 1}}, {"A"}, 4}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh source for each case, so that one case's outcome cannot hide or cause another's.
        ClassifierSource source;
        ASSERT_TRUE(loadSourceFile(source, firstDir.path()));
        const ClassifierSource before = source;
        TempDir dir;
        writeFile(dir.file("Source.dat"), c.bytes);
        ::testing::internal::CaptureStdout();
        // The file opens here, so the message differs from the one for a missing file.
        EXPECT_FALSE(loadSourceFile(source, dir.path()));
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Source.dat damaged"), std::string::npos) << out;
        EXPECT_EQ(source.vocabulary, before.vocabulary);
        EXPECT_EQ(source.mergeTable, before.mergeTable);
        EXPECT_EQ(source.weightTable, before.weightTable);
        EXPECT_EQ(source.labelTable, before.labelTable);
        EXPECT_EQ(source.modelPath, before.modelPath);
        EXPECT_EQ(source.testFilePath, before.testFilePath);
        EXPECT_EQ(source.averageLength, before.averageLength);
    }
}

// Only missing bytes count as damage; the loader stops after the average and does not require the
// file to end there.
TEST(ClassifierSource, TrailingBytesAfterTheAverageAreIgnored) {
    TempDir dir;
    writeFile(dir.file("Source.dat"), encode(sampleData()) + "trailing");
    ClassifierSource source;
    EXPECT_TRUE(loadSourceFile(source, dir.path()));
    EXPECT_EQ(source.averageLength, 7.5);
}

TEST(ClassifierSource, EncoderRefusesTextsLongerThanTheirField) {
    SourceFileData data;
    // One byte more than the 10-byte label field; a text of exactly 10 still fits, as the
    // field-end test shows.
    data.labels = {std::string(11, 'x')};
    std::string bytes;
    const common::Status encoded = encodeSourceFile(data, bytes);
    EXPECT_FALSE(encoded.ok());
    // The message has to name the kind of record, so the caller can tell which text was too long.
    EXPECT_NE(encoded.message().find("label"), std::string::npos);
}

}  // namespace
}  // namespace doc_classifier
