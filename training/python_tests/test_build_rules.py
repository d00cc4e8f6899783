"""The rule-file builder on a small corpus: its files load in the tagger library and the
rules it derives change the tagger's output the way the rule pass should.

The library is loaded with ctypes (NE_TAGGER_LIBRARY, set by ctest). The model fixture
knows a single feature: the word "北京" (template W0) votes for B-Ns, every other word
ends up O, so every other entity in the output comes from the rules."""
import ctypes
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import build_rules  # noqa: E402

# Two days of corpus lines, in the corpus format (paragraph id first, two spaces).
CORPUS = [
    "20990101-01-001-001/m  [北京/ns  大学/n]nt  的/u  学生/n  说/v  ，/w  [中央/n  电视台/n]nt  报道/v  。/w  ",
    "20990101-01-001-002/m  [上海/ns  大学/n]nt  和/c  [中央/n  电视台/n]nt  合作/v  。/w  ",
    "20990101-01-001-003/m  王/nr  小明/nr  在/p  北京/ns  ，/w  [广州/ns  大学/n]nt  发展/v  。/w  ",
    "20990102-02-001-001/m  [天津/ns  大学/n]nt  和/c  [中央/n  电视台/n]nt  ，/w  １９９８年/t  １月/t  。/w  ",
    "20990102-02-001-002/m  [东江/ns  实验/vn  广播/vn  学院/n]nt  和/c  新华社/nt  ，/w  李/nr  明华/nr  说/v  。/w  ",
    "20990103-03-001-001/m  [南京/ns  大学/n]nt  。/w  ",
]

# A model in the library's text form: "1_北京" carries 5.0 for B-Ns; "2_NULL", which every word
# has (the template file fills slot 1 only), carries 1.0 for O.
MODEL = "#txt,maxent\n2\n1_北京\n2_NULL\n2\nO\nB-Ns\n1 1\n1 0\n2\n5.0\n1.0\n"


def write_gbk(path, text):
    with open(path, "wb") as f:
        f.write(text.encode("gbk"))


@pytest.fixture(scope="module")
def corpus(tmp_path_factory):
    path = tmp_path_factory.mktemp("corpus") / "corpus.txt"
    # The corpus uses CR LF line ends.
    write_gbk(str(path), "\r\n".join(CORPUS) + "\r\n")
    return str(path)


def build(corpus, out, *extra):
    build_rules.main(["--corpus", corpus, "--days", "1-2", "--out", str(out),
                      "--start-count", "1", "--pattern-count", "1", "--end-count", "1", *extra])


def read_gbk_lines(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data == b"" or data.endswith(b"\n")
    return data.decode("gbk").split("\n")[:-1]


class Tagger:
    """The library's exports through ctypes; the rule base is process-wide, so every test
    loads its own resource directory before tagging."""

    def __init__(self):
        lib_path = os.environ.get("NE_TAGGER_LIBRARY")
        if not lib_path:
            pytest.skip("NE_TAGGER_LIBRARY is not set")
        self.lib = ctypes.CDLL(lib_path)
        self.lib.loadResource.argtypes = [ctypes.c_char_p]
        self.lib.CreateNErecoger.restype = ctypes.c_void_p
        self.lib.ReleaseNErecoger.argtypes = [ctypes.c_void_p]
        self.lib.NERtestingN.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t,
                                         ctypes.c_int]
        self.recogniser = self.lib.CreateNErecoger()

    def load(self, directory):
        write_gbk(os.path.join(directory, "Template.dic"), "W0\n")
        write_gbk(os.path.join(directory, "MEneBIO"), MODEL)
        return self.lib.loadResource(str(directory).encode())

    def tag(self, sentence):
        out = ctypes.create_string_buffer(4096)
        self.lib.NERtestingN(self.recogniser, sentence.encode("gbk"), out, len(out), 1)
        return out.value.decode("gbk")


@pytest.fixture(scope="module")
def tagger():
    t = Tagger()
    yield t
    t.lib.ReleaseNErecoger(t.recogniser)


def test_files_follow_the_rule_formats(corpus, tmp_path):
    build(corpus, tmp_path)
    listing = read_gbk_lines(tmp_path / "rulefilelist.txt")
    entries = [line.split(" ") for line in listing]
    # The twelve kinds of the rule list; the end characters are not among them.
    assert sorted(int(kind) for _, kind in entries) == list(range(12))
    for name, _ in entries:
        assert name.startswith("/") and (tmp_path / name[1:]).is_file()
    # The default kinds keep no end characters, so no search file names any.
    assert not (tmp_path / "Search.txt").exists()

    patterns = read_gbk_lines(tmp_path / "Patterns.txt")
    # The first line's family is never matched: it must be a key no other line shares.
    keys = [build_rules.pattern_key(line.split("#")[0]) for line in patterns]
    assert keys[0] not in keys[1:]
    # Lines of one key stand together, since the matcher tries first..last slot of a key.
    assert len(set(keys)) == len([k for i, k in enumerate(keys) if i == 0 or keys[i - 1] != k])
    assert len(patterns) <= build_rules.PATTERN_SLOTS
    assert "ns n #1 *2" in patterns  # city + "大学" is always a university here

    assert "大学" in read_gbk_lines(tmp_path / "NiEndWords.txt")
    assert "中央" in read_gbk_lines(tmp_path / "NiStartWords.txt")
    # Day 3 is not selected: its sentence adds nothing.
    assert "南京" not in "".join(read_gbk_lines(tmp_path / "NiStartWords.txt"))


