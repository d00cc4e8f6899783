"""The linear model file against LIBSVM: its predictions and votes are the per-class
scores', whichever learner made them, and the weight step stores short multiples."""
import subprocess

import pytest

from classifier import learners, sigmoid, svm_model


@pytest.mark.parametrize("step", [0.0, 0.05])
def test_linear_model_matches_libsvm_prediction(tmp_path, step):
    """LIBSVM reads the written model and ranks the classes as the per-class scores of the
    stored weights do (with a step: the weights rounded to its multiples)."""
    import numpy as np
    import scipy.sparse as sp
    rng = np.random.RandomState(0)
    y = np.repeat([3, 1, 2], 20)     # label values out of order: the model keeps them sorted
    signal = np.vstack([np.eye(5)[{3: 0, 1: 1, 2: 2}[label]] for label in y])
    x = sp.csr_matrix(signal * (0.5 + rng.rand(60, 5)) + rng.rand(60, 5) * (rng.rand(60, 5) > 0.6))
    model = learners.fit_linear(x, y, 1.0)
    prob_a, prob_b = sigmoid.probability_fit(x, y, [int(v) for v in model.classes_], 1.0)
    path = str(tmp_path / "model")
    svm_model.write_linear_model(path, model, prob_a, prob_b, step)
    test = tmp_path / "test.svm"
    lines = []
    for row in range(x.shape[0]):
        r = x.getrow(row)
        lines.append("0 " + " ".join("%d:%r" % (k + 1, float(v)) for k, v in zip(r.indices, r.data)))
    test.write_text("\n".join(lines) + "\n")
    subprocess.run(["svm-predict", "-b", "1", str(test), path, str(tmp_path / "out")],
                   check=True, capture_output=True)
    rows = (tmp_path / "out").read_text().split("\n")
    assert rows[0] == "labels 1 2 3"
    scores = x @ svm_model.stored_weights(model, step).T + model.intercept_
    for k, line in enumerate(rows[1:61]):
        fields = line.split()
        probabilities = [float(v) for v in fields[1:]]
        # The most probable class is the class with the highest per-class score.
        assert int(float(fields[0])) == model.classes_[int(np.argmax(scores[k]))], k
        assert np.argmax(probabilities) == np.argmax(scores[k]), k


@pytest.mark.parametrize("learner", ["ovr", "hinge", "bal", "nb1", "nb0.25", "nb1+svm1k2"])
def test_every_learner_writes_its_per_class_scores_into_the_model(tmp_path, learner):
    """LIBSVM's one-against-one votes on the written model pick the class with the highest
    per-class score (the pairwise values are score differences), whichever learner made it."""
    import numpy as np
    import scipy.sparse as sp
    rng = np.random.RandomState(2)
    y = np.repeat([2, 0, 1, 3], 15)
    x = sp.csr_matrix(np.eye(6)[y] * (0.3 + rng.rand(60, 6)) + rng.rand(60, 6) * (rng.rand(60, 6) > 0.5))
    model = learners.fit_linear(x, y, 0.5, learner)
    prob_a, prob_b = sigmoid.probability_fit(x, y, [int(v) for v in model.classes_], 0.5, learner)
    path = str(tmp_path / "model")
    svm_model.write_linear_model(path, model, prob_a, prob_b)
    test = tmp_path / "test.svm"
    test.write_text("".join("0 " + " ".join("%d:%r" % (k + 1, float(v)) for k, v in zip(r.indices, r.data)) + "\n"
                            for r in (x.getrow(i) for i in range(x.shape[0]))))
    subprocess.run(["svm-predict", str(test), path, str(tmp_path / "out")], check=True, capture_output=True)
    voted = [int(float(v)) for v in (tmp_path / "out").read_text().split()]
    assert voted == list(model.predict(x))


class FixedModel:
    """Per-class weights and biases as a trained model holds them."""

    def __init__(self, coef, intercept, classes):
        import numpy as np
        self.coef_, self.intercept_, self.classes_ = np.array(coef), np.array(intercept), np.array(classes)


def test_weight_step_stores_short_multiples_and_leaves_out_the_smallest(tmp_path):
    model = FixedModel([[0.012, 0.0004, -0.3, 0.001], [0.0, 0.0026, 0.1, -0.002]], [0.5, -0.25], [4, 7])
    path = tmp_path / "model"
    weighted = svm_model.write_linear_model(str(path), model, [-3.0], [0.125], 0.005)
    # 0.0026 is nearer 0.005 than 0; the fourth feature rounds to 0 in both classes.
    assert weighted == {1, 2, 3}
    assert path.read_text().split("SV\n")[1] == "0.005 1:2 3:-60 \n-0.005 2:1 3:20 \n"
    exact = svm_model.write_linear_model(str(path), model, [-3.0], [0.125])
    assert exact == {1, 2, 3, 4}
    assert path.read_text().split("SV\n")[1] == "1 1:0.012 2:0.0004 3:-0.3 4:0.001 \n-1 2:0.0026 3:0.1 4:-0.002 \n"
