// The linear-kernel fast path of the SVM prediction: a LIBSVM classification model with a
// linear kernel folded at load into one weight per (term, class pair), or per (term,
// support vector) when it has fewer support vectors than class pairs, so that a prediction
// costs one pass over the document's terms instead of a kernel per support vector.
// Probabilities follow LIBSVM's method (Platt's sigmoid per pair, then the pairwise coupling
// of Wu, Lin and Weng 2004); other models keep going through LIBSVM.
#pragma once

#include <libsvm/svm.h>

#include <cstdint>
#include <vector>

namespace doc_classifier {

class LinearModel {
public:
    // Folds `model` when it is a C-SVC or nu-SVC with a linear kernel, at least two classes
    // and support vectors with ascending indices (every model LIBSVM trains or saves).
    // Returns whether it did; otherwise the fold is empty and the model must go through
    // LIBSVM. The model itself is only read and is not kept.
    bool fold(const svm_model* model);

    void clear();
    bool folded() const { return classes_ > 0; }
    bool hasProbability() const { return !probA_.empty(); }
    int classes() const { return classes_; }

    // What svm_predict_probability gives for x (probabilities in the model's label order).
    // False when x is one this fold does not cover exactly as LIBSVM would (indices not
    // strictly ascending, or a value that is not finite) or the model has no probability
    // information: the caller then asks LIBSVM. No allocation.
    bool predictProbability(const svm_node* x, double* probabilities, double& label);

    // What svm_predict gives for x (the label of the most votes). False as above.
    bool predict(const svm_node* x, double& label);

    // The k(k-1)/2 pairwise decision values of the last prediction, in LIBSVM's pair order
    // (0-1, 0-2, ..., 1-2, ...).
    const std::vector<double>& decisionValues() const { return decision_; }

private:
    bool decide(const svm_node* x);

    // Per term index t (0..maxIndex): its row over the columns. The columns are the class
    // pairs (pair weights), or, in kernel form, the support vectors (their values of the
    // term). A dense row (count == columns) holds one weight per column in column order; a
    // sparse row holds `count` weights with their column numbers at columns_[columnStart...].
    struct Row {
        uint32_t weightStart = 0;
        uint32_t columnStart = 0;
        uint32_t count = 0;
    };
    std::vector<Row> rows_;
    std::vector<double> weights_;
    std::vector<uint32_t> columns_;
    int columnCount_ = 0;

    // Kernel form, chosen when the model has fewer support vectors than class pairs (a
    // model with one vector per class, say): the rows give the kernel value of every
    // support vector, and the pairs' decision values are then summed from those as LIBSVM
    // sums them, coefficient by coefficient.
    bool kernelForm_ = false;
    std::vector<int> classStart_;  // first support vector of each class; classes_ + 1 entries
    std::vector<double> coef_;     // sv_coef[m][s] at m * supportVectors + s
    std::vector<double> kernel_;   // scratch: kernel values of the last prediction
    int supportVectors_ = 0;

    int classes_ = 0;
    int pairCount_ = 0;
    std::vector<int> labels_;
    std::vector<double> rho_, probA_, probB_;

    // Scratch for one prediction.
    std::vector<double> decision_;
    std::vector<int> votes_;
    std::vector<double> pairwise_;  // classes x classes, r[i][j] at i * classes + j
    std::vector<double> q_, qp_;
};

}  // namespace doc_classifier
