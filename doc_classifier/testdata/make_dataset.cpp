// Dataset generation: a small linear congruential generator keeps every run identical,
// and training goes through LIBSVM's own trainer on vectors built by DocumentVectorizer.
#include "doc_classifier/testdata/make_dataset.h"

#include <libsvm/svm.h>

#include <cstdlib>
#include <memory>

#include "common/gbk.h"
#include "doc_classifier/classifier_source.h"
#include "doc_classifier/term_weighting.h"

namespace doc_classifier::testdata {
namespace {

// Builds a resource directory from a recipe of word lists. The recipe functions choose the words
// and sizes, makeDocuments draws labelled documents from them, and makeResourceDir writes the word
// tables, loads them back, turns the documents into sparse rows and trains and saves the model.
// The tables have to be on disk before any vector is computed, because the vectorizer works from
// the loaded source. All draws for one set of documents come from a single seeded generator, so
// adding or reordering a draw changes every later word.
class Random {
public:
    // The product wraps in 32 bits before it is widened, and the added 1 keeps seed 0 from
    // starting at state 0.
    explicit Random(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    uint32_t next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        // Dropping 33 bits leaves a value from 0 to 2^31 - 1, so uniform() stays below 1. The high
        // bits are used because the low bits of such a generator repeat after short periods.
        return uint32_t(state_ >> 33);
    }
    double uniform() { return next() / 2147483648.0; }
    // n must not be zero.
    size_t below(size_t n) { return size_t(next()) % n; }

private:
    uint64_t state_;
};

// LIBSVM goes back to printing on stdout when given a null print function, so silence needs a real
// function that does nothing.
void quiet(const char*) {}

std::vector<std::string> gbkWords(std::initializer_list<const char*> utf8) {
    std::vector<std::string> words;
    for (const char* w : utf8) words.push_back(common::toGbk(w));
    return words;
}

}  // namespace

DatasetRecipe fixtureRecipe() {
    DatasetRecipe recipe;
    recipe.labels = {"NULL", common::toGbk("体育"), common::toGbk("经济"), common::toGbk("科技")};
    recipe.classWords = {
        gbkWords({"比赛", "球队", "冠军", "进球", "教练", "联赛"}),
        gbkWords({"市场", "股票", "银行", "投资", "利率", "企业"}),
        gbkWords({"电脑", "软件", "网络", "芯片", "技术", "手机"}),
    };
    recipe.commonWords = gbkWords({"今天", "我们", "发展", "问题", "一个", "工作"});
    // "球赛" counts under "比赛".
    recipe.merges = {{common::toGbk("球赛"), common::toGbk("比赛")}};
    // Three classes give 60 documents, with about 7 of the 12 words (0.6 * 12) from the class
    // list.
    recipe.docsPerClass = 20;
    recipe.wordsPerDoc = 12;
    recipe.classShare = 0.6;
    return recipe;
}

DatasetRecipe syntheticRecipe(int classes, int docsPerClass, int vocabulary) {
    DatasetRecipe recipe;
    recipe.labels.push_back("NULL");
    // About half the terms go to the classes: 1000 terms and 3 classes give 166 each, 498
    // together, and the other 502 become common words. The vocabulary must be at least 2 *
    // classes, or the class lists are empty and makeDocuments has nothing to draw from.
    const int perClass = vocabulary / (2 * classes);
    int next = 0;
    // One counter numbers all terms, so no term lands in two lists.
    auto term = [&next] { return "t" + std::to_string(next++); };
    for (int c = 0; c < classes; ++c) {
        recipe.labels.push_back("class" + std::to_string(c + 1));
        recipe.classWords.emplace_back();
        for (int i = 0; i < perClass; ++i) recipe.classWords.back().push_back(term());
    }
    while (next < vocabulary) recipe.commonWords.push_back(term());
    recipe.docsPerClass = docsPerClass;
    recipe.wordsPerDoc = 80;
    recipe.classShare = 0.15;
    // Unit-length vectors are at most sqrt(2) apart: a width near 1 keeps the kernel
    // informative, so training converges and most documents stay support vectors.
    recipe.gamma = 1;
    return recipe;
}

std::vector<Document> makeDocuments(const DatasetRecipe& recipe, uint32_t seed) {
    Random random(seed);
    const size_t classes = recipe.classWords.size();
    std::vector<Document> documents;
    for (int i = 0; i < recipe.docsPerClass * int(classes); ++i) {
        Document doc;
        const size_t c = size_t(i) % classes;
        doc.label = int(c) + 1;
        for (int w = 0; w < recipe.wordsPerDoc; ++w) {
            const auto& pool = random.uniform() < recipe.classShare ? recipe.classWords[c] : recipe.commonWords;
            doc.words.push_back(pool[random.below(pool.size())]);
        }
        documents.push_back(std::move(doc));
    }
    return documents;
}

bool makeResourceDir(const DatasetRecipe& recipe, const std::string& dir, std::string& error) {
    SourceFileData data;
    for (const auto& words : recipe.classWords)
        for (const auto& w : words) {
            // Each word needs a record in all three tables. Class words weigh four times as much
            // as common ones.
            data.vocabulary.push_back(w);
            data.mergeTable.emplace_back(w, "");
            data.weightTable.emplace_back(w, 2.0);
        }
    for (const auto& w : recipe.commonWords) {
        data.vocabulary.push_back(w);
        data.mergeTable.emplace_back(w, "");
        data.weightTable.emplace_back(w, 0.5);
    }
    for (const auto& [term, key] : recipe.merges) {
        data.vocabulary.push_back(term);
        data.mergeTable.emplace_back(term, key);
        data.weightTable.emplace_back(term, 2.0);
    }
    data.labels = recipe.labels;
    // Exact rather than estimated, since every generated document has this many words.
    data.averageLength = recipe.wordsPerDoc;
    if (common::Status written = writeSourceFile(dir + "Source.dat", data); !written) {
        error = written.message();
        return false;
    }

    ClassifierSource source;
    if (!loadSourceFile(source, dir)) {
        error = "cannot read back " + dir + "Source.dat";
        return false;
    }
    const std::vector<Document> documents = makeDocuments(recipe, recipe.seed);
    std::vector<std::vector<svm_node>> rows;
    std::vector<double> targets;
    DocumentVectorizer vectorizer;
    for (const auto& doc : documents) {
        // A skipped document adds neither a row nor a target, which keeps the two lists aligned.
        if (!vectorizer.vectorize(source, doc.words)) continue;
        std::vector<svm_node> row;
        for (const auto& [number, weight] : vectorizer.vector().entries) row.push_back(svm_node{number, weight});
        // LIBSVM finds the end of a row by index -1; without it the kernel would read past the
        // row.
        row.push_back(svm_node{-1, 0});
        rows.push_back(std::move(row));
        targets.push_back(doc.label);
    }
    // The trained model's support vectors point into these rows, so they must live until the model
    // is saved.
    std::vector<svm_node*> x;
    for (auto& row : rows) x.push_back(row.data());
    svm_problem problem{int(rows.size()), targets.data(), x.data()};

    // Zeroing sets nr_weight to 0, so the null class-weight pointers are not read.
    svm_parameter param{};
    param.svm_type = C_SVC;
    param.kernel_type = RBF;
    // The fixture has 18 class words, 6 common words and 1 merged term, so its width is 1 / 25 =
    // 0.04.
    param.gamma = recipe.gamma > 0 ? recipe.gamma : 1.0 / double(data.vocabulary.size());
    param.cache_size = 100;
    param.eps = 1e-3;
    param.C = 1;
    param.shrinking = 1;
    param.probability = 1;
    if (const char* problemText = svm_check_parameter(&problem, &param)) {
        error = problemText;
        return false;
    }
    svm_set_print_string_function(&quiet);
    std::srand(recipe.seed);  // the probability cross-validation shuffles with rand()
    svm_model* model = svm_train(&problem, &param);
    const bool saved = svm_save_model((dir + "SVMModel").c_str(), model) == 0;
    svm_free_and_destroy_model(&model);
    if (!saved) error = "cannot write " + dir + "SVMModel";
    return saved;
}

}  // namespace doc_classifier::testdata
