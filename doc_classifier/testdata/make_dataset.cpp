// Dataset generation: a small linear congruential generator keeps every run identical,
// and training goes through LIBSVM's own trainer on vectors built by DocumentVectorizer.
#include "doc_classifier/testdata/make_dataset.h"

#include <libsvm/svm.h>

#include <cstdlib>
#include <memory>

#include "common/gbk.h"
#include "doc_classifier/classifier_source.h"
#include "doc_classifier/term_weighting.h"

namespace doccls::testdata {
namespace {

class Random {
public:
    explicit Random(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    uint32_t next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state_ >> 33);
    }
    double uniform() { return next() / 2147483648.0; }
    size_t below(size_t n) { return size_t(next()) % n; }

private:
    uint64_t state_;
};

void quiet(const char*) {}

std::vector<std::string> gbkWords(std::initializer_list<const char*> utf8) {
    std::vector<std::string> words;
    for (const char* w : utf8) words.push_back(nlp::toGbk(w));
    return words;
}

}  // namespace

DatasetSpec fixtureSpec() {
    DatasetSpec spec;
    spec.labels = {"NULL", nlp::toGbk("体育"), nlp::toGbk("经济"), nlp::toGbk("科技")};
    spec.classWords = {
        gbkWords({"比赛", "球队", "冠军", "进球", "教练", "联赛"}),
        gbkWords({"市场", "股票", "银行", "投资", "利率", "企业"}),
        gbkWords({"电脑", "软件", "网络", "芯片", "技术", "手机"}),
    };
    spec.commonWords = gbkWords({"今天", "我们", "发展", "问题", "一个", "工作"});
    // "球赛" counts under "比赛".
    spec.merges = {{nlp::toGbk("球赛"), nlp::toGbk("比赛")}};
    spec.docsPerClass = 20;
    spec.wordsPerDoc = 12;
    spec.classShare = 0.6;
    return spec;
}

DatasetSpec syntheticSpec(int classes, int docsPerClass, int vocabulary) {
    DatasetSpec spec;
    spec.labels.push_back("NULL");
    const int perClass = vocabulary / (2 * classes);
    int next = 0;
    auto term = [&next] { return "t" + std::to_string(next++); };
    for (int c = 0; c < classes; ++c) {
        spec.labels.push_back("class" + std::to_string(c + 1));
        spec.classWords.emplace_back();
        for (int i = 0; i < perClass; ++i) spec.classWords.back().push_back(term());
    }
    while (next < vocabulary) spec.commonWords.push_back(term());
    spec.docsPerClass = docsPerClass;
    spec.wordsPerDoc = 120;
    spec.classShare = 0.12;
    return spec;
}

std::vector<Document> makeDocuments(const DatasetSpec& spec, uint32_t seed) {
    Random random(seed);
    const size_t classes = spec.classWords.size();
    std::vector<Document> documents;
    for (int i = 0; i < spec.docsPerClass * int(classes); ++i) {
        Document doc;
        const size_t c = size_t(i) % classes;
        doc.label = int(c) + 1;
        for (int w = 0; w < spec.wordsPerDoc; ++w) {
            const auto& pool = random.uniform() < spec.classShare ? spec.classWords[c] : spec.commonWords;
            doc.words.push_back(pool[random.below(pool.size())]);
        }
        documents.push_back(std::move(doc));
    }
    return documents;
}

bool makeResourceDir(const DatasetSpec& spec, const std::string& dir, std::string& error) {
    SourceFileData data;
    for (const auto& words : spec.classWords)
        for (const auto& w : words) {
            data.vocabulary.push_back(w);
            data.mergeTable.emplace_back(w, "");
            data.weightTable.emplace_back(w, 2.0);
        }
    for (const auto& w : spec.commonWords) {
        data.vocabulary.push_back(w);
        data.mergeTable.emplace_back(w, "");
        data.weightTable.emplace_back(w, 0.5);
    }
    for (const auto& [term, key] : spec.merges) {
        data.vocabulary.push_back(term);
        data.mergeTable.emplace_back(term, key);
        data.weightTable.emplace_back(term, 2.0);
    }
    data.labels = spec.labels;
    data.averageLength = spec.wordsPerDoc;
    if (!writeSourceFile(dir + "Source.dat", data, error)) return false;

    ClassifierSource source;
    if (!loadSourceFile(source, dir)) {
        error = "cannot read back " + dir + "Source.dat";
        return false;
    }
    const std::vector<Document> documents = makeDocuments(spec, spec.seed);
    std::vector<std::vector<svm_node>> rows;
    std::vector<double> targets;
    DocumentVectorizer vectorizer;
    for (const auto& doc : documents) {
        if (!vectorizer.vectorize(source, doc.words)) continue;
        std::vector<svm_node> row;
        for (const auto& [number, weight] : vectorizer.vector().entries) row.push_back(svm_node{number, weight});
        row.push_back(svm_node{-1, 0});
        rows.push_back(std::move(row));
        targets.push_back(doc.label);
    }
    std::vector<svm_node*> x;
    for (auto& row : rows) x.push_back(row.data());
    svm_problem problem{int(rows.size()), targets.data(), x.data()};

    svm_parameter param{};
    param.svm_type = C_SVC;
    param.kernel_type = RBF;
    param.gamma = 1.0 / double(data.vocabulary.size());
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
    std::srand(spec.seed);  // the probability cross-validation shuffles with rand()
    svm_model* model = svm_train(&problem, &param);
    const bool saved = svm_save_model((dir + "SVMModel").c_str(), model) == 0;
    svm_free_and_destroy_model(&model);
    if (!saved) error = "cannot write " + dir + "SVMModel";
    return saved;
}

}  // namespace doccls::testdata
