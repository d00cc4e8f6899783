// The model file check: models LIBSVM saves pass it and load; each kind of damage is
// refused with its reason; and damaged models taken through the whole chain (in a child
// process, so a crash fails the test instead of ending the test program) give the empty
// text and a message naming the model file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/gbk.h"
#include "common/tests/scratch_resources.h"
#include "doc_classifier/classifier.h"
#include "doc_classifier/predictor.h"
#include "doc_classifier/svm_model_check.h"
#include "test_support.h"

namespace doc_classifier {
namespace {

using testing::readFile;
using testing::TempDir;

// Runs `call` with standard error sent to a file and returns what it printed. (The
// children of death tests cannot use gtest's capture: gtest captures their stderr itself.)
template <class Call>
std::string stderrOf(Call call) {
    std::fflush(stderr);
    std::FILE* file = std::tmpfile();
    const int saved = ::dup(2);
    ::dup2(::fileno(file), 2);
    call();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
    std::fclose(file);
    return text;
}

// A small three-class linear model with probabilities, as LIBSVM writes one.
const std::string kGoodModel =
    "svm_type c_svc\nkernel_type linear\nnr_class 3\ntotal_sv 3\nrho 0.1 -0.2 0.3\nlabel 3 1 2\n"
    "probA -1.5 -2 -1\nprobB 0.1 0 -0.1\nnr_sv 1 1 1\nSV\n"
    "1 0.5 1:1 2:0.5 \n-1 1 3:1 \n-0.5 -1 1:0.25 24:1 \n";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(SvmModelCheck, ModelsLibsvmSavesPassAndLoad) {
    TempDir dir;
    for (int type : {C_SVC, NU_SVC, ONE_CLASS, EPSILON_SVR, NU_SVR}) {
        for (bool probability : {true, false}) {
            if (type == ONE_CLASS && probability) continue;
            testing::trainModel(dir.file("model"), type, probability);
            std::string text;
            const common::Status checked = checkSvmModelFile(dir.file("model").c_str(), text);
            EXPECT_TRUE(checked.ok()) << "type " << type << ": " << checked.message();
        }
    }
    for (const std::string& path : {testing::fixtureDir() + "SVMModel", kGoodModel}) {
        const std::string text = path == kGoodModel ? path : readFile(path);
        EXPECT_EQ(checkSvmModelText(text).message(), "");
    }
    // Blank lines after the last support vector, CR LF line ends and no final line end
    // are read alike by LIBSVM and pass.
    EXPECT_EQ(checkSvmModelText(kGoodModel + "\n \n").message(), "");
    EXPECT_EQ(checkSvmModelText(kGoodModel.substr(0, kGoodModel.size() - 2)).message(), "");
    EXPECT_EQ(checkSvmModelText(replaced(kGoodModel, "1 0.5 1:1 2:0.5 \n", "1 0.5 1:1 2:0.5\r\n")).message(), "");
}

TEST(SvmModelCheck, DamageIsRefusedWithItsReason) {
    struct Case {
        std::string text;
        const char* problem;
    } cases[] = {
        {"", "line 1: the file ends before the \"SV\" line"},
        {kGoodModel.substr(0, 60), "the file ends inside rho"},
        {replaced(kGoodModel, "total_sv 3", "total_sv 999999999"), "nr_sv adds up to 3 but total_sv is 999999999"},
        {replaced(replaced(kGoodModel, "total_sv 3", "total_sv 4"), "nr_sv 1 1 1", "nr_sv 1 2 1"),
         "line 14: total_sv is 4 but the file holds 3 support vectors"},
        {kGoodModel + "1 1 5:1\n", "line 14: more support-vector lines than total_sv (3)"},
        {replaced(kGoodModel, "total_sv 3", "total_sv 99999999999"), "line 4: total_sv needs an integer"},
        {replaced(kGoodModel, "total_sv 3", "total_sv -3"), "total_sv must not be negative"},
        {replaced(kGoodModel, "nr_class 3\n", ""), "line 4: rho comes before nr_class"},
        {replaced(kGoodModel, "nr_class 3", "nr_class 1"), "nr_class must be between 2 and"},
        {replaced(kGoodModel, "rho 0.1 -0.2 0.3\n", ""), "the header has no rho"},
        {replaced(kGoodModel, "rho 0.1 -0.2 0.3", "rho 0.1 -0.2"), "line 6: rho needs 3 finite numbers; 'label'"},
        {replaced(kGoodModel, "probA -1.5 -2 -1", "probA -1.5 nan -1"), "probA needs 3 finite numbers; 'nan'"},
        {replaced(kGoodModel, "probB 0.1 0 -0.1", "probB 0.1 0 1e999"), "'1e999' is not one"},
        {replaced(kGoodModel, "label 3 1 2", "label 3 1 3"), "line 6: label names a class twice"},
        {replaced(kGoodModel, "label 3 1 2\n", ""), "a classification model needs label"},
        {replaced(kGoodModel, "nr_sv 1 1 1", "nr_sv 1 -1 3"), "nr_sv holds a negative count"},
        {replaced(kGoodModel, "nr_sv 1 1 1\n", ""), "a classification model needs nr_sv"},
        {replaced(kGoodModel, "svm_type c_svc", "svm_type c_svm"), "line 1: unknown svm_type 'c_svm'"},
        {replaced(kGoodModel, "kernel_type linear", "kernel_type precomputed"), "precomputed kernels are not"},
        {replaced(kGoodModel, "kernel_type linear", "kernel_type rbf"), "the kernel needs gamma"},
        {replaced(kGoodModel, "kernel_type linear", "kernel_type polynomial\ngamma 1\ncoef0 0"),
         "a polynomial kernel needs degree"},
        {replaced(kGoodModel, "label 3 1 2", "label 3 1 2\nlabel 3 1 2"), "'label' appears twice"},
        {replaced(kGoodModel, "nr_class 3", "nr_class 3\nweights 1"), "unknown header word 'weights'"},
        {replaced(kGoodModel, "SV\n", "SV 1\n"), "text after \"SV\""},
        {replaced(kGoodModel, "-1 1 3:1 ", "-1"), "line 12: a support vector needs 2 coefficients, this has 1"},
        {replaced(kGoodModel, "-1 1 3:1 ", ""), "line 12: a support vector needs 2 coefficients, this has 0"},
        {replaced(kGoodModel, "-1 1 3:1 ", "-1 x 3:1"), "coefficient 'x' of a support vector"},
        {replaced(kGoodModel, "-1 1 3:1 ", "-1 1 3:"), "entry '3:' is not index:value"},
        {replaced(kGoodModel, "-1 1 3:1 ", "-1 1 3"), "entry '3' is not index:value"},
        {replaced(kGoodModel, "-1 1 3:1 ", "-1 1 -3:1"), "entry '-3:1' is not index:value"},
        {replaced(kGoodModel, "-1 1 3:1 ", "-1 1 3:1:2"), "entry '3:1:2' is not index:value"},
        {replaced(kGoodModel, "1:1 2:0.5", "2:1 1:0.5"), "indices must be positive and rising (1 after 2)"},
        {replaced(kGoodModel, "1:1 2:0.5", "0:1 2:0.5"), "indices must be positive and rising (0 after 0)"},
        {replaced(kGoodModel, "-1 1 3:1 ", "-1 1 3:1\v"), "is not index:value"},
        {replaced(kGoodModel, "-1 1 3:1 ", std::string("-1 1 3:1\0 7:1", 13)), "the file holds a NUL byte"},
        {replaced(kGoodModel, "svm_type c_svc", "svm_type epsilon_svr"),
         "a one-class or regression model has nr_class 2"},
    };
    for (const Case& c : cases) {
        const std::string problem = checkSvmModelText(c.text).message();
        EXPECT_NE(problem.find(c.problem), std::string::npos) << "wanted: " << c.problem << "\ngot: " << problem;
    }
}

// The fixture's resources with a damaged model, classified through the whole chain. In a
// child process: before the check, such models crashed LIBSVM's reader.
class DamagedModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        model = dir.contents("SVMModel");
        ASSERT_TRUE(loadSourceFile(source, dir.slashed()));
        for (const char* w : {"今天", "球队", "比赛", "进球", "冠军"}) words.push_back(common::toGbk(w));
    }
    // Classifies with the damaged model of the directory; exits 0 when the result is the
    // empty text and the message names the model file and `problem`, 1 otherwise.
    [[noreturn]] void classifyAndExit(const std::string& problem) {
        std::string label;
        const std::string errors = stderrOf([&] { label = classifyDocument(source, words, vectorizer, predictor); });
        const std::string wanted =
            "can't open model file " + source.modelPath + "\ndamaged model file " + source.modelPath + ": ";
        const bool ok = label.empty() && errors.rfind(wanted, 0) == 0 && errors.find(problem) != std::string::npos;
        if (!ok) std::fprintf(stderr, "label '%s', message '%s'\n", label.c_str(), errors.c_str());
        std::exit(ok ? 0 : 1);
    }
    const common_test::ScratchResources dir{testing::fixtureDir()};
    ClassifierSource source;
    DocumentVectorizer vectorizer;
    Predictor predictor;
    std::string model;  // the intact SVMModel
    std::vector<std::string> words;
};

