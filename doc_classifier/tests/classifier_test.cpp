// The whole chain on a copy of the committed fixture: categories end to end, the
// too-short message, and the empty text whenever the prediction step cannot produce an
// answer for this document (never a stale one).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "common/gbk.h"
#include "common/tests/scratch_resources.h"
#include "doc_classifier/classifier.h"
#include "doc_classifier/engine.h"
#include "doc_classifier/messages.h"
#include "doc_classifier/predictor.h"
#include "test_support.h"

namespace doc_classifier {
namespace {

using testing::readFile;
using testing::writeFile;

std::vector<std::string> gbkWords(std::initializer_list<const char*> utf8) {
    std::vector<std::string> words;
    for (const char* w : utf8) words.push_back(common::toGbk(w));
    return words;
}

class ClassifyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(loadSourceFile(source, dir.slashed())); }
    // The chain with this test's own vectorizer and predictor (kept model, node buffer).
    std::string classify(const ClassifierSource& from, const std::vector<std::string>& words) {
        return classifyDocument(from, words, vectorizer, predictor);
    }
    const common_test::ScratchResources dir{testing::fixtureDir()};
    ClassifierSource source;
    DocumentVectorizer vectorizer;
    Predictor predictor;
};

TEST_F(ClassifyTest, FixtureDocumentsGetTheirCategories) {
    struct Case {
        std::vector<std::string> words;
        const char* category;
    } cases[] = {
        {gbkWords({"今天", "球队", "比赛", "进球", "冠军", "我们"}), "体育"},
        {gbkWords({"银行", "利率", "股票", "市场", "发展"}), "经济"},
        {gbkWords({"手机", "芯片", "软件", "网络", "技术", "工作", "外来词"}), "科技"},
        // A merged term counts under its key's feature.
        {gbkWords({"球赛", "球赛", "教练", "联赛"}), "体育"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::toUtf8(classify(source, c.words)), c.category);
        const std::string test = readFile(source.testFilePath);
        EXPECT_EQ(test.substr(0, 2), "0 ");
        EXPECT_EQ(test.substr(test.size() - 2), " \n");
        EXPECT_EQ(readFile(source.resultFilePath).substr(0, 13), "labels 1 2 3\n");
    }
}

// Processes classifying against one directory share its two hand-off files; each call
// holds them for itself, so no process reads another's result.
TEST_F(ClassifyTest, ProcessesSharingTheDirectoryGetTheirOwnCategories) {
    const std::vector<std::vector<std::string>> documents = {gbkWords({"今天", "球队", "比赛", "进球", "冠军"}),
                                                             gbkWords({"银行", "利率", "股票", "市场"}),
                                                             gbkWords({"手机", "芯片", "软件", "网络"})};
    const char* wanted[] = {"体育", "经济", "科技"};
    std::vector<pid_t> children;
    for (int child = 0; child < 3; ++child) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int wrong = 0;
            for (int k = 0; k < 300; ++k) {
                const size_t d = size_t(k + child) % documents.size();
                if (common::toUtf8(classify(source, documents[d])) != wanted[d]) ++wrong;
            }
            ::_exit(wrong == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a process got another's category";
    }
}

TEST_F(ClassifyTest, NoKnownWordGivesTheTooShortMessageAndWritesNothing) {
    writeFile(source.testFilePath, "untouched test");
    writeFile(source.resultFilePath, "untouched result");
    for (const auto& words : {std::vector<std::string>{}, gbkWords({"外来词", "未知"})}) {
        EXPECT_EQ(classify(source, words), messages::kTooShort);
        EXPECT_EQ(common::toUtf8(messages::kTooShort), "文本内容太短或无效，不能确定类别");
    }
    EXPECT_EQ(readFile(source.testFilePath), "untouched test");
    EXPECT_EQ(readFile(source.resultFilePath), "untouched result");
    releaseSourceTables(source);
    EXPECT_EQ(classify(source, gbkWords({"比赛"})), messages::kTooShort);
}

