// The hand-off files: rewriting in place leaves exactly the new bytes whatever was there
// before (the cut is skipped when the old content was not longer), reading returns every
// byte, and the prediction step empties a result file that is also its kept model's file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "doc_classifier/hand_off_file.h"
#include "doc_classifier/predictor.h"
#include "test_support.h"

namespace doc_classifier {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

TEST(HandOffFile, ReplaceLeavesExactlyTheNewContent) {
    TempDir dir;
    const std::string contents[] = {"", "0 3:0.5 \n", "labels 1 2\n1 0.4 0.6 \n", std::string(20000, 'z')};
    // Each earlier content (or none) against each sequence of one or two replacements on
    // one open file: shorter, equal, longer and empty, in both orders.
    int file = 0;
    for (int earlier = -1; earlier < 4; ++earlier)
        for (int first = 0; first < 4; ++first)
            for (int second = -1; second < 4; ++second) {
                const std::string path = dir.file("f" + std::to_string(file++));
                if (earlier >= 0) writeFile(path, contents[earlier] + (earlier == 1 ? "" : "tail"));
                {
                    HandOffFile out;
                    ASSERT_TRUE(out.open(path.c_str()));
                    out.replace(contents[first]);
                    if (second >= 0) out.replace(contents[second]);
                }
                EXPECT_EQ(readFile(path), contents[second >= 0 ? second : first])
                    << "earlier " << earlier << ", first " << first << ", second " << second;
            }
    HandOffFile missingDirectory;
    EXPECT_FALSE(missingDirectory.open(dir.file("missing/f").c_str()));
    missingDirectory.replace("ignored");
}

TEST(HandOffFile, ReadBackGivesWhatTheLastReplaceLeft) {
    TempDir dir;
    const std::string path = dir.file("f");
    writeFile(path, std::string(5000, 'o'));  // longer than all but the last content
    HandOffFile file;
    ASSERT_TRUE(file.open(path.c_str()));
    std::string text = "stale";
    for (const std::string& content :
         {std::string("0 3:0.5 \n"), std::string(), std::string("1 2\n"), std::string(20000, 'z')}) {
        file.replace(content);
        ASSERT_TRUE(file.readBack(text));
        EXPECT_EQ(text, content);
    }
    // Not regular: nothing to read back, so the next step opens the path itself.
    HandOffFile device;
    ASSERT_TRUE(device.open("/dev/null"));
    device.replace("x");
    EXPECT_FALSE(device.readBack(text));
    HandOffFile closed;
    EXPECT_FALSE(closed.readBack(text));
}

TEST(HandOffFile, WriteOnlyFileIsStillWrittenButNotReadBack) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempDir dir;
    const std::string path = dir.file("f");
    writeFile(path, "old content");
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    HandOffFile file;
    ASSERT_TRUE(file.open(path.c_str()));
    file.replace("new");
    std::string text;
    EXPECT_FALSE(file.readBack(text));
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(readFile(path), "new");
}

TEST(HandOffInput, ReadsEveryByteOfAnyFile) {
    TempDir dir;
    std::string text = "stale";
    for (size_t size : {size_t(0), size_t(7), size_t(3 * 16384 + 5)}) {
        std::string bytes;
        for (size_t k = 0; k < size; ++k) bytes.push_back(char(k * 13));
        writeFile(dir.file("in"), bytes);
        HandOffInput in;
        ASSERT_TRUE(in.open(dir.file("in").c_str()));
        ASSERT_TRUE(in.readAll(text));
        EXPECT_EQ(text, bytes);
    }
    // A file whose size says nothing of its content (procfs reports 0).
    HandOffInput proc;
    ASSERT_TRUE(proc.open("/proc/self/status"));
    ASSERT_TRUE(proc.readAll(text));
    EXPECT_NE(text.find("\nPid:"), std::string::npos);
    // A directory opens but cannot be read; a missing file does not open.
    HandOffInput directory, missing;
    ASSERT_TRUE(directory.open(dir.path().c_str()));
    EXPECT_FALSE(directory.readAll(text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(missing.open(dir.file("missing").c_str()));
}

TEST(HandOffFile, KeptModelFileGivenAsTheResultFileIsEmptiedAndReread) {
    // The prediction step checks the model file once per call and keeps the parsed model
    // while it is unchanged; a result file that is the model file empties it first, so the
    // kept model must not answer.
    Predictor predictor;
    TempDir dir;
    const std::string test = dir.file("test.dat"), model = dir.file("model");
    testing::trainModel(model, C_SVC, true);
    writeFile(test, "0 1:1 2:0\n");
    ASSERT_TRUE(predictor.run(1, test.c_str(), model.c_str(), dir.file("result.dat").c_str()).ok());
    const common::Status emptied = predictor.run(1, test.c_str(), model.c_str(), model.c_str());
    EXPECT_FALSE(emptied.ok());
    EXPECT_NE(emptied.message().find(model), std::string::npos) << emptied.message();
    EXPECT_EQ(readFile(model), "");
}

TEST(HandOffFile, KeptFilesGiveWhatOpeningThePathsGives) {
    // The prediction step through the files its caller kept open, against the same step
    // opening every path itself: the same outcome and the same files, also when the caller
    // gives one file two roles.
    struct Case {
        const char* what;
        bool resultIsTest, resultIsModel;
    };
    for (const Case& c : {Case{"separate files", false, false}, Case{"result file is the test file", true, false},
                          Case{"result file is the model file", false, true}}) {
        std::string outcomes[2], files[2][2];
        for (int kept = 0; kept < 2; ++kept) {
            Predictor predictor;
            TempDir dir;
            const std::string test = dir.file("test.dat"), model = dir.file("model");
            const std::string result = c.resultIsTest ? test : c.resultIsModel ? model : dir.file("result.dat");
            testing::trainModel(model, C_SVC, true);
            HandOffFile testFile, resultFile;
            ASSERT_TRUE(testFile.open(test.c_str()));
            testFile.replace("0 1:1 2:0\n0 1:0 2:1\n");
            common::Status status;
            if (kept) {
                status = predictor.run(1, test.c_str(), model.c_str(), result.c_str(), testFile, resultFile);
            } else {
                status = predictor.run(1, test.c_str(), model.c_str(), result.c_str());
            }
            outcomes[kept] = status.ok() ? "ok" : status.message().substr(0, status.message().find(dir.path()));
            files[kept][0] = readFile(test);
            files[kept][1] = readFile(result);
            std::string back;
            if (kept && resultFile.readBack(back)) {
                EXPECT_EQ(back, files[kept][1]) << c.what;
            }
        }
        EXPECT_EQ(outcomes[1], outcomes[0]) << c.what;
        EXPECT_EQ(files[1][0], files[0][0]) << c.what;
        EXPECT_EQ(files[1][1], files[0][1]) << c.what;
        if (!c.resultIsTest && !c.resultIsModel) {
            EXPECT_EQ(files[1][1].rfind("labels ", 0), 0u) << files[1][1];
        }
    }
}

}  // namespace
}  // namespace doc_classifier
