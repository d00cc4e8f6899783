"""The per-class learners: the NB-SVM's ratio scaling folded into its weights, and the
plain SVM's weights that the combined learner keeps."""
import pytest

from classifier import learners, svm_model


def test_nb_svm_folds_the_ratio_scaling_into_its_weights():
    """The NB-SVM's per-class scores on x equal those of an SVM trained on r * x (beta 1),
    and beta interpolates towards the mean weight magnitude before the scaling is folded."""
    import numpy as np
    import scipy.sparse as sp
    from sklearn.svm import LinearSVC
    rng = np.random.RandomState(1)
    y = np.repeat([0, 1, 2], 15)
    x = sp.csr_matrix((rng.rand(45, 8) > 0.5) * rng.rand(45, 8) + np.eye(8)[y] * 0.7)
    presence = (x > 0).toarray()
    model = learners.fit_linear(x, y, 0.5, "nb1")
    half = learners.fit_linear(x, y, 0.5, "nb0.5")
    for cls in range(3):
        p = 1.0 + presence[y == cls].sum(axis=0)
        q = 1.0 + presence[y != cls].sum(axis=0)
        r = np.log((p / p.sum()) / (q / q.sum()))
        svm = LinearSVC(C=0.5, random_state=0, max_iter=5000).fit(x.toarray() * r, (y == cls).astype(int))
        expected = svm.decision_function(x.toarray() * r)
        assert model.decision_function(x)[:, cls] == pytest.approx(expected, abs=1e-6)
        w = svm.coef_[0]
        assert half.coef_[cls] == pytest.approx((0.5 * np.abs(w).mean() + 0.5 * w) * r, abs=1e-6)


def test_nb_svm_plus_svm_adds_the_plain_weights_on_the_nb_terms_and_the_largest_elsewhere():
    """The combined learner's scores are the NB-SVM's plus the plain SVM's, except that the
    plain SVM's weights count only where the NB-SVM has a stored weight (at least half the
    file's step) and for the `extra` largest of the others; intercepts add up."""
    import numpy as np
    import scipy.sparse as sp
    rng = np.random.RandomState(3)
    y = np.repeat([0, 1, 2], 20)
    x = sp.csr_matrix((rng.rand(60, 12) > 0.6) * rng.rand(60, 12) + np.eye(12)[y * 4] * 0.8)
    nb = learners.fit_linear(x, y, 0.25, "nb1")
    svm = learners.fit_linear(x, y, 1.0, "ovr")
    step = svm_model.DEFAULT_STEP
    for extra in (0, 3, 1000):
        model = learners.fit_linear(x, y, 0.25, "nb1+svm1k%d" % extra)
        outside = np.abs(nb.coef_) < step / 2
        added = model.coef_ - nb.coef_
        assert np.allclose(added[~outside], svm.coef_[~outside])
        kept = outside & (added != 0)
        assert kept.sum() == min(extra, int((outside & (svm.coef_ != 0)).sum()))
        assert kept.any() == (extra > 0)
        if kept.any():
            assert np.allclose(added[kept], svm.coef_[kept])
        if kept.any() and (outside & ~kept).any():
            # the kept ones are the largest in magnitude of the outside weights
            assert np.abs(svm.coef_[kept]).min() >= np.abs(svm.coef_[outside & ~kept]).max()
        assert np.allclose(model.intercept_, nb.intercept_ + svm.intercept_)
        assert list(model.classes_) == [0, 1, 2]
