"""The orvek-nlp command driven as a user drives it (the build's program, and python3 -m
orvek_nlp): JSON lines and the other formats, messages for bad lines with their numbers,
exit statuses, standard input and files, the progress line, and one bulk run on a local
Dask cluster against the single-process output."""
import json
import os
import re
import shutil
import subprocess
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "python_support"))
from terminal import run_with_terminal_stderr  # noqa: E402

from conftest import CLASSIFIER_FIXTURE, NER_FIXTURE, needs_jieba

PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAM = os.environ.get("ORVEK_NLP_PROGRAM")
COMMAND = [PROGRAM] if PROGRAM else [sys.executable, "-m", "orvek_nlp"]
TOO_SHORT = "文本内容太短或无效，不能确定类别"


def run(*args, stdin=b"", command=None, cwd=None):
    env = dict(os.environ)
    env["PYTHONPATH"] = PYTHON_DIR
    return subprocess.run((command or COMMAND) + list(args), input=stdin, capture_output=True, env=env, cwd=cwd,
                          timeout=300)


def ok(*args, stdin=b""):
    result = run(*args, stdin=stdin)
    assert result.returncode == 0, result.stderr.decode()
    assert result.stderr == b""
    return result.stdout.decode()


def tag(*args, stdin=""):
    return ok("tag", "--resources", NER_FIXTURE, *args, stdin=stdin.encode())


def classify(*args, stdin=""):
    return ok("classify", "--resources", CLASSIFIER_FIXTURE, *args, stdin=stdin.encode())


# --- tagging ---------------------------------------------------------------------------

@needs_jieba
def test_raw_text_json_lines():
    text = "李明到上海参加会议。王芳在北京工作。\n\n  李明来了\r\n"
    lines = tag(stdin=text).splitlines()
    assert len(lines) == 3  # one object per input line, empty lines included
    inputs = ["李明到上海参加会议。王芳在北京工作。", "", "  李明来了"]
    for line, source in zip(lines, inputs):
        entities = json.loads(line)["entities"]
        for e in entities:
            assert sorted(e) == ["class", "end", "start", "text"]
            assert source[e["start"]:e["end"]] == e["text"]
        assert [e["start"] for e in entities] == sorted(e["start"] for e in entities)
    first = {(e["text"], e["class"]) for e in json.loads(lines[0])["entities"]}
    assert {("李明", "Nh"), ("上海", "Ns"), ("王芳", "Nh"), ("北京", "Ns")} <= first
    assert json.loads(lines[1]) == {"entities": []}
    assert [(e["start"], e["text"]) for e in json.loads(lines[2])["entities"]][:1] == [(2, "李明")]


@needs_jieba
def test_raw_text_bracketed_and_groups():
    assert tag("--format", "bracketed", stdin="李明到上海参加会议。\n") == "[李明]Nh到[上海]Ns参加会议。\n"
    assert tag("--format", "bracketed", "--groups", "times", stdin="李明到上海参加会议。\n") == "李明到上海参加会议。\n"


@pytest.mark.parametrize("args, expected", [
    (["--format", "bracketed"], "[东方/nz 公司/n]Ni 在/p [2008年/nt]Nr 邀请/v [李明/nh]Nh \n"),
    (["--format", "tagged"], "东方/nz#B-Ni 公司/n#E-Ni 在/p#O 2008年/nt#S-Nr 邀请/v#O 李明/nh#S-Nh \n"),
    (["--format", "merged", "--groups", "names"], "东方公司/ni#Ni 在/p#O 2008年/nt#O 邀请/v#O 李明/nh#Nh \n"),
    ([], '{"entities": [{"start": 0, "end": 4, "text": "东方公司", "class": "Ni"}, '
         '{"start": 5, "end": 10, "text": "2008年", "class": "Nr"}, '
         '{"start": 12, "end": 14, "text": "李明", "class": "Nh"}]}\n'),
])
def test_segmented_input(args, expected):
    assert tag("--input", "segmented", *args, stdin="东方/nz 公司/n 在/p 2008年/nt 邀请/v 李明/nh\n") == expected


