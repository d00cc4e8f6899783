"""ner-tag and doc-classify driven as a user drives them: input on standard input or in
files, output and messages checked as text, exit statuses checked.

Environment (set by ctest): NER_TAG, DOC_CLASSIFY (the programs), NER_FIXTURE (generated
tagger resources), CLASSIFIER_FIXTURE (read only), BUNDLED_RESOURCES (the source tree's
resources/, which may not be there yet).
"""
import json
import os
import re
import shutil
import subprocess
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "python_support"))
from terminal import run_with_terminal_stderr  # noqa: E402

NER_TAG = os.environ["NER_TAG"]
DOC_CLASSIFY = os.environ.get("DOC_CLASSIFY", "")
NER_FIXTURE = os.environ["NER_FIXTURE"]
CLASSIFIER_FIXTURE = os.environ["CLASSIFIER_FIXTURE"]
BUNDLED = os.environ["BUNDLED_RESOURCES"]

SENTENCES = "李明/nh 到/v 上海/ns 参加/v 会议/n\n东方/nz 公司/n 在/p 2008年/nt 举行/v 会议/n\n"
TOO_SHORT = "文本内容太短或无效，不能确定类别"


def run(program, *args, stdin=b"", env=None):
    full_env = dict(os.environ)
    full_env.update(env or {})
    return subprocess.run([program, *args], input=stdin, capture_output=True, env=full_env, timeout=120)


def tag(*args, stdin=SENTENCES):
    result = run(NER_TAG, "--resources", NER_FIXTURE, *args, stdin=stdin.encode())
    assert result.returncode == 0, result.stderr.decode()
    assert result.stderr == b""
    return result.stdout.decode()


# --- ner-tag -------------------------------------------------------------------------

@pytest.mark.parametrize("args, expected", [
    ([], "李明/nh#S-Nh 到/v#O 上海/ns#S-Ns 参加/v#O 会议/n#O \n"
         "东方/nz#B-Ni 公司/n#E-Ni 在/p#O 2008年/nt#S-Nr 举行/v#O 会议/n#O \n"),
    (["--format", "tagged"], "李明/nh#S-Nh 到/v#O 上海/ns#S-Ns 参加/v#O 会议/n#O \n"
                             "东方/nz#B-Ni 公司/n#E-Ni 在/p#O 2008年/nt#S-Nr 举行/v#O 会议/n#O \n"),
    (["--format=bracketed"], "[李明/nh]Nh 到/v [上海/ns]Ns 参加/v 会议/n \n"
                             "[东方/nz 公司/n]Ni 在/p [2008年/nt]Nr 举行/v 会议/n \n"),
    (["--format", "merged"], "李明/nh#Nh 到/v#O 上海/ns#Ns 参加/v#O 会议/n#O \n"
                             "东方公司/ni#Ni 在/p#O 2008年/nt#Nr 举行/v#O 会议/n#O \n"),
    (["--format", "bracketed", "--groups", "names"], "[李明/nh]Nh 到/v [上海/ns]Ns 参加/v 会议/n \n"
                                                    "[东方/nz 公司/n]Ni 在/p 2008年/nt 举行/v 会议/n \n"),
    (["--format", "bracketed", "--groups", "times"], "李明/nh 到/v 上海/ns 参加/v 会议/n \n"
                                                    "东方/nz 公司/n 在/p [2008年/nt]Nr 举行/v 会议/n \n"),
])
def test_formats_and_groups(args, expected):
    assert tag(*args) == expected


def test_empty_lines_and_crlf_keep_their_place():
    assert tag("--format", "bracketed", stdin="\n李明/nh\r\n\n") == "\n[李明/nh]Nh \n\n"


@pytest.mark.parametrize("program, name", [(NER_TAG, "ner-tag"), (DOC_CLASSIFY, "doc-classify")])
def test_version(program, name):
    with open(os.path.join(os.path.dirname(__file__), "..", "..", "python", "orvek_nlp", "_version.py")) as f:
        version = re.search(r'__version__ = "([0-9.]+)"', f.read()).group(1)
    result = run(program, "--version")
    assert result.returncode == 0 and result.stdout.decode() == "%s (orvek_nlp) %s\n" % (name, version)