TEST_F(ClassifyTest, FailedPredictionNeverReturnsAStaleResult) {
    const auto sports = gbkWords({"比赛", "球队", "冠军"});
    ASSERT_EQ(common::toUtf8(classify(source, sports)), "体育");
    // The result file of that call is still there; a failing step must not reuse it.
    std::filesystem::rename(dir.file("SVMModel"), dir.file("SVMModel.away"));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(classify(source, sports), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "can't open model file " + source.modelPath + "\n");
    std::filesystem::rename(dir.file("SVMModel.away"), dir.file("SVMModel"));

    // A test file that cannot be written would leave the previous document's vector; the
    // call says so with the prediction step's message for its input file, then why.
    ClassifierSource unwritable = source;
    unwritable.testFilePath = dir.file("missing/SVMTestFile.dat");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(classify(unwritable, sports), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "can't open input file " + unwritable.testFilePath +
                                                            "\ncannot write the hand-off file " +
                                                            unwritable.testFilePath + ": No such file or directory\n");
    // A result file that cannot be written.
    unwritable = source;
    unwritable.resultFilePath = dir.file("missing/resultFile.dat");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(classify(unwritable, sports), "");
    ::testing::internal::GetCapturedStderr();
}

TEST_F(ClassifyTest, KnownWordsWithoutFeaturesGiveTheEmptyTextNotOr) {
    // Known terms without a merge record count but reach no feature: the test file is
    // empty, the result file holds only the labels header, and no record means no answer.
    ASSERT_EQ(common::toUtf8(classify(source, gbkWords({"比赛", "球队"}))), "体育");
    source.mergeTable.clear();
    EXPECT_EQ(classify(source, gbkWords({"比赛", "球队"})), "");
    EXPECT_EQ(readFile(source.testFilePath), "");
    EXPECT_EQ(readFile(source.resultFilePath), "labels 1 2 3\n");
}

TEST_F(ClassifyTest, ModelWithoutProbabilitiesGivesTheEmptyText) {
    // The decision needs probabilities: without them the result file holds no record and
    // the answer is empty rather than " or ".
    testing::trainModel(dir.file("SVMModel"), C_SVC, false);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(classify(source, gbkWords({"比赛"})), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "model does not support probabiliy estimates\n");
    EXPECT_EQ(readFile(source.resultFilePath).find("labels"), std::string::npos);
}

}  // namespace
// Engines share nothing: each classifies with its own source and keeps its own predictor,
// and the word-list form (ClassificationN's) gives what the vector form gives, a null
// word counting as the empty word.
TEST(ClassifierEngine, EachEngineHasItsOwnSourceAndPredictor) {
    const common_test::ScratchResources dir{testing::fixtureDir()};
    Engine loaded, empty;
    ASSERT_TRUE(loaded.loadSource(dir.slashed()));
    const auto sports = gbkWords({"比赛", "球队", "冠军"});
    EXPECT_EQ(common::toUtf8(loaded.classify(sports)), "体育");
    EXPECT_EQ(empty.classify(sports), messages::kTooShort);

    const char* const words[] = {sports[0].c_str(), nullptr, sports[1].c_str(), sports[2].c_str()};
    EXPECT_EQ(common::toUtf8(loaded.classify(words, 4)), "体育");
    EXPECT_EQ(loaded.classify(words, 0), messages::kTooShort);

    // A predictor that no longer keeps its model leaves the other engine's alone.
    ASSERT_TRUE(empty.loadSource(dir.slashed()));
    empty.predictor().setModelCaching(false);
    EXPECT_EQ(common::toUtf8(empty.classify(sports)), "体育");
    empty.releaseSource();
    EXPECT_EQ(empty.classify(sports), messages::kTooShort);
    EXPECT_EQ(common::toUtf8(loaded.classify(sports)), "体育");
    EXPECT_EQ(loaded.predictor().nodeCapacity(), 64);
}

}  // namespace doc_classifier
