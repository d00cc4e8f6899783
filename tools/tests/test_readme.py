"""The README's shell, Python and C examples and those of docs/c-api.md, run exactly as
written from a scratch
directory laid out like a fresh clone after the quick start (build/, python/, resources/
are links into this tree). They use the bundled resources, so they are skipped until
resources/ holds them.

Environment (set by ctest): SOURCE_DIR, BUILD_DIR.
"""
import json
import os
import re
import subprocess

import pytest

SOURCE = os.environ["SOURCE_DIR"]
BUILD = os.environ["BUILD_DIR"]
SENTENCE_WORDS = ["李明/nh", "到/v", "上海/ns", "参加/v", "会议/n"]


def examples(page="README.md", marker="readme-example"):
    """{name: (shell text, shown output lines or None)} from the marked blocks of a page."""
    with open(os.path.join(SOURCE, page), encoding="utf-8") as readme:
        text = readme.read()
    found = {}
    pattern = re.compile(r"<!-- %s: (\w+) -->\n```sh\n(.*?)```\n(?:\nOutput:\n\n```text\n(.*?)```\n)?" % marker,
                         re.S)
    for match in pattern.finditer(text):
        shown = match.group(3).splitlines() if match.group(3) is not None else None
        found[match.group(1)] = (match.group(2), shown)
    return found


EXAMPLES = examples()
DOC_EXAMPLES = examples(os.path.join("docs", "c-api.md"), "doc-example")


def test_the_readme_has_all_its_examples():
    assert sorted(EXAMPLES) == ["bulk", "c", "python", "raw_python", "raw_shell", "shell"]
    assert sorted(DOC_EXAMPLES) == ["c_text"]


def bundled(kind, name):
    return os.path.exists(os.path.join(SOURCE, "resources", kind, name))


def run_example(name, tmp_path, found=EXAMPLES):
    for link in ("build", "python", "resources"):
        os.symlink(BUILD if link == "build" else os.path.join(SOURCE, link), tmp_path / link)
    script, shown = found[name]
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PKG_CONFIG_PATH")}
    result = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", script], cwd=tmp_path, capture_output=True,
                            env=env, timeout=300)
    stdout = result.stdout.decode("utf-8")
    assert result.returncode == 0, "%s\n%s" % (stdout, result.stderr.decode("utf-8", "replace"))
    assert result.stderr == b"", result.stderr.decode("utf-8", "replace")
    lines = stdout.splitlines()
    if shown is not None:  # the output pasted below the example has the same shape
        assert len(lines) == len(shown), (lines, shown)
    return lines


def words_in_order(line, words):
    """The words of the example sentence appear in line in order, whatever the mark-up."""
    pos = 0
    for word in words:
        pos = line.find(word, pos)
        if pos < 0:
            return False
        pos += len(word)
    return True


@pytest.mark.skipif(not (bundled("ner", "MEneBIO") and bundled("classifier", "SVMModel")),
                    reason="the bundled resources are not in resources/ yet")
def test_shell_example(tmp_path):
    lines = run_example("shell", tmp_path)
    assert len(lines) == 2
    assert words_in_order(lines[0], SENTENCE_WORDS)
    assert lines[1] == "体育"


@pytest.mark.skipif(not (bundled("ner", "MEneBIO") and bundled("classifier", "SVMModel")),
                    reason="the bundled resources are not in resources/ yet")
def test_python_example(tmp_path):
    lines = run_example("python", tmp_path)
    assert len(lines) == 5
    assert words_in_order(lines[0], SENTENCE_WORDS)
    assert words_in_order(lines[1], ["李明", "到", "上海", "参加", "会议", "。"])
    assert lines[2:4] == ["体育", "体育"]
    assert lines[4].startswith("['李明', '到', '上海', '参加', '会议'] [")


@pytest.mark.skipif(not bundled("classifier", "SVMModel"), reason="the bundled resources are not in resources/ yet")
def test_demo_classifies_every_example_headline():
    """scripts/demo_classifier.py (part of ./run demo) on the bundled resources."""
    import sys
    sys.path.insert(0, os.path.join(SOURCE, "scripts"))
    import demo_classifier
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    result = subprocess.run(["/usr/bin/python3", os.path.join(SOURCE, "scripts", "demo_classifier.py")],
                            capture_output=True, env=env, timeout=300)
    assert result.returncode == 0, result.stderr.decode("utf-8", "replace")
    answers = [line.strip()[3:] for line in result.stdout.decode("utf-8").splitlines() if line.startswith("  -> ")]
    assert answers == [category for _, category in demo_classifier.HEADLINES]


@pytest.mark.skipif(not (bundled("ner", "MEneBIO") and bundled("classifier", "SVMModel")),
                    reason="the bundled resources are not in resources/ yet")
def test_raw_shell_example(tmp_path):
    lines = run_example("raw_shell", tmp_path)
    assert len(lines) == 2
    entities = [(e["text"], e["class"]) for e in json.loads(lines[0])["entities"]]
    assert ("李明", "Nh") in entities and ("上海", "Ns") in entities
    assert json.loads(lines[1])["class"]


@pytest.mark.skipif(not bundled("ner", "MEneBIO"), reason="the bundled resources are not in resources/ yet")
def test_bulk_example(tmp_path):
    pytest.importorskip("distributed")
    lines = run_example("bulk", tmp_path)
    assert lines[0].startswith("orvek-nlp: 2 lines in, 2 lines out, 0 could not be converted;")
    assert len(lines) == 3 and ("王芳", "Nh") in [(e["text"], e["class"]) for e in json.loads(lines[2])["entities"]]


@pytest.mark.skipif(not bundled("ner", "MEneBIO"), reason="the bundled resources are not in resources/ yet")
def test_raw_python_example(tmp_path):
    lines = run_example("raw_python", tmp_path)
    assert lines == ["[Entity(start=0, end=2, text='李明', label='Nh'), Entity(start=3, end=5, text='上海', label='Ns')]"]


@pytest.mark.skipif(not bundled("ner", "MEneBIO"), reason="the bundled resources are not in resources/ yet")
def test_c_example(tmp_path):
    lines = run_example("c", tmp_path)
    assert len(lines) == 1
    assert words_in_order(lines[0], SENTENCE_WORDS)


@pytest.mark.skipif(not (bundled("ner-raw", "MEneBIO") and bundled("classifier", "SVMModel")),
                    reason="the bundled resources are not in resources/ yet")
def test_raw_text_c_example(tmp_path):
    """docs/c-api.md's raw-text program: UTF-8 text in, entity spans (characters) and the
    category out, from an installed tree (the segmenter's tables found beside lib/)."""
    lines = run_example("c_text", tmp_path, DOC_EXAMPLES)
    assert lines == DOC_EXAMPLES["c_text"][1]
    assert lines == ["Nh 0 2 李明", "Ns 3 5 上海", "体育"]