# Lines that cannot be converted: reported with their number, replaced so that the output
# stays aligned with the input.
BAD_CASES = [
    (["tag", "--resources", NER_FIXTURE], b"\xff\xfe", '{"error": "not valid UTF-8"}',
     "not valid UTF-8; an error object written"),
    (["tag", "--resources", NER_FIXTURE, "--format", "bracketed"], b"\xe6\x9d\x8e\xff", b"\xe6\x9d\x8e\xff",
     "not valid UTF-8; copied unchanged"),
    (["tag", "--resources", NER_FIXTURE, "--input", "segmented", "--format", "bracketed"],
     "😀/n 李明/nh".encode(), "😀/n 李明/nh".encode(), "has a character with no GBK form; copied unchanged"),
    (["tag", "--resources", NER_FIXTURE, "--input", "segmented"], "😀/n".encode(),
     '{"error": "has a character with no GBK form"}', "has a character with no GBK form; an error object written"),
    (["classify", "--resources", CLASSIFIER_FIXTURE, "--format", "plain"], b"\xc0\xee", "", "an empty line written"),
    (["classify", "--resources", CLASSIFIER_FIXTURE], b"\xc0\xee", '{"error": "not valid UTF-8"}',
     "an error object written"),
    (["tag", "--resources", NER_FIXTURE, "--input", "segmented"], b"\xe6\x9d\x8e/nh\x00/n",
     '{"error": "holds a NUL byte"}', "holds a NUL byte; an error object written"),
    (["classify", "--resources", CLASSIFIER_FIXTURE, "--input", "words"], b"\x00", '{"error": "holds a NUL byte"}',
     "holds a NUL byte; an error object written"),
    # Longer than the limit, with and without a line end inside the first read.
    (["tag", "--resources", NER_FIXTURE, "--input", "segmented", "--max-line-bytes", "20"], b"x/n " * 300,
     '{"error": "longer than 20 bytes (--max-line-bytes)"}', "an error object written"),
    (["tag", "--resources", NER_FIXTURE, "--input", "segmented", "--format", "bracketed", "--max-line-bytes", "20"],
     b"x/n " * 6, "", "longer than 20 bytes (--max-line-bytes); an empty line written"),
]


@needs_jieba
@pytest.mark.parametrize("args, bad, instead, message", BAD_CASES)
def test_bad_lines_are_reported_and_replaced(args, bad, instead, message):
    good = "李明/nh" if "segmented" in args else "比赛球队"
    result = run(*args, stdin=good.encode() + b"\n" + bad + b"\n" + good.encode() + b"\n")
    assert result.returncode == 0
    out = result.stdout.split(b"\n")
    assert len(out) == 4 and out[0] == out[2] and out[3] == b""
    assert out[1] == (instead if isinstance(instead, bytes) else instead.encode())
    messages = result.stderr.decode().splitlines()
    assert messages == ["orvek-nlp: standard input, line 2: " + messages[0].split(": ", 2)[2]]
    assert messages[0].endswith(message)


def test_a_line_without_end_is_read_in_bounded_memory():
    # 64 MB without a line end: read past in pieces, never held (the child's memory is
    # limited to far less than the line).
    script = ("import resource, sys, runpy; resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30)); "
              "sys.argv = ['orvek-nlp', 'tag', '--input', 'segmented', '--resources', %r]; "
              "sys.exit(runpy.run_module('orvek_nlp', run_name='__main__'))" % NER_FIXTURE)
    result = run(stdin=b"x" * (64 << 20) + b"\n" + "李明/nh".encode(), command=[sys.executable, "-c", script])
    assert result.returncode == 0, result.stderr.decode()[-2000:]
    assert result.stdout.decode().splitlines()[0] == '{"error": "longer than 100000 bytes (--max-line-bytes)"}'
    assert json.loads(result.stdout.decode().splitlines()[1])["entities"][0]["class"] == "Nh"


def test_closed_standard_streams():
    line = "李明/nh\n".encode()
    args = COMMAND + ["tag", "--input", "segmented", "--resources", NER_FIXTURE]
    env = dict(os.environ, PYTHONPATH=PYTHON_DIR)
    # No standard error: the work is done all the same.
    done = subprocess.run(args, input=line, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                          timeout=120, preexec_fn=lambda: os.close(2))
    assert done.returncode == 0
    assert json.loads(done.stdout)["entities"][0]["class"] == "Nh"
    # No standard output: one message, status 1.
    done = subprocess.run(args, input=line, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env,
                          timeout=120, preexec_fn=lambda: os.close(1))
    assert done.returncode == 1
    assert done.stderr.decode() == "orvek-nlp: cannot write the output: standard output is closed\n"


