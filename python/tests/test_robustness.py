"""Damaged input through the package: damaged models refused (in a child process, so a
crash fails the test instead of ending the run), text the libraries would cut short at a
NUL refused, requests that can only give nothing refused, sentence numbers that would
wrap, non-ASCII paths, and failures that name the user's file and the reason."""
import os
import re
import shutil
import subprocess
import sys
import textwrap

import pytest

from conftest import CLASSIFIER_FIXTURE, NER_FIXTURE, needs_jieba
from orvek_nlp import Classifier, Document, DocumentError, ResourceError, Tagger

PACKAGE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run_child(script, **env):
    """Runs `script` in a fresh python3 with the package; returns (status, stdout, stderr)."""
    full_env = dict(os.environ, PYTHONPATH=PACKAGE_DIR)
    full_env.update(env)
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(script)], capture_output=True, env=full_env,
                          timeout=120)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


@pytest.fixture
def damaged_classifiers(tmp_path):
    """Classifier directories whose models crashed LIBSVM's reader."""
    from broken_resources import broken_classifier
    return [broken_classifier(CLASSIFIER_FIXTURE, tmp_path, how) for how in ("truncated model",
                                                                              "huge support vector count")]


@pytest.mark.parametrize("how", ["Classifier", "Document"])
def test_damaged_models_raise_naming_the_users_file(damaged_classifiers, how):
    for directory in damaged_classifiers:
        status, out, err = run_child("""
            from orvek_nlp import Classifier, Document, OrvekError
            try:
                if %(how)r == "Classifier":
                    Classifier(%(dir)r).classify(["比赛", "球队"])
                else:
                    Document("比赛/n 球队/n\\n", classifier_resources=%(dir)r).classify()
            except OrvekError as error:
                print(type(error).__name__, error)
            """ % {"dir": str(directory), "how": how})
        assert status == 0, err
        assert "damaged model file %s/SVMModel: line " % directory in out, out
        assert "orvek_nlp-" not in out, out  # never the private links
        assert out.startswith("ResourceError" if how == "Classifier" else "DocumentError"), out


def test_text_with_a_nul_is_refused(readonly_classifier):
    tagger = Tagger(NER_FIXTURE)
    with pytest.raises(ValueError, match=r"the sentence holds a NUL character \(at 9\)"):
        tagger.tag("李明/nh 到/v\0 上海/ns")
    with pytest.raises(ValueError, match="NUL"):
        Document("李明/nh\0 到/v\n")
    with pytest.raises(ValueError, match="word 1 holds a NUL"):
        Classifier(str(readonly_classifier)).classify(["比赛", "球\0队"])


def test_requests_that_can_only_give_nothing_or_the_wrong_thing_are_refused():
    with pytest.raises(ValueError, match="all off"):
        Tagger(NER_FIXTURE, names=False, times=False, numbers=False)
    Tagger(NER_FIXTURE, names=False, times=False)  # one group is enough
    with pytest.raises(TypeError, match="tag_text.. takes str, not NoneType"):
        Tagger(NER_FIXTURE).tag_text(None)
    with pytest.raises(TypeError, match="classify_text.. takes str"):
        Classifier(CLASSIFIER_FIXTURE).classify_text(None)


def test_sentence_numbers_never_wrap_to_another_sentence():
    doc = Document("李明/nh 到/v 。/w 上海/ns 。/w\n")
    assert doc.words(1) == ["上海", "。"]
    for index in (2 ** 32 + 1, 2 ** 31, -1, 2 ** 64):
        for read in (doc.words, doc.pos_tags, doc.entities, doc.sentence):
            with pytest.raises(IndexError):
                read(index)
    with pytest.raises(TypeError):
        doc.words(1.0)


def test_non_ascii_resource_paths_and_tmpdir(tmp_path):
    base = tmp_path / "资源"
    shutil.copytree(NER_FIXTURE, base / "ner")
    shutil.copytree(CLASSIFIER_FIXTURE, base / "classifier")
    (base / "临时").mkdir()
    paths = {"ner": str(base / "ner"), "clf": str(base / "classifier"), "doc": str(base / "文档.txt")}
    script = """
        from orvek_nlp import Classifier, Document, Tagger
        print(Tagger(%(ner)r, format="bracketed").tag("李明/nh 到/v"))
        print(Classifier(%(clf)r).classify(["比赛", "球队", "冠军"]))
        doc = Document.from_file(%(doc)r, ner_resources=%(ner)r, classifier_resources=%(clf)r)
        print(doc.ner().entities(0), doc.classify())
        """ % paths
    status, out, err = run_child(script, TMPDIR=str(base / "临时"))
    assert status != 0 and "文档.txt" in err  # the document does not exist yet
    (base / "文档.txt").write_bytes("李明/nh 到/v 比赛/n\n".encode("gbk"))
    status, out, err = run_child(script, TMPDIR=str(base / "临时"))
    assert (status, err) == (0, ""), err
    assert out.splitlines() == ["[李明/nh]Nh 到/v ", "体育", "['S-Nh', 'O', 'O'] 体育"]


