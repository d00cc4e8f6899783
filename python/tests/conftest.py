"""Shared fixtures: the package from this source tree, the generated test resources."""
import os
import shutil
import subprocess
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "python_support"))

NER_FIXTURE = os.environ["NER_FIXTURE"]
CLASSIFIER_FIXTURE = os.environ["CLASSIFIER_FIXTURE"]


@pytest.fixture
def ner_copy(tmp_path):
    """A scratch copy of the tagger fixture, to change or break."""
    target = tmp_path / "ner"
    shutil.copytree(NER_FIXTURE, target)
    return target


@pytest.fixture(scope="session")
def readonly_classifier(tmp_path_factory):
    """The classifier fixture in a read-only directory: nothing may be written next to it."""
    target = tmp_path_factory.mktemp("readonly") / "classifier"
    target.mkdir()
    for name in ("Source.dat", "SVMModel"):
        shutil.copy(os.path.join(CLASSIFIER_FIXTURE, name), target / name)
    os.chmod(target, 0o555)
    yield target
    os.chmod(target, 0o755)


@pytest.fixture(scope="session")
def synthetic_classifier(tmp_path_factory):
    """A second, different classifier: labels class1, class2; words t0-t4 and t5-t9."""
    target = tmp_path_factory.mktemp("synthetic") / "classifier"
    target.mkdir()
    subprocess.run([os.environ["MAKE_CLASSIFIER_DATA"], "synthetic", str(target), "2", "6", "20"], check=True)
    return target


def have_jieba():
    try:
        import jieba  # noqa: F401
    except ImportError:
        return False
    return True


needs_jieba = pytest.mark.skipif(not have_jieba(), reason="python3-jieba is not installed")
