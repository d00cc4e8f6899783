// The prediction step on small models trained here: result-file formats per model kind,
// the node buffer growth, the four failure messages, and reloading a changed model.
#include <gtest/gtest.h>

#include <sstream>

#include "doc_classifier/predictor.h"
#include "doc_classifier/report.h"
#include "test_support.h"

namespace doc_classifier {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::trainModel;
using testing::writeFile;

// The prediction step as the classification chain calls it: a failure's message goes out
// through the reporter. 0 on success, -1 on failure.
int predict(Predictor& predictor, int want, const char* test, const char* model, const char* result) {
    const common::Status predicted = predictor.run(want, test, model, result);
    report(predicted);
    return predicted.ok() ? 0 : -1;
}

// Reads with getline, so a final newline adds no empty entry: "a\nb\n" and "a\nb" both give two
// lines, and empty text gives none. The line counts in the tests below rely on this.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each test gets a fresh directory and predictor. A test must put a model at "model" in that
// directory before calling run(), which rewrites test.dat each time and leaves the model alone, so
// one test can call it repeatedly against the same or a changed model.
class PredictorTest : public ::testing::Test {
protected:
    // Runs the predictor on `test` text; returns its status, the result file in `result`
    // and standard error in `errors`.
    int run(const std::string& test, std::string& result, std::string& errors, int want = 1) {
        writeFile(dir.file("test.dat"), test);
        ::testing::internal::CaptureStderr();
        // Standard error is captured around this call alone, so `errors` holds only what the
        // prediction step and its report wrote.
        const int status = predict(predictor, want, dir.file("test.dat").c_str(), dir.file("model").c_str(),
                                   dir.file("result.dat").c_str());
        errors = ::testing::internal::GetCapturedStderr();
        // Read on failure as well, so a test can check what a failed call left in the result file.
        result = readFile(dir.file("result.dat"));
        return status;
    }
    TempDir dir;
    Predictor predictor;  // each test's own: no kept model, 64 nodes
};

TEST_F(PredictorTest, ProbabilityModelWritesLabelsHeaderAndProbabilitiesInLabelOrder) {
    trainModel(dir.file("model"), C_SVC, true);
    std::string result, errors;
    ASSERT_EQ(run("0 1:0.05 2:0.95\n0 1:1 2:0\n", result, errors), 0);
    EXPECT_EQ(errors, "");
    const auto lines = splitLines(result);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "labels 3 1 2");
    // The first row lies near (0, 1) and must get label 1; the second is (1, 0) and must get label
    // 3.
    const int expected[] = {1, 3};
    for (int i = 0; i < 2; ++i) {
        const std::string& line = lines[size_t(i) + 1];
        ASSERT_EQ(line.back(), ' ') << "every number is followed by one space";
        std::istringstream fields(line);
        double label, p[3];
        // The stream stays good only if all four numbers were read, so a line with a missing
        // probability fails the assertion that follows.
        fields >> label >> p[0] >> p[1] >> p[2];
        ASSERT_TRUE(fields) << line;
        EXPECT_EQ(label, expected[i]);
        // The most probable position is the predicted label's position in "3 1 2".
        const int labels[] = {3, 1, 2};
        const int best = int(std::max_element(p, p + 3) - p);
        // Ties the columns to the header: for label 1 the largest value must be p[1], since
        // position 1 of "3 1 2" is label 1. Columns in ascending label order would fail here.
        EXPECT_EQ(labels[best], expected[i]) << line;
        // The values are printed with six significant digits, so each may be off by up to 5e-7 and
        // the sum of three by 1.5e-6, well inside the tolerance.
        EXPECT_NEAR(p[0] + p[1] + p[2], 1.0, 1e-5);
    }
}

TEST_F(PredictorTest, EmptyTestFileGivesOnlyTheHeader) {
    trainModel(dir.file("model"), C_SVC, true);
    std::string result, errors;
    ASSERT_EQ(run("", result, errors), 0);
    EXPECT_EQ(result, "labels 3 1 2\n");
}