def test_files_in_turn_with_standard_input_and_a_missing_file(tmp_path):
    first = tmp_path / "a.txt"
    first.write_text("李明/nh\n上海/ns")  # no line end after the last line
    result = run("tag", "--resources", NER_FIXTURE, "--input", "segmented", "--format", "bracketed",
                 str(first), str(tmp_path / "missing.txt"), "-", stdin="王芳/nh\n".encode())
    assert result.returncode == 1
    assert result.stdout.decode() == "[李明/nh]Nh \n[上海/ns]Ns \n[王芳/nh]Nh \n"
    assert result.stderr.decode() == "orvek-nlp: cannot read %s: No such file or directory\n" % (
        tmp_path / "missing.txt")


# --- classification ---------------------------------------------------------------------

@needs_jieba
def test_classify_raw_text_and_words():
    assert classify(stdin="球队赢得比赛冠军\n\n") == (
        '{"class": "体育"}\n{"class": null, "reason": "no word of the text is known to the classifier"}\n')
    assert classify("--format", "plain", "--input", "words", stdin="银行 股票\n电脑 芯片\n") == "经济\n科技\n"


def test_classify_top_classes_with_probabilities():
    out = json.loads(classify("--input", "words", "--top", "3", stdin="球队 比赛 冠军\n"))
    assert out["class"] == "体育"
    top = out["top"]
    assert [c["class"] for c in top][0] == "体育" and len(top) == 3
    assert all(0 <= c["probability"] <= 1 for c in top)
    assert [c["probability"] for c in top] == sorted((c["probability"] for c in top), reverse=True)
    assert run("classify", "--format", "plain", "--top", "2").returncode == 2


def test_close_categories_are_a_list():
    from orvek_nlp.lines import category_json
    assert category_json("体育 or 娱乐") == {"class": ["体育", "娱乐"]}
    assert category_json("体育", [("体育", 0.5), ("娱乐", 0.25)]) == {
        "class": "体育", "top": [{"class": "体育", "probability": 0.5}, {"class": "娱乐", "probability": 0.25}]}


# --- errors and exit statuses -----------------------------------------------------------

def broken_resources(tmp_path):
    from broken_resources import broken_classifier, broken_tagger
    return [("tag", tmp_path / "nowhere", "nowhere")] + [
        ("tag", broken_tagger(NER_FIXTURE, tmp_path, how), mention)
        for how, mention in (("no model", "MEneBIO"), ("garbage model", "garbage_model"),
                             ("missing word file", "missing_word_file"))] + [
        ("classify", broken_classifier(CLASSIFIER_FIXTURE, tmp_path, "short source"), "short_source"),
        ("classify", tmp_path / "nowhere", "nowhere")]


def test_missing_or_broken_resources_give_one_message(tmp_path):
    for task, directory, mention in broken_resources(tmp_path):
        result = run(task, "--input", "segmented" if task == "tag" else "words", "--resources", str(directory),
                     stdin="李明/nh\n".encode())
        messages = result.stderr.decode().splitlines()
        assert result.returncode == 2, directory
        assert result.stdout == b""
        assert len(messages) == 1 and messages[0].startswith("orvek-nlp: ") and mention in messages[0], messages


@pytest.mark.parametrize("args", [
    [], ["frobnicate"], ["tag", "--bogus"], ["tag", "--format", "xml"], ["tag", "--format", "tagged"],
    ["tag", "--groups", "people"], ["classify", "--format", "bracketed"], ["tag", "--resources"],
    ["tag", "--workers", "2"], ["tag", "--output", "out"], ["tag", "--output", "out", "--workers", "0", "x"],
    ["tag", "--output", "out", "--workers", "2", "--scheduler", "tcp://localhost:1", "x"],
    ["tag", "--output", "out", "--partition-size", "big", "x"], ["tag", "--resources", ""],
    ["classify", "--max-line-bytes", "0"],
])
def test_bad_command_lines(args, tmp_path):
    result = run(*args, cwd=tmp_path)
    assert result.returncode == 2 and result.stdout == b""
    err = result.stderr.decode()
    assert err.startswith("orvek-nlp") and "Traceback" not in err and "--help" in err, err
    assert not (tmp_path / "out").exists()


def test_gbk_in_and_out():
    line = "李明/nh 到/v 上海/ns\n".encode("gbk")
    out = run("tag", "--input", "segmented", "--format", "bracketed", "--encoding", "gbk", "--resources",
              NER_FIXTURE, stdin=line)
    assert out.returncode == 0 and out.stdout.decode("gbk") == "[李明/nh]Nh 到/v [上海/ns]Ns \n"
    bad = run("classify", "--input", "words", "--encoding", "gbk", "--resources", CLASSIFIER_FIXTURE,
              stdin=b"\xff\xff\n")
    assert bad.stdout == b'{"error": "not valid GBK text"}\n'


