"""Classifier training: the Source.dat writer against the library's loader, the label
order of a trained model, the training's terms against those clf-vectors builds, the
linear model file against LIBSVM, and a tiny corpus trained and classified end to end.
(The term scheme's own cases: tests/fixtures/term_schemes.txt, read by the C++ and the
package's tests.)"""
import filecmp
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.dirname(HERE))
import train_classifier as tc  # noqa: E402

BIN = os.environ.get("CLF_TOOLS", os.path.join(ROOT, "build", "bin"))
FIXTURE = os.path.join(ROOT, "tests", "fixtures", "classifier_corpus")


@pytest.fixture(scope="module")
def tools():
    return tc.Tools(BIN)


def dump(tools, directory):
    """The tables as the library's loader reads them from directory/Source.dat."""
    out = subprocess.run([tools.vectors, "dump", directory + os.sep], check=True, capture_output=True).stdout
    tables = {"vocab": {}, "merge": {}, "weight": {}, "label": {}}
    for line in out.split(b"\n"):
        if not line:
            continue
        kind, *fields = line.split(b"\t")
        if kind == b"average":
            tables["average"] = float(fields[0])
        elif kind == b"label":
            tables["label"][int(fields[0])] = fields[1].decode("gbk")
        elif kind == b"vocab":
            tables["vocab"][fields[0]] = int(fields[1])
        elif kind == b"weight":
            tables["weight"][fields[0]] = float(fields[1])
        else:
            tables["merge"][fields[0]] = fields[1]
    return tables


def test_source_file_round_trips_through_the_loader(tools, tmp_path):
    longest = ("体" * 14 + "x").encode("gbk")  # 29 bytes: fills the field up to its NUL
    terms = [
        ("比赛".encode("gbk"), 0.1, b""),
        (longest, 1e-300, b""),
        (b"NBA", 2.0 / 3.0, b""),
        (b"nba", 12345.678901234567, b"NBA"),
        ("ＮＢＡ".encode("gbk"), 7.0, b"NBA"),
    ]
    tables = {"terms": terms, "labels": ["NULL", "体育", "娱乐"], "average": 9.011199733207349}
    tools.write_source(tables, str(tmp_path))
    loaded = dump(tools, str(tmp_path))
    assert loaded["average"] == tables["average"]
    assert loaded["vocab"] == {term: i + 1 for i, (term, _, _) in enumerate(terms)}
    assert loaded["weight"] == {term: weight for term, weight, _ in terms}
    assert loaded["merge"] == {term: key for term, _, key in terms}
    assert loaded["label"] == {0: "NULL", 1: "体育", 2: "娱乐"}


@pytest.mark.parametrize("terms, labels", [
    ([(b"x" * 30, 1.0, b"")], ["NULL"]),                  # term without room for its NUL
    ([(b"x", 1.0, b""), (b"y", 1.0, b"x" * 10)], ["NULL"]),  # counting key of 10 bytes
    ([(b"x", 1.0, b"")], ["NULL", "体育体育体"]),             # label name of 10 GBK bytes
])
def test_writer_refuses_texts_without_room_for_their_nul(tools, tmp_path, terms, labels):
    tables = {"terms": terms, "labels": labels, "average": 1.0}
    with pytest.raises(subprocess.CalledProcessError):
        tools.write_source(tables, str(tmp_path))
    assert not (tmp_path / "Source.dat").exists()


def test_tables_keep_only_terms_that_fit_and_merge_variants_onto_the_smallest():
    long_word = ("体" * 15).encode("gbk")  # 30 bytes
    fitting = ("体" * 14).encode("gbk")
    docs = [([b"NBA", b"nba", long_word, fitting, b"once"], 0), ([b"nba", b"NBA", long_word, fitting], 1)]
    tables = tc.build_tables(docs, ["体育", "娱乐"], min_df=2)
    terms = {term: (weight, key) for term, weight, key in tables["terms"]}
    assert set(terms) == {b"NBA", b"nba", fitting}
    assert terms[b"NBA"][1] == b"" and terms[b"nba"][1] == b"NBA"
    assert tables["labels"] == ["NULL", "体育", "娱乐"]
    assert tables["average"] == 3.0


@pytest.mark.parametrize("cut, kept", [
    ("2", {b"pure", b"mixed", b"common"}),
    ("2p3", {b"pure", b"common"}),        # a two-headline term must stay in one class
    ("2p4", {b"pure"}),                   # ... and so must a three-headline one
    ("3", {b"common"}),
    ("1t1", {b"pure", b"single", b"mixed"}),  # three documents: the three most class-bound
])
def test_vocabulary_cut_drops_rare_terms_spread_over_classes(cut, kept):
    docs = [([b"pure", b"common"], 0), ([b"pure", b"mixed", b"common"], 0),
            ([b"mixed", b"common", b"single"], 1)]
    tables = tc.build_tables(docs, ["a", "b"], *tc.parse_cut(cut))
    assert {term for term, _, _ in tables["terms"]} == kept