def test_output_is_deterministic(corpus, tmp_path):
    build(corpus, tmp_path / "a")
    build(corpus, tmp_path / "b")
    for name in sorted(os.listdir(tmp_path / "a")):
        assert (tmp_path / "a" / name).read_bytes() == (tmp_path / "b" / name).read_bytes(), name


@pytest.mark.parametrize("kinds, sentence, expected", [
    # The model tags "北京" as a one-word place; the pattern "ns n" with the end word "大学"
    # turns it into an organisation of two words.
    ("0,1,2,3,4,5,9", "北京/ns 大学/n 的/u 学生/n", "[北京/ns 大学/n]Ni 的/u 学生/n "),
    # Without the pattern table the model's tag stands.
    ("1,2,3,4,5,9", "北京/ns 大学/n 的/u 学生/n", "[北京/ns]Ns 大学/n 的/u 学生/n "),
    # An untagged start word finds the organisation end word within five words.
    ("0,1,2,3,4,5,9", "中央/n 电视台/n 报道/v", "[中央/n 电视台/n]Ni 报道/v "),
    ("0,1,2,3,4,5", "中央/n 电视台/n 报道/v", "中央/n 电视台/n 报道/v "),
    # A boundary word stops the search for the end word.
    ("0,1,2,3,4,5,9", "中央/n ，/w 电视台/n", "中央/n ，/w 电视台/n "),
])
def test_rules_fire_in_the_library(corpus, tmp_path, tagger, capfd, kinds, sentence, expected):
    build(corpus, tmp_path, "--kinds", kinds)
    capfd.readouterr()
    assert tagger.load(tmp_path) == 1
    captured = capfd.readouterr()
    assert (captured.out, captured.err) == ("", "")  # no message from the rule loader
    assert tagger.tag(sentence) == expected


@pytest.mark.parametrize("extra, chars, expected", [
    # "广播台" never occurs in the corpus, so no end-word list names it; its last character
    # ends every "电视台" organisation (3 of them), so as an end character it lets the start
    # word "中央" find the organisation.
    (["--ni-char-share", "0.5", "--char-count", "2"], ["台", "学"], "[中央/n 广播台/n]Ni 报道/v "),
    ([], [], "中央/n 广播台/n 报道/v "),
    # A character that ends too few organisations is left out ("学" ends 4).
    (["--ni-char-share", "0.5", "--char-count", "4"], ["学"], "中央/n 广播台/n 报道/v "),
])
def test_end_characters_reach_unseen_end_words(corpus, tmp_path, tagger, extra, chars, expected):
    # The search direction ner-train wrote stays; the end characters are named beside it.
    (tmp_path / "Search.txt").write_text("direction left-to-right\nend-chars Ns /old.txt\n")
    build(corpus, tmp_path, "--kinds", "0,1,2,3,4,9,13", *extra)
    assert read_gbk_lines(tmp_path / "NiEndChars.txt") == chars  # GBK order
    assert (tmp_path / "Search.txt").read_text() == "direction left-to-right\nend-chars Ni /NiEndChars.txt\n"
    assert tagger.load(tmp_path) == 1
    assert tagger.tag("中央/n 广播台/n 报道/v") == expected


def test_command_line(corpus, tmp_path):
    script = os.path.join(os.path.dirname(HERE), "build_rules.py")
    done = subprocess.run([sys.executable, script, "--corpus", corpus, "--days", "4-5", "--out", str(tmp_path)],
                          capture_output=True)
    assert done.returncode != 0 and b"no sentences" in done.stderr
    done = subprocess.run([sys.executable, script, "--corpus", corpus, "--days", "1-3", "--out", str(tmp_path)],
                          capture_output=True, check=True)
    assert done.stdout.startswith(b"build_rules: ")
    assert (tmp_path / "rulefilelist.txt").is_file()


def test_pre_tagged_sentences_give_the_same_rules(corpus, tmp_path):
    # The corpus's own sentences written in the pre-tagged form (what raw text segmented by
    # the package's segmenter comes as) must give the same files as the corpus itself.
    lines = []
    for day in (1, 2, 3):
        for s in build_rules.read_corpus(corpus, {day}):
            lines.append("%d\t%s\n" % (day, " ".join("%s/%s#%s" % t for t in zip(s.words, s.pos, s.tags))))
    tagged = tmp_path / "tagged.txt"
    write_gbk(tagged, "".join(lines))
    build(corpus, tmp_path / "corpus")
    build(str(tagged), tmp_path / "tagged", "--tagged")
    names = sorted(os.listdir(tmp_path / "corpus"))
    assert names == sorted(os.listdir(tmp_path / "tagged"))
    for name in names:
        assert (tmp_path / "corpus" / name).read_bytes() == (tmp_path / "tagged" / name).read_bytes(), name
    write_gbk(tagged, "1\t北京/ns#B-Ns\nnot a sentence\n")
    with pytest.raises(SystemExit, match="tagged.txt:2"):
        build(str(tagged), tmp_path / "bad", "--tagged")