@pytest.mark.parametrize("tagset, line", [
    ("pku", "江泽民/nr 会见/v 了/u 中国科学院/nt 的/u 代表/n 。/w"),
    ("jieba", "江泽民/nrfg 会见/v 了/ul 中国科学院/nt 的/uj 代表/n 。/x"),
])
def test_tag_sets_of_the_corpus_and_of_jieba(tagset, line):
    result = run(NER_TAG, "--format", "bracketed", "--tagset", tagset, stdin=line.encode())
    assert result.returncode == 0, result.stderr.decode()
    out = result.stdout.decode()
    assert "[江泽民/nh]Nh" in out and "[中国科学院/ni]Ni" in out, out
    assert run(NER_TAG, "--tagset", "ictclas").returncode == 2


def test_characters_without_a_gbk_form():
    # A look-alike becomes the GBK character it stands for; other characters GBK lacks are
    # named as such (not as invalid UTF-8).
    result = run(NER_TAG, "--format", "bracketed", "--resources", NER_FIXTURE,
                 stdin="比尔・盖茨/nh 访问/v\n李明/nh 😀/w\n".encode())
    assert result.returncode == 0
    assert result.stdout.decode().splitlines()[0].startswith("[比尔·盖茨/nh]Nh")
    assert result.stderr.decode() == ("ner-tag: standard input, line 2: has characters with no GBK form; "
                                      "copied unchanged\n")
    # doc-classify classifies the words that have a GBK form and says how many it left out.
    result = run(DOC_CLASSIFY, "--resources", CLASSIFIER_FIXTURE, stdin="球队 \ufffd 比赛 冠军\n".encode())
    assert result.returncode == 0 and result.stdout.decode() == "体育\n"
    assert result.stderr.decode() == ("doc-classify: standard input, line 1: has characters with no GBK form; "
                                      "1 word left out\n")


@pytest.mark.parametrize("program, name, line", [(NER_TAG, "ner-tag", "李明/nh\n"),
                                                 (DOC_CLASSIFY, "doc-classify", "球队 比赛\n")])
def test_output_that_cannot_be_written_and_an_empty_resource_path(program, name, line):
    # Standard output closed: the output is lost, so the run fails and says why.
    done = subprocess.run([program], input=line.encode(), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          timeout=120, preexec_fn=lambda: os.close(1))
    assert done.returncode == 1
    assert done.stderr.decode() == "%s: cannot write the output: Bad file descriptor\n" % name
    # An empty --resources is no way of asking for the bundled resources.
    result = run(program, "--resources", "", stdin=line.encode())
    assert result.returncode == 2 and result.stdout == b""
    assert result.stderr.decode().startswith("%s: --resources needs a directory" % name)


def test_raw_text_resources_are_refused(tmp_path):
    directory = tmp_path / "raw"
    shutil.copytree(NER_FIXTURE, directory)
    (directory / "Search.txt").write_text("input raw-text\n")
    result = run(NER_TAG, "--resources", str(directory), stdin="李明/nh\n".encode())
    assert result.returncode == 2 and result.stdout == b""
    assert result.stderr.decode() == ("ner-tag: the tagger resources in %s are for raw text, not for segmented "
                                      "word/pos sentences: tag raw text with orvek-nlp tag, or give --resources a "
                                      "directory for segmented input (the bundled default)\n" % directory)


def test_gbk_in_and_out():
    result = run(NER_TAG, "--resources", NER_FIXTURE, "--encoding", "gbk", "--format", "bracketed",
                 stdin=SENTENCES.encode("gbk"))
    assert result.returncode == 0
    assert result.stdout.decode("gbk").splitlines()[0] == "[李明/nh]Nh 到/v [上海/ns]Ns 参加/v 会议/n "


@pytest.mark.parametrize("encoding, bad", [
    ("utf8", b"\xff\xfe/n \xe6\x9d\x8e"),       # not UTF-8 at all
    ("utf8", "😀/n 李明/nh".encode()),          # UTF-8 without a GBK form
    ("utf8", "5€/m 李明/nh".encode()),          # the euro sign: code page 936's lone 0x80
    ("gbk", b"\xff\xff/n"),                     # not GBK
    ("gbk", b"5\x80/m \xc0\xee/nh"),             # the same euro byte as GBK input
])
def test_unconvertible_line_is_reported_and_copied(encoding, bad):
    codec = "gbk" if encoding == "gbk" else "utf-8"
    good = "李明/nh".encode(codec)
    result = run(NER_TAG, "--resources", NER_FIXTURE, "--encoding", encoding, "--format", "bracketed",
                 stdin=good + b"\n" + bad + b"\n" + good + b"\n")
    assert result.returncode == 0
    assert result.stdout.split(b"\n") == ["[李明/nh]Nh ".encode(codec), bad, "[李明/nh]Nh ".encode(codec), b""]
    messages = result.stderr.decode().splitlines()
    assert len(messages) == 1 and "line 2" in messages[0], messages


