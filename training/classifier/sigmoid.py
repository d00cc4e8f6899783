"""The probability information of the model file: for every pair of classes, probA and
probB of the sigmoid 1 / (1 + exp(A f + B)), fitted the way svm-train -b 1 fits them, on
the pairwise decision values that cross-validation gives every training document. The
library's prediction couples the pairwise probabilities into class probabilities as for
any LIBSVM model."""
import math

from .learners import fit_linear

PROBABILITY_FOLDS = 5   # cross-validation folds of the probability fit, as svm-train -b 1


def sigmoid_train(dec, positive):
    """Platt's sigmoid 1 / (1 + exp(A f + B)) for decision values `dec` of which `positive`
    belong to the first class: LIBSVM's own fit (Newton steps with a backtracking line
    search, targets smoothed by the class priors), so A and B mean what svm-train's mean."""
    import numpy as np
    prior1 = float(positive.sum())
    prior0 = float(len(positive) - prior1)
    t = np.where(positive, (prior1 + 1.0) / (prior1 + 2.0), 1.0 / (prior0 + 2.0))

    def objective(a, b):
        f = dec * a + b
        return float(np.sum(np.where(f >= 0, t * f + np.log1p(np.exp(-np.abs(f))),
                                     (t - 1) * f + np.log1p(np.exp(-np.abs(f))))))

    a, b = 0.0, math.log((prior0 + 1.0) / (prior1 + 1.0))
    fval = objective(a, b)
    for _ in range(100):
        f = dec * a + b
        e = np.exp(-np.abs(f))
        p = np.where(f >= 0, e / (1.0 + e), 1.0 / (1.0 + e))   # 1 / (1 + exp(f))
        q = 1.0 - p
        d2 = p * q
        h11 = 1e-12 + float(np.sum(dec * dec * d2))
        h22 = 1e-12 + float(np.sum(d2))
        h21 = float(np.sum(dec * d2))
        d1 = t - p
        g1 = float(np.sum(dec * d1))
        g2 = float(np.sum(d1))
        if abs(g1) < 1e-5 and abs(g2) < 1e-5:
            break
        det = h11 * h22 - h21 * h21
        da = -(h22 * g1 - h21 * g2) / det
        db = -(-h21 * g1 + h11 * g2) / det
        gd = g1 * da + g2 * db
        step = 1.0
        while step >= 1e-10:
            new_a, new_b = a + step * da, b + step * db
            new_f = objective(new_a, new_b)
            if new_f < fval + 0.0001 * step * gd:
                a, b, fval = new_a, new_b, new_f
                break
            step /= 2.0
        if step < 1e-10:
            break
    return a, b


def probability_fit(x, y, classes, c, learner="ovr", folds=PROBABILITY_FOLDS):
    """probA and probB of every class pair (i, j), i < j in model order: sigmoids fitted to
    the pairwise decision values (s_i - s_j) that models trained without a document give it
    (document k is held out in fold k mod folds)."""
    import numpy as np
    scores = np.zeros((x.shape[0], len(classes)))
    fold = np.arange(x.shape[0]) % folds
    for k in range(folds):
        held = fold == k
        model = fit_linear(x[~held], y[~held], c, learner)
        scores[held] = model.decision_function(x[held])
    prob_a, prob_b = [], []
    for i in range(len(classes)):
        for j in range(i + 1, len(classes)):
            pair = (y == classes[i]) | (y == classes[j])
            a, b = sigmoid_train(scores[pair, i] - scores[pair, j], y[pair] == classes[i])
            prob_a.append(a)
            prob_b.append(b)
    return prob_a, prob_b