def test_idf_power_raises_the_bm25_weights():
    docs = [([b"x", b"y"], 0), ([b"x"], 1), ([b"z"], 1)]
    plain = {t: w for t, w, _ in tc.build_tables(docs, ["a", "b"], 1)["terms"]}
    squared = {t: w for t, w, _ in tc.build_tables(docs, ["a", "b"], *tc.parse_cut("1^2"))["terms"]}
    assert squared == pytest.approx({t: w * w for t, w in plain.items()})


@pytest.mark.parametrize("label_line, expected", [
    (b"label 0 1 2", ["NULL", "财经", "体育", "游戏"]),
    (b"label 2 0 1", ["NULL", "游戏", "财经", "体育"]),
    (b"label 1 2", ["NULL", "体育", "游戏"]),
])
def test_label_table_follows_the_model_label_order(tmp_path, label_line, expected):
    model = tmp_path / "SVMModel"
    model.write_bytes(b"svm_type c_svc\nkernel_type linear\nnr_class 3\ntotal_sv 0\nrho 0 0 0\n" +
                      label_line + b"\nprobA 1 1 1\nprobB 0 0 0\nnr_sv 0 0 0\nSV\n")
    assert tc.label_table(str(model), ["财经", "体育", "游戏"]) == expected


def test_label_table_needs_a_classification_model(tmp_path):
    model = tmp_path / "SVMModel"
    model.write_bytes(b"svm_type epsilon_svr\nkernel_type linear\ntotal_sv 0\nrho 0\nSV\n")
    with pytest.raises(ValueError):
        tc.label_table(str(model), ["财经"])


def train_fixture(tools, directory, scheme=tc.DEFAULT_PARAMS["scheme"]):
    names = tc.read_class_names(os.path.join(FIXTURE, "class.txt"))
    corpus = tc.read_corpus(os.path.join(FIXTURE, "train.txt"))
    docs = [(words, label) for words, (_, label) in zip(tc.segment([t for t, _ in corpus], scheme), corpus)]
    # Every term: with eight headlines a class, a document-frequency cut leaves little.
    params = dict(tc.DEFAULT_PARAMS, scheme=scheme, cut="1")
    return names, tc.train_resources(tools, docs, names, params, str(directory))


@pytest.mark.parametrize("scheme", [tc.term_scheme.WORDS, tc.DEFAULT_PARAMS["scheme"]])
def test_tiny_corpus_trains_deterministically_and_classifies(tools, tmp_path, scheme):
    names, tables = train_fixture(tools, tmp_path / "a", scheme)
    # Ids 0 1 2 name finance, sports, game; the label table follows the model's label line.
    assert names == ["财经", "体育", "游戏"]
    assert tables["labels"] == ["NULL", "财经", "体育", "游戏"]
    assert dump(tools, str(tmp_path / "a"))["label"] == dict(enumerate(tables["labels"]))
    assert tc.term_scheme.load_scheme(str(tmp_path / "a")) == scheme

    headlines = ["球队比赛取胜 球员晋级决赛", "央行下调利率 银行贷款增加", "新游戏公测 玩家体验副本"]
    docs = [(words, 0) for words in tc.segment(headlines, scheme)]
    assert tools.answers(str(tmp_path / "a"), docs) == ["体育", "财经", "游戏"]

    train_fixture(tools, tmp_path / "b", scheme)
    for name in ("Source.dat", "SVMModel", "TermScheme.txt"):
        assert filecmp.cmp(tmp_path / "a" / name, tmp_path / "b" / name, shallow=False)