@pytest.mark.parametrize("args, bad, instead, reason", [
    # The library would see only 李明: copied unchanged.
    ([], "李明/nh\0 上海/ns".encode(), "李明/nh\0 上海/ns".encode(), "holds a NUL byte (at byte 10); copied unchanged"),
    # Too long: not kept, an empty line in its place.
    (["--max-line-bytes", "30"], ("上海/ns " * 4).encode(), b"",
     "40 bytes long, over the limit of 30 bytes; an empty line written"),
])
def test_lines_the_tagger_cannot_take_are_reported_and_replaced(args, bad, instead, reason):
    result = run(NER_TAG, "--resources", NER_FIXTURE, "--format", "bracketed", *args,
                 stdin="李明/nh\n".encode() + bad + "\n上海/ns\n".encode())
    assert result.returncode == 0
    assert result.stdout.split(b"\n") == ["[李明/nh]Nh ".encode(), instead, "[上海/ns]Ns ".encode(), b""]
    assert result.stderr.decode().splitlines() == ["ner-tag: standard input, line 2: %s" % reason]


@pytest.mark.parametrize("program", ["ner", "classify"])
def test_a_line_without_end_takes_bounded_memory(program):
    # 300 MB without a line end: read past, never held (the program's peak memory stays far
    # below the line's size); the line after it is still done.
    binary, fixture = (NER_TAG, NER_FIXTURE) if program == "ner" else (DOC_CLASSIFY, CLASSIFIER_FIXTURE)
    follow = "李明/nh\n" if program == "ner" else "球队 比赛\n"
    # A wrapper process whose only child is the program, so its peak memory is the program's.
    script = ("import json, resource, subprocess, sys; "
              "done = subprocess.run([%r, '--resources', %r], stdout=subprocess.PIPE, stderr=subprocess.PIPE); "
              "print(json.dumps({'status': done.returncode, 'out': done.stdout.decode(), 'err': done.stderr.decode(), "
              "'peak_kb': resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss}))" % (binary, fixture))
    wrapper = subprocess.Popen([sys.executable, "-c", script], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    chunk = b"x" * (1 << 20)
    for _ in range(300):
        wrapper.stdin.write(chunk)
    wrapper.stdin.write(b"\n" + follow.encode())
    wrapper.stdin.close()
    report = json.loads(wrapper.stdout.read())
    assert wrapper.wait(timeout=120) == 0
    assert report["status"] == 0, report["err"]
    lines = report["out"].split("\n")
    assert lines[0] == "" and lines[1] != "" and lines[2] == ""
    assert "over the limit of" in report["err"]
    assert report["peak_kb"] < 200 * 1024, report["peak_kb"]


def test_long_lines_are_tagged_up_to_the_limit():
    line = " ".join(["李明/nh"] * 4000)  # 39999 bytes: under the default limit
    assert tag("--format", "bracketed", stdin=line + "\n") == " ".join(["[李明/nh]Nh"] * 4000) + " \n"
    assert tag("--format", "bracketed", "--max-line-bytes", "0", stdin="李明/nh\n") == "[李明/nh]Nh \n"


def program_and_resources(program):
    """The program's path and its test resources (the test is skipped when it is not built)."""
    path = NER_TAG if program == "ner-tag" else DOC_CLASSIFY
    if not path:
        pytest.skip("doc-classify is not built")
    return path, NER_FIXTURE if program == "ner-tag" else CLASSIFIER_FIXTURE


@pytest.mark.parametrize("program", ["ner-tag", "doc-classify"])
def test_a_byte_order_mark_starts_each_utf8_file(program, tmp_path):
    path, resources = program_and_resources(program)
    text, expected = ("李明/nh\n", "李明/nh#S-Nh \n") if program == "ner-tag" else ("比赛 球队\n", "体育\n")
    first = tmp_path / "first.txt"
    first.write_bytes(b"\xef\xbb\xbf" + text.encode())
    result = run(path, "--resources", resources, str(first), "-", stdin=b"\xef\xbb\xbf" + text.encode(),
                 env={"TMPDIR": str(tmp_path)})
    assert (result.returncode, result.stderr.decode()) == (0, "")
    assert result.stdout.decode() == expected * 2


@pytest.mark.parametrize("program", ["ner-tag", "doc-classify"])
def test_a_directory_as_input_is_reported_with_the_reason(program, tmp_path):
    path, resources = program_and_resources(program)
    result = run(path, "--resources", resources, str(tmp_path), "-", stdin="李明/nh\n".encode(),
                 env={"TMPDIR": str(tmp_path)})
    assert result.returncode == 1
    assert result.stdout.count(b"\n") == 1
    assert result.stderr.decode() == "%s: cannot read %s: Is a directory\n" % (program, tmp_path)


def test_files_in_turn_with_standard_input_and_a_missing_file(tmp_path):
    first = tmp_path / "a.txt"
    first.write_text("李明/nh\n")
    result = run(NER_TAG, "--resources", NER_FIXTURE, "--format", "bracketed",
                 str(first), str(tmp_path / "missing.txt"), "-", stdin="上海/ns\n".encode())
    assert result.returncode == 1
    assert result.stdout.decode() == "[李明/nh]Nh \n[上海/ns]Ns \n"
    assert "missing.txt" in result.stderr.decode()


def varied_sentences(count):
    words = ["李明/nh", "到/v", "上海/ns", "东方/nz", "公司/n", "2008年/nt", "会议/n", "王芳/nh", "北京/ns"]
    return "".join(" ".join(words[(i * 7 + k * 3) % len(words)] for k in range(1 + i % 9)) + "\n"
                   for i in range(count))


def test_threads_keep_the_input_order():
    text = varied_sentences(3000)
    one = tag("--format", "bracketed", stdin=text)
    assert one.count("\n") == 3000
    for threads in ("2", "7"):
        assert tag("--format", "bracketed", "--threads", threads, stdin=text) == one


def test_progress_only_on_a_terminal():
    text = varied_sentences(2500).encode()
    status, stdout, terminal = run_with_terminal_stderr([NER_TAG, "--resources", NER_FIXTURE], text)
    assert status == 0 and stdout.count(b"\n") == 2500
    # Updated in place at least once before the end, ended with a line of its own.
    assert re.search(r"\rner-tag: \d{4} lines\r", terminal) and terminal.endswith("\rner-tag: 2500 lines, done\r\n")
    # Short inputs show nothing, and a pipe never sees the progress line.
    assert run_with_terminal_stderr([NER_TAG, "--resources", NER_FIXTURE], b"a/n\n")[2] == ""
    assert tag(stdin=text.decode()).count("\n") == 2500  # tag() checks standard error is empty


def test_a_message_during_progress_starts_its_own_line():
    lines = varied_sentences(2500).encode().split(b"\n")
    lines[1999] = b"\xff/n"
    status, stdout, terminal = run_with_terminal_stderr([NER_TAG, "--resources", NER_FIXTURE], b"\n".join(lines))
    assert status == 0
    message = [line for line in terminal.split("\r\n") if "line 2000" in line]
    assert len(message) == 1 and message[0].startswith("ner-tag: standard input, line 2000: "), terminal


def broken_tagger_dirs(tmp_path):
    from broken_resources import broken_tagger

    def damaged(how):
        return broken_tagger(NER_FIXTURE, tmp_path, how)
    missing_rule, no_rule_list = damaged("missing word file"), damaged("no rule list")
    # Without the last three the tagger would run with the rules off or with templates
    # that match nothing (every word O): the program refuses them.
    return [(tmp_path / "nowhere", "nowhere"), (damaged("no model"), "MEneBIO"),
            (damaged("garbage model"), "garbage_model"), (damaged("truncated model"), "truncated_model"),
            (missing_rule, "rule file %s/ni_end.txt (named in rulefilelist.txt) cannot be read" % missing_rule),
            (no_rule_list, "no tagger resources in %s: missing rulefilelist.txt" % no_rule_list),
            (damaged("empty templates"), "Template.dic holds no template"),
            (damaged("garbage templates"), "Template.dic line 2: 'this is not' is not a template item")]


def test_missing_or_broken_tagger_resources(tmp_path):
    for directory, mention in broken_tagger_dirs(tmp_path):
        result = run(NER_TAG, "--resources", str(directory), stdin=SENTENCES.encode())
        messages = result.stderr.decode().splitlines()
        assert result.returncode == 2, directory
        assert result.stdout == b""
        assert len(messages) == 1 and messages[0].startswith("ner-tag: ") and mention in messages[0], messages


def test_character_items_pass_the_resource_check(tmp_path):
    # The program's template check must know every item the feature code knows.
    directory = tmp_path / "character_items"
    shutil.copytree(NER_FIXTURE, directory)
    with open(directory / "Template.dic", "ab") as templates:
        templates.write(b"F0/L0\nB-1/R0\nC0/Y1\n")
    result = run(NER_TAG, "--resources", str(directory), stdin=SENTENCES.encode())
    assert result.returncode == 0, result.stderr.decode()
    assert result.stdout.decode().count("\n") == 2


def test_bundled_tagger_resources_are_the_default():
    result = run(NER_TAG, stdin=SENTENCES.encode())
    if os.path.exists(os.path.join(BUNDLED, "ner", "MEneBIO")):
        assert result.returncode == 0, result.stderr.decode()
        assert result.stdout.decode().count("\n") == 2
    else:
        assert result.returncode == 2
        assert "resources/ner" in result.stderr.decode() and "--resources" in result.stderr.decode()


@pytest.mark.parametrize("program", ["ner-tag", "doc-classify"])
def test_help_and_bad_options(program):
    path, _ = program_and_resources(program)
    helped = run(path, "--help")
    assert helped.returncode == 0 and helped.stdout.decode().startswith("Usage: " + program)
    assert "--resources" in helped.stdout.decode() and helped.stderr == b""
    for args in (["--bogus"], ["--encoding", "latin1"], ["--resources"]):
        result = run(path, *args)
        assert result.returncode == 2 and result.stdout == b""
        assert result.stderr.decode().startswith(program + ": ") and "Traceback" not in result.stderr.decode()
    if program == "ner-tag":
        for args in (["--format", "xml"], ["--threads", "0"], ["--threads", "x"], ["--groups", "people"],
                     ["--groups", ""], ["--groups", ","], ["--max-line-bytes", "-1"], ["--max-line-bytes", "1k"]):
            result = run(path, "--resources", NER_FIXTURE, *args, stdin=SENTENCES.encode())
            assert result.returncode == 2 and result.stdout == b"", args


# --- doc-classify ----------------------------------------------------------------------

needs_classifier = pytest.mark.skipif(not DOC_CLASSIFY, reason="doc-classify is not built")


@pytest.fixture
def readonly_classifier(tmp_path):
    """A read-only copy of the fixture: the program must not write next to the resources."""
    directory = tmp_path / "classifier"
    shutil.copytree(CLASSIFIER_FIXTURE, directory)
    for name in ("SVMTestFile.dat", "resultFile.dat"):
        if (directory / name).exists():
            (directory / name).unlink()
    os.chmod(directory, 0o555)
    yield directory
    os.chmod(directory, 0o755)


def classify(resources, stdin, *args, tmpdir=None):
    env = {"TMPDIR": str(tmpdir)} if tmpdir else None
    return run(DOC_CLASSIFY, "--resources", str(resources), *args, stdin=stdin, env=env)


@needs_classifier
def test_classify_one_category_per_line(readonly_classifier, tmp_path):
    work = tmp_path / "work"
    work.mkdir()
    documents = "比赛 球队 冠军\n市场  股票\t银行\n\n未知 词语\n电脑 软件 芯片 技术\n"
    result = classify(readonly_classifier, documents.encode(), tmpdir=work)
    assert result.returncode == 0, result.stderr.decode()
    assert result.stderr == b""
    assert result.stdout.decode().splitlines() == ["体育", "经济", TOO_SHORT, TOO_SHORT, "科技"]
    assert sorted(os.listdir(readonly_classifier)) == sorted(os.listdir(CLASSIFIER_FIXTURE))
    assert os.listdir(work) == []  # the working directory is gone


@needs_classifier
def test_classify_gbk_and_unconvertible_lines(readonly_classifier):
    result = classify(readonly_classifier, "比赛 球队\n".encode("gbk") + b"\xff\xff\n" + "银行 投资\n".encode("gbk"),
                      "--encoding", "gbk")
    assert result.returncode == 0
    assert result.stdout.split(b"\n") == ["体育".encode("gbk"), b"", "经济".encode("gbk"), b""]
    messages = result.stderr.decode().splitlines()
    assert len(messages) == 1 and "line 2" in messages[0]


@needs_classifier
def test_missing_or_broken_classifier_resources(tmp_path):
    from broken_resources import broken_classifier
    work = tmp_path / "work"
    work.mkdir()
    for directory, mention in [(tmp_path / "nowhere", "nowhere")] + [
            (broken_classifier(CLASSIFIER_FIXTURE, tmp_path, how), mention)
            for how, mention in (("no model", "SVMModel"), ("short source", "short_source"),
                                 ("garbage model", "garbage_model"))]:
        result = classify(directory, "比赛 球队\n".encode(), tmpdir=work)
        messages = result.stderr.decode().splitlines()
        assert result.returncode == 2, directory
        assert result.stdout == b""
        assert len(messages) == 1 and messages[0].startswith("doc-classify: ") and mention in messages[0], messages
        assert os.listdir(work) == []


@needs_classifier
def test_damaged_models_are_refused_naming_the_users_file(tmp_path):
    """Models that crashed LIBSVM's reader: the program says which file is damaged and how,
    exits 2 and leaves no working directory behind."""
    model = open(os.path.join(CLASSIFIER_FIXTURE, "SVMModel"), "rb").read()
    damaged = {
        "truncated": (model[:len(model) // 2], "line 40: support-vector entry '"),
        "huge_count": (model.replace(b"total_sv 57", b"total_sv 999999999"), "total_sv is 999999999"),
        "cut_header": (model[:model.index(b"nr_sv")], "the file ends before the \"SV\" line"),
    }
    work = tmp_path / "work"
    work.mkdir()
    for name, (data, problem) in damaged.items():
        directory = tmp_path / name
        shutil.copytree(CLASSIFIER_FIXTURE, directory)
        (directory / "SVMModel").write_bytes(data)
        result = classify(directory, "比赛 球队\n".encode(), tmpdir=work)
        assert result.returncode == 2 and result.stdout == b"", name
        message = result.stderr.decode()
        assert message.startswith("doc-classify: broken classifier resources in %s: damaged model file %s/SVMModel: "
                                  % (directory, directory)), message
        assert problem in message and message.count("\n") == 1, message
        assert os.listdir(work) == []


@needs_classifier
def test_classify_line_with_a_nul_byte_gets_no_category(readonly_classifier):
    result = classify(readonly_classifier, "比赛 球队\n银行\0比赛 球队\n银行 投资\n".encode())
    assert result.returncode == 0
    assert result.stdout.decode().splitlines() == ["体育", "", "经济"]
    assert result.stderr.decode() == "doc-classify: standard input, line 2: holds a NUL byte (at byte 7); no category\n"


@needs_classifier
def test_bundled_classifier_resources_are_the_default():
    result = run(DOC_CLASSIFY, stdin="比赛 球队\n".encode())
    if os.path.exists(os.path.join(BUNDLED, "classifier", "SVMModel")):
        assert result.returncode == 0, result.stderr.decode()
        assert result.stdout.decode().count("\n") == 1
    else:
        assert result.returncode == 2
        assert "resources/classifier" in result.stderr.decode()


@needs_classifier
@pytest.mark.parametrize("scheme, expected", [
    (None, [TOO_SHORT, "体育"]),                    # no TermScheme.txt: the words only
    ("words\n", [TOO_SHORT, "体育"]),
    ("# bigrams too\nwords+chars 2-2\n", ["体育", "体育"]),  # 比赛 and 球队 from the characters
])
def test_classify_follows_the_term_scheme(tmp_path, scheme, expected):
    directory = tmp_path / "classifier"
    shutil.copytree(CLASSIFIER_FIXTURE, directory)
    if scheme is not None:
        (directory / "TermScheme.txt").write_text(scheme)
    result = classify(directory, "比 赛 球 队\n比赛 球队\n".encode())
    assert result.returncode == 0, result.stderr.decode()
    assert result.stdout.decode().splitlines() == expected


@needs_classifier
def test_unknown_term_scheme_is_refused_naming_the_file(tmp_path):
    directory = tmp_path / "classifier"
    shutil.copytree(CLASSIFIER_FIXTURE, directory)
    (directory / "TermScheme.txt").write_text("words+letters 1-2\n")
    result = classify(directory, "比赛 球队\n".encode())
    assert result.returncode == 2
    assert result.stdout == b""
    messages = result.stderr.decode().splitlines()
    assert len(messages) == 1 and str(directory / "TermScheme.txt") in messages[0], messages
    assert "unknown term scheme 'words+letters 1-2'" in messages[0]
