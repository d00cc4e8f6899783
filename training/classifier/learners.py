"""The per-class linear learners: one score per class, w_c.x + b_c, with coef_, intercept_
and classes_ as scikit-learn's. The shipped one is an NB-SVM (Wang and Manning 2012: a
linear SVM on the features scaled by the class's naive Bayes log-count ratios) plus a plain
linear SVM (LinearSVC) on the features themselves; fit_linear names the others that the
screening compares."""
from .svm_model import DEFAULT_STEP


def parse_plus_learner(learner):
    """"nb1+svm1k10000" -> ("nb1", 1.0, 10000): the NB-SVM learner, the plain SVM's C and
    how many of its weights off the NB-SVM's terms are kept; None for any other learner."""
    if not (learner.startswith("nb") and "+svm" in learner):
        return None
    nb, _, svm = learner.partition("+svm")
    svm_c, _, extra = svm.partition("k")
    return nb, float(svm_c), int(extra)


def fit_linear(x, y, c, learner="ovr"):
    """The per-class linear scores. learner: "ovr" one linear SVM per class against the
    rest (LinearSVC: squared hinge loss, L2); "cs" one multi-class SVM (Crammer and Singer);
    "hinge" per class with the plain hinge loss; "bal" per class with the two sides of each
    one-against-rest problem weighted to equal total cost; "nbBETA" (e.g. "nb0.25") the
    NB-SVM of Wang and Manning (see NaiveBayesScaledSVM), "nbBETAaALPHA" with a count
    smoothing other than 1; "nbBETA+svmCkK" (e.g. "nb1+svm1k10000") that NB-SVM at `c`
    plus a per-class LinearSVC at C, with K of its weights off the NB-SVM's terms kept
    (see NaiveBayesPlusSVM)."""
    from sklearn.svm import LinearSVC
    import warnings
    plus = parse_plus_learner(learner)
    if plus:
        nb, svm_c, extra = plus
        return NaiveBayesPlusSVM(fit_linear(x, y, c, nb), fit_linear(x, y, svm_c, "ovr"), extra)
    if learner.startswith("nb"):
        beta, _, alpha = learner[2:].partition("a")
        return NaiveBayesScaledSVM(c, float(beta), float(alpha) if alpha else 1.0).fit(x, y)
    if learner == "bal":
        return PerClassSVM(c, balanced=True).fit(x, y)
    model = LinearSVC(C=c, random_state=0, max_iter=5000,
                      loss="hinge" if learner == "hinge" else "squared_hinge",
                      multi_class="crammer_singer" if learner == "cs" else "ovr")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        model.fit(x, y)
    return model


class PerClassSVM:
    """One binary LinearSVC (squared hinge) per class against the rest, with coef_,
    intercept_ and classes_ as scikit-learn's; optionally each side of a problem weighted
    by n / (2 n_side), so the nine other classes together cost as much as the one."""

    def __init__(self, c, balanced=False):
        self.c, self.balanced = c, balanced

    def _binary(self, x, positive):
        from sklearn.svm import LinearSVC
        import warnings
        weight = None
        if self.balanced:
            n, n_pos = len(positive), int(positive.sum())
            weight = {1: n / (2.0 * n_pos), 0: n / (2.0 * (n - n_pos))}
        model = LinearSVC(C=self.c, random_state=0, max_iter=5000, class_weight=weight)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            model.fit(x, positive.astype(int))
        return model.coef_[0], float(model.intercept_[0])

    def fit(self, x, y):
        import numpy as np
        self.classes_ = np.unique(y)
        rows = [self._binary(x, y == cls) for cls in self.classes_]
        self.coef_ = np.array([w for w, _ in rows])
        self.intercept_ = np.array([b for _, b in rows])
        return self

    def decision_function(self, x):
        import numpy as np
        return np.asarray(x @ self.coef_.T) + self.intercept_

    def predict(self, x):
        return self.classes_[self.decision_function(x).argmax(axis=1)]


class NaiveBayesScaledSVM(PerClassSVM):
    """NB-SVM (Wang and Manning 2012) per class: the features scaled by the log-count ratio
    r_c = log((p / |p|_1) / (q / |q|_1)), p and q alpha (1) plus the number of class-c and
    other-class documents with the term; a linear SVM trained on r_c * x; its weights
    interpolated with their mean magnitude, w' = (1 - beta) |w|_1 / V + beta w. The score
    w'.(r_c * x) + b equals (w' * r_c).x + b, so coef_ holds w' * r_c and the model file
    keeps the library's plain linear scores."""

    def __init__(self, c, beta, alpha=1.0):
        super().__init__(c)
        self.beta, self.alpha = beta, alpha

    def fit(self, x, y):
        import numpy as np
        import scipy.sparse as sp
        self.classes_ = np.unique(y)
        present = (x > 0).astype(np.float64).tocsr()
        coefs, biases = [], []
        for cls in self.classes_:
            positive = y == cls
            p = self.alpha + np.asarray(present[positive].sum(axis=0)).ravel()
            q = self.alpha + np.asarray(present[~positive].sum(axis=0)).ravel()
            r = np.log((p / p.sum()) / (q / q.sum()))
            w, b = self._binary(x @ sp.diags(r), positive)
            w = (1.0 - self.beta) * np.abs(w).mean() + self.beta * w
            coefs.append(w * r)
            biases.append(b)
        self.coef_ = np.array(coefs)
        self.intercept_ = np.array(biases)
        return self


class NaiveBayesPlusSVM:
    """The sum of two per-class linear models: an NB-SVM and a plain per-class LinearSVC on
    the same vectors (coef_ and intercept_ added). The plain SVM's weights are dense, so to
    keep the model file small they are kept only on the terms where the NB-SVM has a stored
    weight (at least half the model file's default step, svm_model.DEFAULT_STEP, in
    magnitude), plus the `extra` largest in magnitude elsewhere; the rest of them are left out."""

    def __init__(self, nb, svm, extra):
        import numpy as np
        step = DEFAULT_STEP
        self.classes_ = nb.classes_
        plain = np.array(svm.coef_, dtype=np.float64)
        outside = np.abs(np.asarray(nb.coef_)) < step / 2
        magnitude = np.where(outside, np.abs(plain), 0.0).ravel()
        keep = np.zeros(magnitude.shape, dtype=bool)
        if extra > 0:
            # the `extra` largest, ties broken by position, so the choice is deterministic
            order = np.lexsort((np.arange(magnitude.size), -magnitude))[:extra]
            keep[order[magnitude[order] > 0]] = True
        plain[outside & ~keep.reshape(plain.shape)] = 0.0
        self.coef_ = np.asarray(nb.coef_) + plain
        self.intercept_ = np.asarray(nb.intercept_) + np.asarray(svm.intercept_)

    def decision_function(self, x):
        import numpy as np
        return np.asarray(x @ self.coef_.T) + self.intercept_

    def predict(self, x):
        return self.classes_[self.decision_function(x).argmax(axis=1)]