def test_help_of_each_task_says_what_applies_to_it():
    tag_help, classify_help = run("tag", "--help").stdout.decode(), run("classify", "--help").stdout.decode()
    assert "bracketed/tagged/merged" in tag_help and "--tagset" in tag_help
    assert "bracketed" not in classify_help and "--input segmented" not in classify_help
    assert "--tagset" not in classify_help and "--groups" not in classify_help


def test_versions_and_a_byte_order_mark():
    import orvek_nlp
    for args in (["--version"], ["tag", "--version"]):
        assert run(*args).stdout.decode() == "orvek-nlp (orvek_nlp) %s\n" % orvek_nlp.__version__
    # The mark is no text: offsets start at the first character.
    out = json.loads(tag("--input", "segmented", stdin="\ufeff李明/nh 到/v\n"))
    assert out["entities"][0]["start"] == 0


def test_json_offsets_count_the_words_the_tagger_took():
    # The tagger splits at spaces only: "李明/nh<TAB>到" is one word, in json as in tagged.
    out = json.loads(tag("--input", "segmented", stdin="李明/nh\t到/v 上海/ns\n"))
    assert out == {"entities": [{"start": 7, "end": 9, "text": "上海", "class": "Ns"}]}


def test_a_malformed_scheduler_address_is_one_message(tmp_path):
    (tmp_path / "in.txt").write_text("李明/nh\n")
    result = run("tag", "--input", "segmented", "--resources", NER_FIXTURE, "--output", "out", "--scheduler",
                 "tcp//nowhere::x", "in.txt", cwd=tmp_path)
    assert result.returncode == 2 and result.stdout == b""
    messages = result.stderr.decode().splitlines()
    assert len(messages) == 1 and messages[0].startswith("orvek-nlp: cannot reach the Dask scheduler at tcp//nowhere::x")


def test_an_interrupted_bulk_run_says_one_line(tmp_path):
    # Ctrl-C reaches the whole process group: the workers stay quiet, the command says one
    # line and exits with 130.
    import signal
    import time
    (tmp_path / "in.txt").write_bytes("李明/nh 到/v 上海/ns\n".encode() * 3000000)
    env = dict(os.environ, PYTHONPATH=PYTHON_DIR)
    child = subprocess.Popen(COMMAND + ["tag", "--input", "segmented", "--resources", NER_FIXTURE, "--output", "out",
                                        "--workers", "2", "--partition-size", "64k", "in.txt"],
                             cwd=tmp_path, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             start_new_session=True)
    def started():
        out = tmp_path / "out"
        return out.is_dir() and any(name.endswith(".jsonl") for name in os.listdir(out))
    deadline = time.time() + 120
    while time.time() < deadline and not started():
        time.sleep(0.1)
    os.killpg(child.pid, signal.SIGINT)
    out, err = child.communicate(timeout=120)
    assert child.returncode == 130, err.decode()[-2000:]
    assert err.decode() == "orvek-nlp: interrupted\n"


def test_help():
    for args in (["--help"], ["tag", "--help"], ["classify", "--help"]):
        result = run(*args)
        assert result.returncode == 0 and result.stderr == b""
        assert result.stdout.decode().startswith("usage: orvek-nlp")
    assert "Exit status" in run("tag", "--help").stdout.decode()


def test_program_and_module_agree():
    text = "东方/nz 公司/n 在/p 2008年/nt\n李明/nh\n".encode()
    args = ["tag", "--resources", NER_FIXTURE, "--input", "segmented"]
    module = run(*args, stdin=text, command=[sys.executable, "-m", "orvek_nlp"])
    assert module.returncode == 0 and module.stdout == run(*args, stdin=text).stdout


def test_a_closed_pipe_ends_quietly(tmp_path):
    big = tmp_path / "big.txt"
    big.write_text("李明/nh 到/v 上海/ns\n" * 20000)
    env = dict(os.environ, PYTHONPATH=PYTHON_DIR)
    pipeline = subprocess.run("%s tag --resources %s --input segmented %s | head -1; exit ${PIPESTATUS[0]}" % (
        " ".join(COMMAND), NER_FIXTURE, big), shell=True, capture_output=True, env=env, timeout=300,
        executable="/bin/bash")
    assert pipeline.stdout.decode().count("\n") == 1
    assert pipeline.stderr == b""
    assert pipeline.returncode == 128 + 13  # killed by SIGPIPE, as ner-tag and doc-classify are


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="no /dev/full")
def test_an_output_that_cannot_be_written():
    with open("/dev/full", "wb") as full:
        result = subprocess.run(COMMAND + ["tag", "--resources", NER_FIXTURE, "--input", "segmented"],
                                input="李明/nh\n".encode(), stdout=full, stderr=subprocess.PIPE,
                                env=dict(os.environ, PYTHONPATH=PYTHON_DIR), timeout=300)
    assert result.returncode == 1
    assert result.stderr.decode() == "orvek-nlp: cannot write the output: No space left on device\n"


