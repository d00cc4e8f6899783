"""Source.dat's tables: the writer against the library's loader, the vocabulary cut, the
BM25 weights and the merge table, the label order of a trained model, and the merge
records left out for terms without a model weight."""
import subprocess

import pytest

from classifier import vocabulary
from orvek_nlp import terms as term_scheme


def test_source_file_round_trips_through_the_loader(tools, dump, tmp_path):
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
    loaded = dump(str(tmp_path))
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
    tables = vocabulary.build_tables(docs, ["体育", "娱乐"], min_df=2)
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
    tables = vocabulary.build_tables(docs, ["a", "b"], *vocabulary.parse_cut(cut))
    assert {term for term, _, _ in tables["terms"]} == kept


def test_idf_power_raises_the_bm25_weights():
    docs = [([b"x", b"y"], 0), ([b"x"], 1), ([b"z"], 1)]
    plain = {t: w for t, w, _ in vocabulary.build_tables(docs, ["a", "b"], 1)["terms"]}
    squared = {t: w for t, w, _ in vocabulary.build_tables(docs, ["a", "b"], *vocabulary.parse_cut("1^2"))["terms"]}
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
    assert vocabulary.label_table(str(model), ["财经", "体育", "游戏"]) == expected


def test_label_table_needs_a_classification_model(tmp_path):
    model = tmp_path / "SVMModel"
    model.write_bytes(b"svm_type epsilon_svr\nkernel_type linear\ntotal_sv 0\nrho 0\nSV\n")
    with pytest.raises(ValueError):
        vocabulary.label_table(str(model), ["财经"])


def test_terms_without_a_model_weight_lose_only_their_merge_record(tools, dump, tmp_path):
    """A term none of whose features carries a weight leaves the feature vector, but still
    counts in the document's length and normalisation: the other features keep their values."""
    terms = [(b"NBA", 1.5, b""), (b"nba", 1.5, b"NBA"), (b"x", 2.0, b""), (b"X", 2.0, b"x"), (b"y", 0.5, b""),
             (b"z", 1.0, None)]
    tables = {"terms": terms, "labels": ["NULL", "a", "b"], "average": 2.5}
    dropped = vocabulary.drop_unweighted_merges(tables, {1, 5})
    assert dropped["terms"] == [(b"NBA", 1.5, b""), (b"nba", 1.5, b"NBA"), (b"x", 2.0, None), (b"X", 2.0, None),
                                (b"y", 0.5, b""), (b"z", 1.0, None)]
    vectors = {}
    for name, t in (("all", tables), ("dropped", dropped)):
        directory = tmp_path / name
        tools.write_source(t, str(directory))
        term_scheme.write_scheme(str(directory), term_scheme.WORDS)
        tools.libsvm_lines(str(directory), [(["nba", "x", "X", "y", "z"], 0)], str(directory / "out"))
        vectors[name] = (directory / "out").read_text().split()
        loaded = dump(str(directory))
        assert loaded["vocab"] == {term: k + 1 for k, (term, _, _) in enumerate(terms)}
        assert loaded["weight"] == {term: weight for term, weight, _ in terms}
    assert dump(str(tmp_path / "dropped"))["merge"] == {b"NBA": b"", b"nba": b"NBA", b"y": b""}
    assert [field for field in vectors["all"] if not field.startswith("3:")] == vectors["dropped"]
    assert len(vectors["dropped"]) == 3    # the label, NBA (counted from nba) and y