TEST_F(DamagedModelTest, HugeSupportVectorCountGivesTheEmptyText) {
    dir.replace("SVMModel", "total_sv 57", "total_sv 999999999");
    EXPECT_EXIT(classifyAndExit("total_sv is 999999999"), ::testing::ExitedWithCode(0), "");
}

TEST_F(DamagedModelTest, EveryTruncationBeforeTheLastLineGivesTheEmptyText) {
    // Cut at every 97th byte (line ends, numbers and the header all get hit), from the
    // last cut before the last line down to nothing, each cut shortening the file further;
    // every cut through the chain in one child process.
    const size_t lastLine = model.rfind('\n', model.size() - 2) + 1;
    auto sweep = [&] {
        predictor.setModelCaching(false);
        for (size_t step = (lastLine - 1) / 97 + 1; step-- > 0;) {
            const size_t cut = step * 97;
            dir.truncate("SVMModel", cut);
            std::string label;
            const std::string errors =
                stderrOf([&] { label = classifyDocument(source, words, vectorizer, predictor); });
            if (!label.empty() || errors.rfind("can't open model file " + source.modelPath + "\ndamaged model file " +
                                                   source.modelPath + ": line ",
                                               0) != 0) {
                std::fprintf(stderr, "cut %zu: label '%s', message '%s'\n", cut, label.c_str(), errors.c_str());
                std::exit(1);
            }
        }
        // The whole model still classifies.
        dir.overwrite("SVMModel", model);
        std::exit(common::toUtf8(classifyDocument(source, words, vectorizer, predictor)) == "体育" ? 0 : 2);
    };
    EXPECT_EXIT(sweep(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DamagedModelTest, ShortSupportVectorLineGivesTheEmptyText) {
    // A support-vector line with one coefficient where two are needed: LIBSVM's reader
    // takes a null token as the second.
    const size_t sv = model.find("\nSV\n") + 4;
    std::string damaged = model;
    damaged.replace(sv, model.find('\n', sv) - sv, "1");
    dir.overwrite("SVMModel", damaged);
    EXPECT_EXIT(classifyAndExit("needs 2 coefficients"), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace doc_classifier
