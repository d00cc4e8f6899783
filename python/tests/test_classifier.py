"""Classifier over the committed fixture (体育 经济 科技) and a generated second model."""
import os
import sys
import threading

import pytest

from conftest import needs_jieba
from orvek_nlp import Classifier, EncodingError, OrvekError, ResourceError

TOO_SHORT = "文本内容太短或无效，不能确定类别"


@pytest.mark.parametrize("words, expected", [
    (["比赛", "球队", "冠军"], "体育"),
    (["球赛", "进球"], "体育"),          # 球赛 counts as 比赛
    (["市场", "股票", "银行"], "经济"),
    (["电脑", "软件", "芯片"], "科技"),
    (["未知", "词语"], TOO_SHORT),
    ([], TOO_SHORT),
])
def test_categories(readonly_classifier, words, expected):
    assert Classifier(str(readonly_classifier)).classify(words) == expected
    assert sorted(os.listdir(readonly_classifier)) == ["SVMModel", "Source.dat"]


def test_classifiers_with_different_resources_take_turns(readonly_classifier, synthetic_classifier):
    news = Classifier(str(readonly_classifier))
    synthetic = Classifier(str(synthetic_classifier))
    for _ in range(2):
        assert news.classify(["比赛", "球队"]) == "体育"
        assert synthetic.classify(["t0", "t1", "t2"]) == "class1"
        assert synthetic.classify(["比赛", "球队"]) == TOO_SHORT  # no table of the other model leaks in
        assert news.classify(["t0", "t1"]) == TOO_SHORT


def test_calls_from_threads_are_serialised(readonly_classifier):
    classifier = Classifier(str(readonly_classifier))
    cases = [(["比赛", "球队"], "体育"), (["银行", "投资"], "经济"), (["网络", "手机"], "科技")]
    failures = []

    def work(k):
        words, expected = cases[k % 3]
        for _ in range(20):
            got = classifier.classify(words)
            if got != expected:
                failures.append((k, got))

    threads = [threading.Thread(target=work, args=(k,)) for k in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


def test_bad_arguments(readonly_classifier):
    classifier = Classifier(str(readonly_classifier))
    with pytest.raises(TypeError, match="classify_text"):
        classifier.classify("比赛 球队")
    with pytest.raises(EncodingError, match="word 1"):
        classifier.classify(["比赛", "😀"])
    assert classifier.classify(["比赛"]) == "体育"


@pytest.mark.parametrize("how, message", [
    ("missing directory", "not a directory"),
    ("no model", "missing SVMModel"),
    ("short source", "broken classifier resources"),
    ("garbage model", "damaged model file .*/SVMModel: line 1"),
])
def test_missing_or_broken_resources(tmp_path, capfd, how, message):
    from broken_resources import broken_classifier
    from conftest import CLASSIFIER_FIXTURE
    directory = broken_classifier(CLASSIFIER_FIXTURE, tmp_path, how)
    with pytest.raises(ResourceError, match=message):
        Classifier(directory).classify(["比赛"])
    assert capfd.readouterr() == ("", "")


@needs_jieba
def test_classify_text_segments_with_jieba(readonly_classifier):
    classifier = Classifier(str(readonly_classifier))
    assert classifier.classify_text("球队赢得比赛冠军") == "体育"
    assert classifier.classify_text("😀 球队赢得比赛冠军 ") == "体育"  # no GBK form: left out


def test_classify_text_needs_no_jieba(readonly_classifier, monkeypatch):
    monkeypatch.setitem(sys.modules, "jieba", None)
    with_jieba_gone = Classifier(str(readonly_classifier)).classify_text("球队赢得比赛冠军")
    assert with_jieba_gone == Classifier(str(readonly_classifier)).classify(["球队", "赢得", "比赛", "冠军"])


def scheme_copy(tmp_path, scheme):
    """A copy of the fixture with the given TermScheme.txt text (None: no file)."""
    from conftest import CLASSIFIER_FIXTURE
    import shutil
    directory = tmp_path / "classifier"
    shutil.copytree(CLASSIFIER_FIXTURE, directory)
    if scheme is not None:
        (directory / "TermScheme.txt").write_text(scheme)
    return directory


@pytest.mark.parametrize("scheme, expected", [
    (None, TOO_SHORT),                          # no TermScheme.txt: the words only
    ("words\n", TOO_SHORT),
    ("words+chars 2-2\n", "体育"),               # 比赛 and 球队 come from the characters
])
def test_terms_follow_the_scheme_in_classify_and_document(tmp_path, scheme, expected):
    from orvek_nlp import Document
    directory = scheme_copy(tmp_path, scheme)
    assert Classifier(str(directory)).classify(["比", "赛", "球", "队"]) == expected
    assert Classifier(str(directory)).classify(["比赛", "球队"]) == "体育"
    # orvek_core's TextClassify reads the scheme of the directory it is given.
    assert Document("比/v 赛/v 球/n 队/n\n", classifier_resources=str(directory)).classify() == expected


@needs_jieba
def test_classify_text_segments_as_the_scheme_says(tmp_path):
    # Search-engine mode also gives 比赛 inside 比赛场; the default mode keeps 比赛场 whole, and
    # only the character bigrams of a words+chars model find 比赛 in it.
    import jieba
    if jieba.lcut("比赛场") != ["比赛场"] or "比赛" not in jieba.lcut_for_search("比赛场"):
        pytest.skip("this jieba dictionary segments 比赛场 differently")
    assert Classifier(str(scheme_copy(tmp_path / "w", None))).classify_text("比赛场") == "体育"
    assert Classifier(str(scheme_copy(tmp_path / "c", "words+chars 2-2"))).classify_text("比赛场") == "体育"
    assert Classifier(str(scheme_copy(tmp_path / "d", "words+chars 3-3"))).classify_text("比赛场") == TOO_SHORT


def test_unknown_scheme_is_refused_naming_the_file(tmp_path, capfd):
    from orvek_nlp import Document, DocumentError
    directory = scheme_copy(tmp_path, "words+letters 1-2\n")
    with pytest.raises(ResourceError, match="TermScheme.txt: unknown term scheme 'words\\+letters 1-2'") as error:
        Classifier(str(directory))
    assert str(directory / "TermScheme.txt") in str(error.value)
    with pytest.raises(DocumentError, match="TermScheme.txt: unknown term scheme"):
        Document("比赛/n\n", classifier_resources=str(directory)).classify()
    assert capfd.readouterr() == ("", "")


def test_the_k_most_probable_classes(readonly_classifier):
    classifier = Classifier(str(readonly_classifier))
    top = classifier.classify(["比赛", "球队"], k=2)
    assert [name for name, _ in top][0] == "体育" and len(top) == 2
    assert top[0][1] >= top[1][1]
    assert classifier.classify(["未知", "词语"], k=3) == []
    with pytest.raises(ValueError, match="k must be"):
        classifier.classify(["比赛"], k=0)
