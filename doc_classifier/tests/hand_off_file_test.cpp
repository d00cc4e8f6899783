// The hand-off files: rewriting in place leaves exactly the new bytes whatever was there
// before (the cut is skipped when the old content was not longer), reading returns every
// byte, and the prediction step empties a result file that is also its kept model's file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "doc_classifier/hand_off_file.h"
#include "doc_classifier/predictor.h"
#include "test_support.h"

namespace doccls {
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
    resetPredictorState();
    TempDir dir;
    const std::string test = dir.file("test.dat"), model = dir.file("model");
    testing::trainModel(model, C_SVC, true);
    writeFile(test, "0 1:1 2:0\n");
    ASSERT_TRUE(runPredictor(1, test.c_str(), model.c_str(), dir.file("result.dat").c_str()).ok());
    const nlp::Status emptied = runPredictor(1, test.c_str(), model.c_str(), model.c_str());
    EXPECT_FALSE(emptied.ok());
    EXPECT_NE(emptied.message().find(model), std::string::npos) << emptied.message();
    EXPECT_EQ(readFile(model), "");
    resetPredictorState();
}

}  // namespace
}  // namespace doccls