def test_training_and_the_hosts_build_the_same_terms(tools, tmp_path):
    """The training's terms (str words through orvek_nlp.terms, all documents in one call)
    and the terms clf-vectors, as every C++ host, builds from the documents' GBK words."""
    documents = [["NBA", "球队", "胜"], ["Ｆ１", "赛车", "2008", "年"], ["a", "·", "b"], ["单"], []]
    for scheme in (tc.term_scheme.WORDS, tc.term_scheme.TermScheme(1, 3), tc.term_scheme.TermScheme(2, 2),
                   tc.term_scheme.TermScheme(1, 3, 2), tc.term_scheme.TermScheme(2, 2, 4),
                   tc.term_scheme.TermScheme(1, 3, 1, (1, 3, 6)), tc.term_scheme.TermScheme(2, 2, 0, (2,))):
        tc.term_scheme.write_scheme(str(tmp_path), scheme)
        tc.write_docs(str(tmp_path / "docs"), [(words, 0) for words in documents])
        subprocess.run([tools.vectors, "terms", str(tmp_path) + os.sep, str(tmp_path / "docs"),
                        str(tmp_path / "terms")], check=True)
        lines = (tmp_path / "terms").read_bytes().split(b"\n")[:-1]
        assert [line.split(b" ") if line else [] for line in lines] == \
            [tc.gbk_terms(words, scheme) for words in documents], scheme
        # All documents at once, and the str terms encoded: the same.
        assert [terms for terms, _ in tc.gbk_documents([(words, 0) for words in documents], scheme)] == \
            [[term.encode("gbk") for term in tc.term_scheme.build_terms(words, scheme)] for words in documents]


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
    model = tc.fit_linear(x, y, 1.0)
    prob_a, prob_b = tc.probability_fit(x, y, [int(v) for v in model.classes_], 1.0)
    path = str(tmp_path / "model")
    tc.write_linear_model(path, model, prob_a, prob_b, step)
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
    scores = x @ tc.stored_weights(model, step).T + model.intercept_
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
    model = tc.fit_linear(x, y, 0.5, learner)
    prob_a, prob_b = tc.probability_fit(x, y, [int(v) for v in model.classes_], 0.5, learner)
    path = str(tmp_path / "model")
    tc.write_linear_model(path, model, prob_a, prob_b)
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
    weighted = tc.write_linear_model(str(path), model, [-3.0], [0.125], 0.005)
    # 0.0026 is nearer 0.005 than 0; the fourth feature rounds to 0 in both classes.
    assert weighted == {1, 2, 3}
    assert path.read_text().split("SV\n")[1] == "0.005 1:2 3:-60 \n-0.005 2:1 3:20 \n"
    exact = tc.write_linear_model(str(path), model, [-3.0], [0.125])
    assert exact == {1, 2, 3, 4}
    assert path.read_text().split("SV\n")[1] == "1 1:0.012 2:0.0004 3:-0.3 4:0.001 \n-1 2:0.0026 3:0.1 4:-0.002 \n"


def test_terms_without_a_model_weight_lose_only_their_merge_record(tools, tmp_path):
    """A term none of whose features carries a weight leaves the feature vector, but still
    counts in the document's length and normalisation: the other features keep their values."""
    terms = [(b"NBA", 1.5, b""), (b"nba", 1.5, b"NBA"), (b"x", 2.0, b""), (b"X", 2.0, b"x"), (b"y", 0.5, b""),
             (b"z", 1.0, None)]
    tables = {"terms": terms, "labels": ["NULL", "a", "b"], "average": 2.5}
    dropped = tc.drop_unweighted_merges(tables, {1, 5})
    assert dropped["terms"] == [(b"NBA", 1.5, b""), (b"nba", 1.5, b"NBA"), (b"x", 2.0, None), (b"X", 2.0, None),
                                (b"y", 0.5, b""), (b"z", 1.0, None)]
    vectors = {}
    for name, t in (("all", tables), ("dropped", dropped)):
        directory = tmp_path / name
        tools.write_source(t, str(directory))
        tc.term_scheme.write_scheme(str(directory), tc.term_scheme.WORDS)
        tools.libsvm_lines(str(directory), [(["nba", "x", "X", "y", "z"], 0)], str(directory / "out"))
        vectors[name] = (directory / "out").read_text().split()
        loaded = dump(tools, str(directory))
        assert loaded["vocab"] == {term: k + 1 for k, (term, _, _) in enumerate(terms)}
        assert loaded["weight"] == {term: weight for term, weight, _ in terms}
    assert dump(tools, str(tmp_path / "dropped"))["merge"] == {b"NBA": b"", b"nba": b"NBA", b"y": b""}
    assert [field for field in vectors["all"] if not field.startswith("3:")] == vectors["dropped"]
    assert len(vectors["dropped"]) == 3    # the label, NBA (counted from nba) and y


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
    model = tc.fit_linear(x, y, 0.5, "nb1")
    half = tc.fit_linear(x, y, 0.5, "nb0.5")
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
    nb = tc.fit_linear(x, y, 0.25, "nb1")
    svm = tc.fit_linear(x, y, 1.0, "ovr")
    step = tc.DEFAULT_PARAMS["step"]
    for extra in (0, 3, 1000):
        model = tc.fit_linear(x, y, 0.25, "nb1+svm1k%d" % extra)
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