def test_document_files_that_cannot_be_loaded_are_named_with_the_reason(tmp_path):
    for load in (Document.from_file, Document.from_xml):
        with pytest.raises(DocumentError, match="cannot load the document from %s: No such file or directory"
                           % (tmp_path / "missing")):
            load(tmp_path / "missing")
        with pytest.raises(DocumentError, match="cannot load the document from %s: Is a directory" % tmp_path):
            load(tmp_path)


def test_other_threads_output_survives_loads_and_classifications(tmp_path):
    # Loads and classifications while another thread prints: every line arrives, and what
    # the process writes afterwards still reaches its standard output.
    from broken_resources import broken_tagger
    broken = broken_tagger(NER_FIXTURE, tmp_path, "garbage model")
    status, out, err = run_child("""
        import sys, threading
        from orvek_nlp import Classifier, ResourceError, Tagger
        def printer():
            for k in range(20000):
                print("line", k)
        thread = threading.Thread(target=printer)
        thread.start()
        classifier = Classifier(%r)
        for k in range(300):
            classifier.classify(["比赛", "球队"])
            if k %% 30 == 0:
                Tagger(%r).tag("李明/nh 到/v 上海/ns")
                try:
                    Tagger(%r)
                except ResourceError:
                    pass
        thread.join()
        print("after")
    """ % (CLASSIFIER_FIXTURE, NER_FIXTURE, str(broken)))
    assert status == 0, err
    lines = out.splitlines()
    assert lines[:-1] == ["line %d" % k for k in range(20000)]
    assert lines[-1] == "after"
    assert err == ""


def test_two_processes_classify_against_one_read_only_directory(readonly_classifier):
    # Nothing is written next to the resources, so processes cannot mix their answers.
    script = """
        from orvek_nlp import Classifier
        c = Classifier(%r)
        words = [["比赛", "球队"], ["股票", "市场"], ["手机", "芯片"]]
        wanted = [c.classify(w) for w in words]
        wrong = sum(c.classify(words[k %% 3]) != wanted[k %% 3] for k in range(600))
        print(wrong)
    """ % str(readonly_classifier)
    full_env = dict(os.environ, PYTHONPATH=PACKAGE_DIR)
    children = [subprocess.Popen([sys.executable, "-c", textwrap.dedent(script)], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=full_env) for _ in range(2)]
    for child in children:
        out, err = child.communicate(timeout=120)
        assert child.returncode == 0, err
        assert out.decode().strip() == "0"


@needs_jieba
@pytest.mark.parametrize("name", ["SegmenterWords.txt", "Segmenter.txt", "SegmenterTags.txt"])
def test_damaged_segmenter_files_are_named(tmp_path, name):
    directory = tmp_path / "raw"
    shutil.copytree(NER_FIXTURE, directory)
    (directory / name).write_bytes(b"\xff\xfe bad \x00\n")
    with pytest.raises(ResourceError, match=re.escape(str(directory / name))):
        Tagger(str(directory)).entities("李明到上海。")


def resources_saying(tmp_path, kind):
    directory = tmp_path / kind
    shutil.copytree(NER_FIXTURE, directory)
    (directory / "Search.txt").write_text("input %s\n" % kind)
    return str(directory)


def test_raw_text_resources_are_refused_for_segmented_input(tmp_path):
    tagger = Tagger(resources_saying(tmp_path, "raw-text"))
    with pytest.raises(ResourceError, match="are for raw text, not for segmented word/pos sentences"):
        tagger.tag("李明/nh 到/v")
    # Resources that say nothing serve both, as any host's own directory does.
    assert Tagger(NER_FIXTURE).tag("李明/nh 到/v")


@needs_jieba
def test_segmented_input_resources_are_refused_for_raw_text(tmp_path):
    tagger = Tagger(resources_saying(tmp_path, "segmented"))
    with pytest.raises(ResourceError, match="are for segmented word/pos sentences, not for raw text"):
        tagger.entities("李明到上海。")
    assert tagger.tag("李明/nh 到/v")