// The result file is rewritten in place: whatever it held before, it ends up holding
// exactly this call's result; a result file that is also the test file or the model was
// emptied by the open before either was read.
TEST_F(PredictorTest, ResultFileHoldsExactlyThisCallsResult) {
    trainModel(dir.file("model"), C_SVC, true);
    std::string fresh, errors;
    // The first run gives the reference text that the cases with a separate result file must
    // reproduce exactly.
    ASSERT_EQ(run("0 1:1 2:0\n", fresh, errors), 0);
    const std::string test = dir.file("test.dat"), model = dir.file("model");
    struct Case {
        const char* name;
        std::string earlier;  // the result file before the call
        std::string result;   // its path
        // Null means the model trained above; otherwise the name of a copy to use, so that
        // emptying it leaves the trained model intact.
        const char* modelPath;
        int status;
        std::string after;
    } cases[] = {
        {"much longer earlier result", std::string(10000, 'x') + "\n", dir.file("result.dat"), nullptr, 0, fresh},
        {"shorter earlier result", "y\n", dir.file("result.dat"), nullptr, 0, fresh},
        {"result file is the test file", "0 1:1 2:0\n", test, nullptr, 0, "labels 3 1 2\n"},
        {"result file is the model", "", dir.file("model.copy"), "model.copy", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten each round because the case that uses the test file as the result file
        // replaces its content.
        writeFile(test, "0 1:1 2:0\n");
        if (c.modelPath) {
            // Here the result path is also the model path, so it starts as a valid model; the
            // expected -1 then comes from the call emptying it, not from bad content.
            writeFile(c.result, readFile(model));
        } else if (c.result != test) {
            writeFile(c.result, c.earlier);
        }
        const std::string modelPath = c.modelPath ? dir.file(c.modelPath) : model;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(predict(predictor, 1, test.c_str(), modelPath.c_str(), c.result.c_str()), c.status);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(readFile(c.result), c.after);
    }
}

TEST_F(PredictorTest, ModelsWithoutProbabilitiesWritePlainValues) {
    struct Case {
        // The name appears in the trace; `message` says whether the notice about missing
        // probability estimates is expected. Lacking them is no failure: each case must still
        // return 0.
        const char* name;
        int svmType;
        bool probability;
        bool message;
    } cases[] = {
        {"C-SVC without probability information", C_SVC, false, true},
        {"nu-SVC without probability information", NU_SVC, false, true},
        {"one-class", ONE_CLASS, false, true},
        {"epsilon-SVR with probability information", EPSILON_SVR, true, false},
        {"nu-SVR without it", NU_SVR, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trainModel(dir.file("model"), c.svmType, c.probability);
        std::string result, errors;
        ASSERT_EQ(run("0 1:0.05 2:0.95\n0 1:1 2:0\n", result, errors), 0);
        // Compared whole, so a repeated notice or any other output on standard error also fails.
        EXPECT_EQ(errors, c.message ? "model does not support probabiliy estimates\n" : "");
        const auto lines = splitLines(result);
        // Two rows give two lines, so no labels header was written even though probabilities were
        // asked for.
        ASSERT_EQ(lines.size(), 2u) << result;
        for (const auto& line : lines) EXPECT_EQ(line.find(' '), std::string::npos) << line;
        if (c.svmType == C_SVC) {
            EXPECT_EQ(result, "1\n3\n");
        }
    }
}

TEST_F(PredictorTest, NodeCapacityDoublesDuringALongLineAndStays) {
    trainModel(dir.file("model"), C_SVC, true);
    std::string line = "0";
    // 100 pairs plus LIBSVM's end node need 101 places: 64 is too small, and one doubling to 128
    // is enough.
    for (int i = 1; i <= 100; ++i) line += " " + std::to_string(i) + ":0.01";
    std::string result, errors;
    EXPECT_EQ(predictor.nodeCapacity(), 64);
    ASSERT_EQ(run(line + "\n", result, errors), 0);
    EXPECT_EQ(predictor.nodeCapacity(), 128);
    EXPECT_EQ(splitLines(result).size(), 2u);
    // A one-pair line on the same predictor must not shrink the buffer again.
    ASSERT_EQ(run("0 1:1\n", result, errors), 0);
    EXPECT_EQ(predictor.nodeCapacity(), 128);
}

TEST_F(PredictorTest, BlanksTabsAndLastLineWithoutNewline) {
    trainModel(dir.file("model"), C_SVC, false);
    std::string result, errors;
    // Four lines go in, but the empty one and the one of blanks give no output, so two results are
    // expected. The others cover a tab, a double space, a carriage return and a missing final
    // newline.
    ASSERT_EQ(run("\n0\t1:0.05  2:0.95 \r\n  \n0 1:1 2:0", result, errors), 0);
    EXPECT_EQ(result, "1\n3\n");
}

TEST_F(PredictorTest, FailuresGiveTheirMessagesAndMinusOne) {
    trainModel(dir.file("model"), C_SVC, true);
    const std::string test = dir.file("test.dat"), model = dir.file("model"), result = dir.file("result.dat");
    writeFile(test, "0 1:1\n");
    struct Case {
        const char* name;
        std::string test, model, result;
        std::string message;
        // Shows how far the call got: "earlier" means it failed before opening this file for
        // writing, empty means the output was already opened when the model failed to load.
        const char* resultAfter;  // content of result.dat afterwards
    } cases[] = {
        {"missing input", dir.file("none.dat"), model, result, "can't open input file " + dir.file("none.dat") + "\n",
         "earlier"},
        {"unwritable output", test, model, dir.file("no/result.dat"),
         "can't open output file " + dir.file("no/result.dat") + "\n", "earlier"},
        {"missing model", test, dir.file("nomodel"), result, "can't open model file " + dir.file("nomodel") + "\n", ""},
        // The load failure's line first, then what the model check found, on its own line.
        {"not a model", test, test, result,
         "can't open model file " + test + "\ndamaged model file " + test + ": line 1: unknown header word '0'\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(result, "earlier");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(predict(predictor, 1, c.test.c_str(), c.model.c_str(), c.result.c_str()), -1);
        // LIBSVM itself may explain first why it could not read a model.
        const std::string errors = ::testing::internal::GetCapturedStderr();
        // Guards the subtraction below: the sizes are unsigned, so a shorter output would wrap
        // around and make substr throw.
        ASSERT_GE(errors.size(), c.message.size());
        EXPECT_EQ(errors.substr(errors.size() - c.message.size()), c.message);
        EXPECT_EQ(readFile(result), c.resultAfter);
    }
}

TEST_F(PredictorTest, MalformedTestLinesFailInsteadOfLooping) {
    trainModel(dir.file("model"), C_SVC, false);
    // In turn: a label that is not a number after a good line, a pair without a colon, a pair
    // without a value, and a pair without an index.
    for (const char* test : {"0 1:1\nx 1:1\n", "0 abc\n", "0 1:\n", "0 1:1 :2\n"}) {
        SCOPED_TRACE(test);
        std::string result, errors;
        EXPECT_EQ(run(test, result, errors), -1);
        EXPECT_NE(errors.find("wrong input format"), std::string::npos) << errors;
    }
}

TEST_F(PredictorTest, KeptModelIsReloadedWhenTheFileChangesOrDisappears) {
    auto relabelled = testing::tinyRows();
    // Adding 10 turns the header "labels 3 1 2" into "labels 13 11 12", so the header alone tells
    // which model answered.
    for (auto& row : relabelled) row.label += 10;
    for (bool caching : {true, false}) {
        SCOPED_TRACE(caching ? "kept" : "loaded per call");
        predictor.setModelCaching(caching);
        std::string result, errors;
        // Trained anew in each pass, because the previous pass ends by deleting the model file.
        trainModel(dir.file("model"), C_SVC, true);
        ASSERT_EQ(run("0 1:1\n", result, errors), 0);
        EXPECT_EQ(splitLines(result)[0], "labels 3 1 2");
        // The file is unchanged since the last call, so with caching on a kept model may answer;
        // the output must be the same either way.
        ASSERT_EQ(run("0 1:1\n", result, errors), 0);
        EXPECT_EQ(splitLines(result)[0], "labels 3 1 2");

        trainModel(dir.file("model"), C_SVC, true, relabelled);
        ASSERT_EQ(run("0 1:1\n", result, errors), 0);
        EXPECT_EQ(splitLines(result)[0], "labels 13 11 12");

        // With the file gone, a model still held in memory must not answer: the call fails and the
        // result file is left empty.
        std::remove(dir.file("model").c_str());
        EXPECT_EQ(run("0 1:1\n", result, errors), -1);
        EXPECT_EQ(errors, "can't open model file " + dir.file("model") + "\n");
        EXPECT_EQ(result, "");
    }
}

}  // namespace
}  // namespace doc_classifier
