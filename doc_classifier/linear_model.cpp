// Folding a linear LIBSVM model into per-term pair weights, and the prediction over them.
// With a linear kernel the decision value of the pair (i, j) is
//   sum over support vectors s of classes i and j of coef(s) * <x, s>  -  rho(i, j)
//   = <x, w(i, j)> - rho(i, j),   w(i, j) = sum of coef(s) * s,
// so the fold computes w(i, j) once; a document then touches only the rows of its terms.
// A model with fewer support vectors than class pairs is folded the other way round: a
// term's row holds its value in each support vector, the document's pass gives the kernel
// value <x, s> of every support vector, and the decision values are summed from those in
// LIBSVM's own order (which then makes them equal to LIBSVM's bit for bit).
#include "doc_classifier/linear_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "common/prefetch.h"

namespace doc_classifier {
namespace {

// Number of the pair (i, j), i < j, in LIBSVM's order: 0-1, 0-2, ..., 0-(k-1), 1-2, ...
int pairNumber(int i, int j, int k) { return i * (2 * k - i - 1) / 2 + (j - i - 1); }

// Platt's sigmoid of a decision value, written as LIBSVM writes it so that 1 - p keeps
// its precision.
double sigmoid(double decision, double a, double b) {
    const double fApB = decision * a + b;
    if (fApB >= 0) return std::exp(-fApB) / (1.0 + std::exp(-fApB));
    return 1.0 / (1 + std::exp(fApB));
}

}  // namespace

void LinearModel::clear() {
    rows_.clear();
    weights_.clear();
    columns_.clear();
    columnCount_ = 0;
    kernelForm_ = false;
    classStart_.clear();
    coef_.clear();
    kernel_.clear();
    supportVectors_ = 0;
    classes_ = pairCount_ = 0;
    labels_.clear();
    rho_.clear();
    probA_.clear();
    probB_.clear();
}

bool LinearModel::fold(const svm_model* model) {
    clear();
    if (!model || (model->param.svm_type != C_SVC && model->param.svm_type != NU_SVC) ||
        model->param.kernel_type != LINEAR)
        return false;
    const int k = model->nr_class;
    if (k < 2 || !model->label || !model->nSV || !model->rho || !model->sv_coef) return false;
    const int pairs = k * (k - 1) / 2;

    // The class of every support vector, and the check that each one's indices ascend (the
    // kernel's merge of two sparse vectors assumes it) and are not negative.
    std::vector<int> classOf(size_t(std::max(model->l, 0)));
    {
        size_t s = 0;
        for (int c = 0; c < k; ++c) {
            if (model->nSV[c] < 0 || s + size_t(model->nSV[c]) > classOf.size()) return false;
            for (int n = 0; n < model->nSV[c]; ++n) classOf[s++] = c;
        }
        if (s != classOf.size()) return false;
    }
    int maxIndex = -1;
    size_t nonZeros = 0;
    for (int s = 0; s < model->l; ++s) {
        int previous = -1;
        for (const svm_node* node = model->SV[s]; node->index != -1; ++node) {
            if (node->index <= previous) return false;
            previous = node->index;
            ++nonZeros;
        }
        maxIndex = std::max(maxIndex, previous);
    }
    // The rows are indexed by term number: a model whose numbers run far beyond its
    // entries (one support vector index near 10^9) is left to LIBSVM, which keeps them
    // sparse, instead of a table of that many rows.
    if (size_t(maxIndex) > 16 * nonZeros + (size_t(1) << 16)) return false;

    // Inverted lists: for every term, its (support vector, value) entries in support
    // vector order, so each weight sums its contributions in that order.
    std::vector<uint32_t> termStart(size_t(maxIndex) + 2, 0);
    for (int s = 0; s < model->l; ++s)
        for (const svm_node* node = model->SV[s]; node->index != -1; ++node) ++termStart[size_t(node->index) + 1];
    for (size_t t = 1; t < termStart.size(); ++t) termStart[t] += termStart[t - 1];
    struct Entry {
        uint32_t sv;
        double value;
    };
    std::vector<Entry> entries(nonZeros);
    {
        std::vector<uint32_t> fill(termStart.begin(), termStart.end() - 1);
        for (int s = 0; s < model->l; ++s)
            for (const svm_node* node = model->SV[s]; node->index != -1; ++node)
                entries[fill[size_t(node->index)]++] = Entry{uint32_t(s), node->value};
    }

    // One row per term. In kernel form a support vector gets a column when it holds the
    // term; otherwise a pair gets a weight when a support vector of either of its classes
    // holds it. A row is stored dense when that is no larger.
    kernelForm_ = model->l < pairs;
    const int columns = kernelForm_ ? model->l : pairs;
    rows_.resize(size_t(maxIndex) + 1);
    std::vector<double> row(static_cast<size_t>(columns));
    std::vector<char> touched(static_cast<size_t>(columns)), present(static_cast<size_t>(k));
    for (size_t t = 0; t < rows_.size(); ++t) {
        const uint32_t first = termStart[t], last = termStart[t + 1];
        Row& out = rows_[t];
        out.weightStart = uint32_t(weights_.size());
        out.columnStart = uint32_t(columns_.size());
        if (first == last) continue;
        std::fill(row.begin(), row.end(), 0.0);
        std::fill(touched.begin(), touched.end(), 0);
        std::fill(present.begin(), present.end(), 0);
        int count = 0;
        if (kernelForm_) {
            for (uint32_t e = first; e < last; ++e) {
                row[entries[e].sv] = entries[e].value;
                touched[entries[e].sv] = 1;
                ++count;
            }
        }
        for (uint32_t e = first; e < last && !kernelForm_; ++e) {
            const uint32_t s = entries[e].sv;
            const int c = classOf[s];
            present[size_t(c)] = 1;
            // In the pair (i, j) a vector of class i carries coefficient sv_coef[j-1], one
            // of class j carries sv_coef[i].
            for (int o = 0; o < k; ++o) {
                if (o == c) continue;
                const int p = c < o ? pairNumber(c, o, k) : pairNumber(o, c, k);
                const double coef = c < o ? model->sv_coef[o - 1][s] : model->sv_coef[o][s];
                row[size_t(p)] += coef * entries[e].value;
            }
        }
        for (int i = 0; i < k && !kernelForm_; ++i)
            for (int j = i + 1; j < k; ++j)
                if (present[size_t(i)] || present[size_t(j)]) {
                    touched[size_t(pairNumber(i, j, k))] = 1;
                    ++count;
                }
        // A sparse entry costs a weight and a column number (12 bytes), a dense row 8 bytes
        // per column.
        if (size_t(count) * 12 >= size_t(columns) * 8) {
            out.count = uint32_t(columns);
            weights_.insert(weights_.end(), row.begin(), row.end());
        } else {
            out.count = uint32_t(count);
            for (int c = 0; c < columns; ++c)
                if (touched[size_t(c)]) {
                    weights_.push_back(row[size_t(c)]);
                    columns_.push_back(uint32_t(c));
                }
        }
        if (weights_.size() > UINT32_MAX || columns_.size() > UINT32_MAX) {
            clear();
            return false;
        }
    }
    weights_.shrink_to_fit();
    columns_.shrink_to_fit();
    columnCount_ = columns;
    if (kernelForm_) {
        supportVectors_ = model->l;
        classStart_.assign(size_t(k) + 1, 0);
        for (int c = 0; c < k; ++c) classStart_[size_t(c) + 1] = classStart_[size_t(c)] + model->nSV[c];
        coef_.resize(size_t(k - 1) * size_t(model->l));
        for (int m = 0; m < k - 1; ++m)
            std::copy(model->sv_coef[m], model->sv_coef[m] + model->l, coef_.begin() + std::ptrdiff_t(m) * model->l);
        kernel_.assign(size_t(model->l), 0.0);
    }

    classes_ = k;
    pairCount_ = pairs;
    labels_.assign(model->label, model->label + k);
    rho_.assign(model->rho, model->rho + pairs);
    if (model->probA && model->probB) {
        probA_.assign(model->probA, model->probA + pairs);
        probB_.assign(model->probB, model->probB + pairs);
    }
    decision_.assign(size_t(pairs), 0.0);
    votes_.assign(size_t(k), 0);
    pairwise_.assign(size_t(k) * size_t(k), 0.0);
    q_.assign(size_t(k) * size_t(k), 0.0);
    qp_.assign(size_t(k), 0.0);
    return true;
}

bool LinearModel::decide(const svm_node* x) {
    // The rows of the document's terms lie anywhere in a table much larger than the
    // caches: ask for all of them (the row records, then their weights) before summing.
    for (const svm_node* node = x; node->index != -1; ++node)
        if (node->index >= 0 && size_t(node->index) < rows_.size()) common::prefetchLine(&rows_[size_t(node->index)]);
    for (const svm_node* node = x; node->index != -1; ++node) {
        if (node->index < 0 || size_t(node->index) >= rows_.size()) continue;
        const Row& row = rows_[size_t(node->index)];
        const char* first = reinterpret_cast<const char*>(weights_.data() + row.weightStart);
        const char* last = reinterpret_cast<const char*>(weights_.data() + row.weightStart + row.count);
        for (const char* line = first; line < last; line += 64) common::prefetchLine(line);
        if (int(row.count) != columnCount_) common::prefetchLine(columns_.data() + row.columnStart);
    }
    std::vector<double>& sums = kernelForm_ ? kernel_ : decision_;
    std::fill(sums.begin(), sums.end(), 0.0);
    double* const sum = sums.data();
    int previous = INT32_MIN;
    for (const svm_node* node = x; node->index != -1; ++node) {
        // LIBSVM's kernel merges x with each support vector assuming ascending indices; a
        // repeated or descending index would be counted differently there.
        if (node->index <= previous || !std::isfinite(node->value)) return false;
        previous = node->index;
        if (node->index < 0 || size_t(node->index) >= rows_.size()) continue;
        const Row& row = rows_[size_t(node->index)];
        const double value = node->value;
        const double* w = weights_.data() + row.weightStart;
        if (int(row.count) == columnCount_) {
            for (int c = 0; c < columnCount_; ++c) sum[c] += value * w[c];
        } else {
            const uint32_t* column = columns_.data() + row.columnStart;
            for (uint32_t e = 0; e < row.count; ++e) sum[column[e]] += value * w[e];
        }
    }
    if (kernelForm_) {
        // As svm_predict_values: the pair (i, j) sums coef(j-1) over class i's vectors, then
        // coef(i) over class j's, then subtracts rho.
        const int k = classes_;
        const size_t l = size_t(supportVectors_);
        int p = 0;
        for (int i = 0; i < k; ++i)
            for (int j = i + 1; j < k; ++j, ++p) {
                const double* coef1 = coef_.data() + size_t(j - 1) * l;
                const double* coef2 = coef_.data() + size_t(i) * l;
                double d = 0;
                for (int s = classStart_[size_t(i)]; s < classStart_[size_t(i) + 1]; ++s) d += coef1[s] * sum[s];
                for (int s = classStart_[size_t(j)]; s < classStart_[size_t(j) + 1]; ++s) d += coef2[s] * sum[s];
                decision_[size_t(p)] = d;
            }
    }
    for (int p = 0; p < pairCount_; ++p) decision_[size_t(p)] -= rho_[size_t(p)];
    return true;
}

bool LinearModel::predict(const svm_node* x, double& label) {
    if (!folded() || !decide(x)) return false;
    std::fill(votes_.begin(), votes_.end(), 0);
    const int k = classes_;
    int p = 0;
    for (int i = 0; i < k; ++i)
        for (int j = i + 1; j < k; ++j, ++p) ++votes_[size_t(decision_[size_t(p)] > 0 ? i : j)];
    int best = 0;
    for (int i = 1; i < k; ++i)
        if (votes_[size_t(i)] > votes_[size_t(best)]) best = i;
    label = labels_[size_t(best)];
    return true;
}

bool LinearModel::predictProbability(const svm_node* x, double* probabilities, double& label) {
    if (!folded() || !hasProbability() || !decide(x)) return false;
    const int k = classes_;
    constexpr double kMinProbability = 1e-7;
    double* const r = pairwise_.data();
    int p = 0;
    for (int i = 0; i < k; ++i)
        for (int j = i + 1; j < k; ++j, ++p) {
            const double pr = sigmoid(decision_[size_t(p)], probA_[size_t(p)], probB_[size_t(p)]);
            r[i * k + j] = std::min(std::max(pr, kMinProbability), 1 - kMinProbability);
            r[j * k + i] = 1 - r[i * k + j];
        }
    if (k == 2) {
        probabilities[0] = r[0 * k + 1];
        probabilities[1] = r[1 * k + 0];
    } else {
        // Wu, Lin and Weng (2004), method 2: minimise p'Qp subject to sum p = 1 by
        // coordinate updates, stopping when every (Qp)_t is within 0.005/k of p'Qp. The
        // steps and their order are LIBSVM's, so equal pairwise inputs give equal outputs.
        double* const q = q_.data();
        double* const qp = qp_.data();
        for (int t = 0; t < k; ++t) {
            probabilities[t] = 1.0 / k;
            q[t * k + t] = 0;
            for (int j = 0; j < t; ++j) {
                q[t * k + t] += r[j * k + t] * r[j * k + t];
                q[t * k + j] = q[j * k + t];
            }
            for (int j = t + 1; j < k; ++j) {
                q[t * k + t] += r[j * k + t] * r[j * k + t];
                q[t * k + j] = -r[j * k + t] * r[t * k + j];
            }
        }
        const int maxIterations = std::max(100, k);
        const double eps = 0.005 / k;
        for (int iteration = 0; iteration < maxIterations; ++iteration) {
            double pQp = 0;
            for (int t = 0; t < k; ++t) {
                qp[t] = 0;
                for (int j = 0; j < k; ++j) qp[t] += q[t * k + j] * probabilities[j];
                pQp += probabilities[t] * qp[t];
            }
            double maxError = 0;
            for (int t = 0; t < k; ++t) maxError = std::max(maxError, std::fabs(qp[t] - pQp));
            if (maxError < eps) break;
            for (int t = 0; t < k; ++t) {
                const double diff = (-qp[t] + pQp) / q[t * k + t];
                probabilities[t] += diff;
                pQp = (pQp + diff * (diff * q[t * k + t] + 2 * qp[t])) / (1 + diff) / (1 + diff);
                for (int j = 0; j < k; ++j) {
                    qp[j] = (qp[j] + diff * q[t * k + j]) / (1 + diff);
                    probabilities[j] /= (1 + diff);
                }
            }
        }
    }
    int best = 0;
    for (int i = 1; i < k; ++i)
        if (probabilities[i] > probabilities[best]) best = i;
    label = labels_[size_t(best)];
    return true;
}

}  // namespace doc_classifier
