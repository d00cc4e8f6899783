"""The training scripts build into a scratch directory beside the target and rename it into
place only at the end: a run that fails (here: a corpus file without one sentence) leaves
the shipped files as they were and no scratch directory behind."""
import os
import subprocess

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


@pytest.mark.parametrize("script, target_env", [
    ("training/ner/train_ner.sh", "NER_OUT"),
    ("training/ner/train_ner_raw.sh", "NER_RAW_OUT"),
])
def test_a_failed_run_keeps_the_target(tmp_path, script, target_env):
    if not os.access(os.path.join(ROOT, "build", "bin", "ner-train"), os.X_OK):
        pytest.skip("needs the normal build's ner-train (./run build)")
    corpus = tmp_path / "corpus.txt"
    corpus.write_text("no sentence here\n", encoding="gbk")  # no paragraph id, no words
    target = tmp_path / "shipped" / "ner"
    target.mkdir(parents=True)
    (target / "MEneBIO").write_bytes(b"the shipped model")
    env = dict(os.environ, NER_CORPUS=str(corpus), **{target_env: str(target)})
    run = subprocess.run(["bash", os.path.join(ROOT, script)] + (["--no-dev"] if "raw" not in script else []),
                         cwd=ROOT, env=env, stdin=subprocess.DEVNULL, capture_output=True)
    assert run.returncode != 0, run.stdout.decode()
    assert sorted(os.listdir(target)) == ["MEneBIO"]
    assert (target / "MEneBIO").read_bytes() == b"the shipped model"
    assert os.listdir(target.parent) == ["ner"]  # no scratch directory left beside it
