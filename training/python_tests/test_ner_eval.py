"""ner-eval's tables on the bundled resources: every one of its systems is scored, also the
one with an empty rule list for resources whose search settings name an end-character file
(resources/ner), which must come along into that table's directory."""
import os
import subprocess

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CORPUS = os.path.join(ROOT, "..", "shared", "corpora", "pd1998", "199801-train.txt")


@pytest.mark.parametrize("resources", ["ner", "ner-raw"])
def test_every_system_is_scored(resources):
    ner_eval = os.path.join(ROOT, "build", "bin", "ner-eval")
    if not os.access(ner_eval, os.X_OK):
        pytest.skip("needs the normal build's ner-eval (./run build)")
    if not os.path.exists(CORPUS):
        pytest.skip("needs the shared corpus")
    run = subprocess.run([ner_eval, "--resources", os.path.join(ROOT, "resources", resources), "--corpus", CORPUS,
                          "--days", "24", "--scores"], stdin=subprocess.DEVNULL, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    scores = {}
    for line in run.stdout.splitlines():
        if line.startswith("SCORE\t"):
            _, system, cls, gold, tagged, correct = line.split("\t")
            scores[system, cls] = (int(gold), int(tagged), int(correct))
    assert {system for system, _ in scores} == {"pos", "model", "bare", "rules"}
    gold = scores["pos", "overall"][0]
    assert gold > 1000
    for system in ("model", "bare", "rules"):
        assert scores[system, "overall"][0] == gold
        assert scores[system, "overall"][2] > 0.8 * gold, (system, scores[system, "overall"])
    assert "not tagged word by word" not in run.stdout