def run_on_terminal(args, stdin):
    return run_with_terminal_stderr(COMMAND + args, stdin, env=dict(os.environ, PYTHONPATH=PYTHON_DIR), timeout=300)


def test_progress_only_on_a_terminal(tmp_path):
    lines = ["李明/nh 到/v 上海/ns"] * 2500
    lines[1999] = "😀/n"
    text = ("\n".join(lines) + "\n").encode()
    args = ["tag", "--resources", NER_FIXTURE, "--input", "segmented"]
    status, stdout, terminal = run_on_terminal(args, text)
    assert status == 0 and stdout.count(b"\n") == 2500
    assert re.search(r"\rorvek-nlp: 1000 lines", terminal) and terminal.endswith(", done\r\n"), terminal
    # The message for line 2000 stands on a line of its own.
    assert any(line.startswith("orvek-nlp: standard input, line 2000: ") for line in terminal.split("\r\n"))
    # With every input a file, a bar with the share done.
    source = tmp_path / "in.txt"
    source.write_bytes(text)
    _, _, terminal = run_on_terminal(args + [str(source)], b"")
    assert "100% 2500 lines, done" in terminal
    # Short inputs show nothing; a pipe never sees the progress line.
    assert run_on_terminal(args, b"a/n\n")[2] == ""
    assert tag("--input", "segmented", stdin=text.decode().replace("😀", "李")).count("\n") == 2500


# --- a bulk run -------------------------------------------------------------------------

@needs_jieba
def test_bulk_run_writes_what_the_single_process_prints(tmp_path):
    pytest.importorskip("distributed")
    first = tmp_path / "first.txt"
    first.write_bytes("".join("李明第%d次到上海参加会议。王芳在北京。\n" % k for k in range(300)).encode()
                      + b"\xff broken\r\n" + "最后一行没有换行".encode())
    second = tmp_path / "second.txt"
    second.write_bytes(b"\n\xfe\n" + "东方公司在北京。\n".encode())
    empty = tmp_path / "empty.txt"
    empty.write_bytes(b"")
    files = [str(first), str(empty), str(second)]
    single = run("tag", "--resources", NER_FIXTURE, *files)
    assert single.returncode == 0
    out = tmp_path / "out"
    bulk = run("tag", "--resources", NER_FIXTURE, "--workers", "2", "--partition-size", "4k", "--output", str(out),
               *files)
    assert bulk.returncode == 0, bulk.stderr.decode()
    names = sorted(os.listdir(out))
    assert names[0] == ".orvek-bulk" and all(name.endswith(".jsonl") for name in names[1:])
    assert len([n for n in names if "first.txt" in n]) > 2 and len([n for n in names if "empty.txt" in n]) == 1
    assert b"".join((out / name).read_bytes() for name in names[1:]) == single.stdout
    # The same messages, with the same line numbers.
    assert bulk.stderr.decode().splitlines() == single.stderr.decode().splitlines()
    assert len(single.stderr.decode().splitlines()) == 2
    assert bulk.stdout.decode() == ("orvek-nlp: 305 lines in, 305 lines out, 2 could not be converted; %d partitions "
                                    "written, 0 already done, in %s\n" % (len(names) - 1, out))
    # One partition is "1 partition", not "1 partitions".
    one = run("tag", "--resources", NER_FIXTURE, "--workers", "1", "--output", str(tmp_path / "out1"), str(second))
    assert one.returncode == 0, one.stderr.decode()
    assert "; 1 partition written, 0 already done, in " in one.stdout.decode(), one.stdout.decode()
    # Broken resources: one message, before any partition is written.
    broken = tmp_path / "broken"
    shutil.copytree(NER_FIXTURE, broken)
    (broken / "MEneBIO").write_bytes(b"\x00\x01not a model\n")
    failed = run("tag", "--resources", str(broken), "--workers", "2", "--output", str(tmp_path / "out2"), *files)
    assert failed.returncode == 2
    messages = failed.stderr.decode().splitlines()
    assert len(messages) == 1 and messages[0].startswith("orvek-nlp: broken tagger resources in %s" % broken), messages
    assert [n for n in os.listdir(tmp_path / "out2") if not n.startswith(".")] == []
