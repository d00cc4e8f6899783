"""A tiny corpus trained and classified end to end, twice to the same bytes."""
import filecmp
import os

import pytest

from classifier import corpus, resources
from orvek_nlp import terms as term_scheme

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
FIXTURE = os.path.join(ROOT, "tests", "fixtures", "classifier_corpus")


def train_fixture(tools, directory, scheme=resources.DEFAULT_PARAMS["scheme"]):
    names = corpus.read_class_names(os.path.join(FIXTURE, "class.txt"))
    headlines = corpus.read_corpus(os.path.join(FIXTURE, "train.txt"))
    docs = [(words, label) for words, (_, label) in zip(corpus.segment([t for t, _ in headlines], scheme), headlines)]
    # Every term: with eight headlines a class, a document-frequency cut leaves little.
    params = dict(resources.DEFAULT_PARAMS, scheme=scheme, cut="1")
    return names, resources.train_resources(tools, docs, names, params, str(directory))


@pytest.mark.parametrize("scheme", [term_scheme.WORDS, resources.DEFAULT_PARAMS["scheme"]])
def test_tiny_corpus_trains_deterministically_and_classifies(tools, dump, tmp_path, scheme):
    names, tables = train_fixture(tools, tmp_path / "a", scheme)
    # Ids 0 1 2 name finance, sports, game; the label table follows the model's label line.
    assert names == ["财经", "体育", "游戏"]
    assert tables["labels"] == ["NULL", "财经", "体育", "游戏"]
    assert dump(str(tmp_path / "a"))["label"] == dict(enumerate(tables["labels"]))
    assert term_scheme.load_scheme(str(tmp_path / "a")) == scheme

    headlines = ["球队比赛取胜 球员晋级决赛", "央行下调利率 银行贷款增加", "新游戏公测 玩家体验副本"]
    docs = [(words, 0) for words in corpus.segment(headlines, scheme)]
    assert tools.answers(str(tmp_path / "a"), docs) == ["体育", "财经", "游戏"]

    train_fixture(tools, tmp_path / "b", scheme)
    for name in ("Source.dat", "SVMModel", "TermScheme.txt"):
        assert filecmp.cmp(tmp_path / "a" / name, tmp_path / "b" / name, shallow=False)
