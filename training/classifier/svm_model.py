"""The per-class linear scores as a LIBSVM model file that the library loads like any
other (c_svc, linear kernel, one support vector per class holding its weight vector), the
weights stored as whole multiples of a small step (short integers, the smallest weights
left out)."""

# The model file's weight step, chosen by cross-validation (see docs/training-classifier.md;
# the rounds: docs/experiments/2026-12-classifier-screening.md):
# each weight is stored as a whole multiple of it; a step of 0 keeps 7 significant digits.
DEFAULT_STEP = 0.01


def weight_multiples(coef, step):
    """The per-class weights as whole multiples of `step` (an integer matrix): each weight
    rounded to the nearest multiple, so weights below step / 2 in magnitude become 0."""
    import numpy as np
    return np.rint(np.asarray(coef) / step).astype(np.int64)


def stored_weights(model, step):
    """The per-class weights as the model file stores them (see write_linear_model)."""
    import numpy as np
    return weight_multiples(model.coef_, step) * step if step else np.asarray(model.coef_)


def write_linear_model(path, model, prob_a, prob_b, step=0.0):
    """The per-class linear SVMs as a LIBSVM model file (linear kernel, one support vector
    per class). LIBSVM's pairwise decision value for classes i < j is the sum of the
    coefficients times the kernel values of the support vectors of i and of j, less rho:
    the vector of class c carries +s against every later class and -s against every
    earlier one, and rho of (i, j) is b_j - b_i, so the value is s (v_i - v_j).x + b_i - b_j.

    With step 0, s is 1 and v_c the weights w_c with 7 significant digits. Otherwise s is
    the step and v_c the whole numbers nearest w_c / step: the file stores w_c rounded to
    multiples of the step, and weights below half a step are left out (a short integer
    instead of a long decimal, and a sparse vector). Returns the feature numbers (from 1)
    that carry a weight in some class."""
    import numpy as np
    classes = [int(v) for v in model.classes_]
    n = len(classes)
    bias = model.intercept_
    if step:
        weights = weight_multiples(model.coef_, step)
        plus, minus = repr(float(step)), repr(-float(step))
    else:
        weights = np.asarray(model.coef_)
        plus, minus = "1", "-1"
    with open(path, "w", encoding="ascii") as f:
        f.write("svm_type c_svc\nkernel_type linear\nnr_class %d\ntotal_sv %d\n" % (n, n))
        f.write("rho %s\n" % " ".join(repr(float(bias[j] - bias[i])) for i in range(n) for j in range(i + 1, n)))
        f.write("label %s\n" % " ".join(str(v) for v in classes))
        f.write("probA %s\n" % " ".join(repr(float(v)) for v in prob_a))
        f.write("probB %s\n" % " ".join(repr(float(v)) for v in prob_b))
        f.write("nr_sv %s\nSV\n" % " ".join("1" for _ in classes))
        for cls in range(n):
            coefs = [minus] * cls + [plus] * (n - 1 - cls)
            row = weights[cls]
            if step:
                pairs = ["%d:%d" % (k + 1, row[k]) for k in row.nonzero()[0]]
            else:
                pairs = ["%d:%.7g" % (k + 1, row[k]) for k in row.nonzero()[0]]
            f.write(" ".join(coefs + pairs) + " \n")
    return {int(k) + 1 for k in np.flatnonzero(np.any(weights != 0, axis=0))}
