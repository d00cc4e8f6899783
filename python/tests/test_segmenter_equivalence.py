"""The native segmenter against the jieba path it replaces (tests/python_support/
jieba_reference.py, the package's old code): token for token on the shared corpora and on a
table of hard cases, in the raw-text resources' part-of-speech mode and in jieba's default
cut and cut for search (segmenter_probe), and the entities and categories of the raw-text C
calls (orvek_text.h) and of the package (segment_spans, Tagger.segment, Tagger.entities,
Classifier.classify_text) against what the old path made of the reference's tokens and
words with the calls for segmented input (orvek_client.h)."""
import ctypes
import functools
import multiprocessing
import os
import random
import subprocess
from concurrent.futures import ThreadPoolExecutor

import pytest

import jieba_reference as reference
from conftest import needs_jieba

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
LIB_DIR = os.environ.get("ORVEK_NLP_LIB_DIR") or os.path.join(ROOT, "build", "lib")
PROBE = os.environ.get("SEGMENTER_PROBE") or os.path.join(LIB_DIR, "..", "tests", "segmenter_probe")
RAW_RESOURCES = os.path.join(ROOT, "resources", "ner-raw")
CLASSIFIER_RESOURCES = os.path.join(ROOT, "resources", "classifier")
CORPORA = os.environ.get("NLP_CORPORA") or os.path.join(ROOT, "..", "shared", "corpora")
PD1998 = os.path.join(CORPORA, "pd1998", "199801-train.txt")
THUCNEWS = os.path.join(CORPORA, "thucnews", "train.txt")

pytestmark = needs_jieba
needs_corpora = pytest.mark.skipif(not (os.path.isfile(PD1998) and os.path.isfile(THUCNEWS)),
                                   reason="the shared corpora are absent (%s)" % CORPORA)

OPTIONS = reference.options_of(RAW_RESOURCES)
SHOWN = 5  # differences written out per failure


# ---------------------------------------------------------------------------------------
# Inputs


def corpus_text(line):
    """The raw text of one line of the 1998 corpus: its words without the paragraph id,
    the parts of speech and the brackets of compound entities."""
    words = []
    for token in line.split()[1:]:
        word = token.rsplit("/", 1)[0]
        if word.startswith("[") and len(word) > 1:
            word = word[1:]
        words.append(word)
    return "".join(words)


def _long_run():
    """100,000 characters without punctuation or blanks: clauses in a random order, with
    digits and Latin words among them."""
    clauses = ["中华人民共和国国务院总理", "今天在北京人民大会堂会见了", "来访的美国国务卿约翰史密斯",
               "双方就中美关系交换了意见", "新华社记者李明摄", "上海证券交易所综合指数上涨",
               "2015年", "iPhone6s", "第三十五届", "三名学生", "１２月３１日电", "北京时间",
               "世界卫生组织", "数百名代表出席", "张三丰", "人工智能技术", "GDP增长7.8"]
    rng = random.Random(1998)
    parts, size = [], 0
    while size < 100000:
        parts.append(rng.choice(clauses))
        size += len(parts[-1])
    return "".join(parts)[:100000]


def _rare_run(n):
    """n random CJK characters: long runs that make no dictionary word, for the HMM."""
    rng = random.Random(n)
    return "".join(chr(rng.randrange(0x4E00, 0x9FA6)) for _ in range(n))


SPACES = [chr(c) for c in range(0x3001) if chr(c).isspace()]  # all of Python's: U+3000 is the last

HARD_CASES = [
    ("empty", ""),
    ("blanks only", " \t\u3000 "),
    ("line breaks only", "\n\r\n\r"),
    # Latin words and digits among Chinese
    ("latin phone", "iPhone6s发布会于2015年9月9日举行"),
    ("percent", "GDP增长7.8%，CPI上涨2.1%"),
    ("virus", "H7N9禽流感疫情"),
    ("c++", "C++和Python编程语言"),
    ("windows xp", "Windows XP系统停止服务"),
    ("3d 5g", "3D打印和5G网络"),
    ("nba", "NBA总决赛G7在洛杉矶举行"),
    ("email", "e-mail地址是abc@example.com"),
    ("long digits", "123456789012345678901234567890"),
    ("version", "1.2.3.4版本"),
    ("yuan", "价格￥99.9元"),
    ("clock", "10:30开会"),
    ("percent word", "50%的人同意"),
    ("symbols", "#话题#和&符号a_b-c.d+e"),
    ("usa", "U.S.A.的pm2.5浓度"),
    # full-width forms
    ("fw ibm", "ＩＢＭ公司宣布裁员"),
    ("fw year", "２００８年北京奥运会"),
    ("fw decimal", "增长３．５％"),
    ("fw letters", "ａｂｃ１２３ＸＹＺ"),
    ("fw brackets", "（新华社记者李明摄）"),
    ("fw phone", "ｉＰｈｏｎｅ６ｓ和Ｆ１赛车"),
    ("fw ends", "全角！半角!全角？半角?全角；半角;"),
    ("dateline", "新华社北京１２月３１日电（记者李明）"),
    # punctuation runs
    ("marks", "！！！？？？。。。"),
    ("ellipsis dash", "……——"),
    ("quotes", "“”‘’《》【】"),
    ("ascii marks", "...!!!???"),
    ("semicolons", ";;;；；；"),
    ("lone question", "？"),
    ("lone stop", "。"),
    ("double stop", "好。。好"),
    ("quoted", "——“你好”——"),
    ("tildes commas", "～～～、、、"),
    ("sentence ends", "你好！他好？是的；对;好!嗯?行。"),
    ("leading stop", "。开头"),
    ("ascii ends", "!?;!?;"),
    # line breaks and other whitespace
    ("crlf", "李明到上海。\r\n王芳在北京\r\n"),
    ("lfcr", "李明\n\r王芳"),
    ("cr crlf", "李明\r\r\n王芳"),
    ("blank lines", "李明\r\n\r\n\n王芳"),
    ("file separators", "李明\x1c王芳\x1d张三\x1e李四\x1f王五"),
    ("nel ls ps", "李明\x85王芳\u2028张三\u2029李四"),
    ("stop then break", "会议开始。\n散会！\r\n"),
    ("vt ff", "李明\x0b王芳\x0c张三"),
    # characters with no GBK form, emoji
    ("hangul", "한국어와중국어"),
    ("thai", "ไทย和中文"),
    ("greek accents", "Ελληνικά希腊语"),
    ("one non gbk inside", "中华人民\u0e01共和国国务院"),
    ("emoji", "中文😀表情"),
    ("flag", "北京🇨🇳欢迎你"),
    ("zwj family", "👨‍👩‍👧家庭"),
    ("heart", "我❤北京"),
    ("thumbs", "👍👍好评！"),
    ("party", "🎉🎉🎉"),
    ("latin emoji", "Happy😀New Year"),
    ("bom", "\ufeff开头"),
    ("zero width space", "零\u200b宽空格"),
    ("noncharacters", "\uffff中\U0010FFFF国"),
    ("private use", "\ue000私用区\uf8ff"),
    ("yen", "¥100元"),
    ("halfwidth katakana", "半角ｶﾀｶﾅ"),
    ("accents", "café和naïve résumé"),
    ("controls", "\x07铃声\x7f删除\x1b"),
    ("nul", "中\x00国"),
    ("euro", "价格100€"),
    ("euro alone", "€"),
    ("euro sentence", "欧元符号€在这里。"),
    # look-alike middle dots
    ("katakana dot", "比尔・盖茨访问中国"),
    ("halfwidth dot", "比尔･盖茨"),
    ("hyphenation point", "约翰‧史密斯"),
    ("dot operator", "a⋅b和x∙y"),
    ("middle dot", "比尔·盖茨"),
    # numerals and measure words
    ("three people", "三名学生"),
    ("one", "一个人"),
    ("some", "一些人"),
    ("two", "两个人"),
    ("ordinal", "第三十五届"),
    ("dozen", "十几个人"),
    ("hundreds", "数百名代表"),
    ("half month", "半个月"),
    ("decimal yi", "3.5亿元"),
    ("year", "1998年"),
    ("fifty odd", "五十多岁"),
    ("chinese year", "一九九八年"),
    ("day", "三十一日"),
    ("percent chinese", "百分之五十"),
    ("point five", "零点五"),
    ("idioms", "万一一一对应三三两两"),
    ("few", "几个数一数第一多少"),
    ("digit measure", "1个2些七八个"),
    ("big amount", "三千五百万元"),
    # 日 after digits
    ("3 ri dian", "3日电"),
    ("31 japan", "31日本代表团"),
    ("within 5 days", "5日内完成"),
    ("from the 10th", "10日起施行"),
    ("fw 10 ri", "１０日电讯"),
    ("circled digit", "①日本②日报"),
    ("superscript", "x²日"),
    ("date dateline", "12月31日电"),
    ("space before ri", "31 日电"),
    ("chinese numeral ri", "三日电"),
    ("day and night", "2日日夜夜"),
    # long runs
    ("100000 characters", _long_run()),
    ("rare characters", _rare_run(400)),
    ("one character repeated", "啊" * 5000),
    ("latin run", "abc" * 2000),
]
HARD_CASES += [("space U+%04X" % ord(c), "%s李明%s到上海%s%s开会%s" % (c, c, c, c, c)) for c in SPACES]
# Inputs to the cuts that cannot be a line of the probe hold no \x01 (the probe's \n).
assert all("\x01" not in text for _, text in HARD_CASES)
HARD_IDS = [name for name, _ in HARD_CASES]

# Pieces whose mixes the cuts and the raw-text steps must agree on: numerals and measure
# words, 日 after digits, full-width forms, Latin, sentence ends, blanks and line breaks,
# look-alike dots, characters with no GBK form, names and dictionary words.
PIECES = ["李明", "上海", "参加", "会议", "中华人民共和国", "三", "名", "个", "些", "一", "日", "月", "年", "电",
          "十", "百", "第", "两", "多", "数", "半", "0", "1", "9", "12", "3.5", "１", "２", "３１", "．", "ａ", "Ｚ",
          "iPhone", "abc", "GDP", "C++", "e-mail", "_", "%", "@", ".", "。", "！", "？", "!", "?", "；", ";", "，",
          "、", "…", "“", "”", " ", "\t", "\u3000", "\n", "\r\n", "\r", "\x1c", "\x85", "\u2028", "\xa0",
          "・", "･", "·", "😀", "€", "한", "ｶ", "\u0e01", "①", "²", "新华社", "北京", "电讯", "日本", "本日",
          "今日", "人民日报", "记者", "王", "芳", "欧阳", "克里斯", "蒂娜", "去", "了", "的", "在", "是"]


def _mixes(count):
    rng = random.Random(20240104)
    return ["".join(rng.choice(PIECES) for _ in range(rng.randint(1, 16))) for _ in range(count)]


MIXES = _mixes(4000)

BAD_UTF8 = [
    ("lone continuation", b"\x80"),
    ("ff", b"\xff"),
    ("overlong slash", b"\xc0\xaf"),
    ("overlong three", b"\xe0\x80\xaf"),
    ("surrogate", b"\xed\xa0\x80"),
    ("above 10FFFF", b"\xf4\x90\x80\x80"),
    ("five bytes", b"\xf8\x88\x80\x80\x80"),
    ("cut at the end", "中国".encode() + b"\xe4\xb8"),
    ("cut in the middle", b"\xe4\xb8" + "国".encode()),
    ("lone lead", b"\xc2"),
    ("fe after text", "abc李明".encode() + b"\xfe"),
]


# ---------------------------------------------------------------------------------------
# The native side


def run_probe(mode, texts):
    """segmenter_probe's line for each text (str or bytes) in `mode`."""
    if not os.path.isfile(PROBE):
        pytest.fail("segmenter_probe is not built: %s (build the target segmenter_probe)" % PROBE)
    data = b"".join((t.encode("utf-8") if isinstance(t, str) else t).replace(b"\n", b"\x01") + b"\n" for t in texts)
    args = [PROBE, mode] + ([RAW_RESOURCES] if mode == "pos" else [])
    done = subprocess.run(args, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    assert done.returncode == 0, done.stderr.decode("utf-8", "replace")
    lines = done.stdout.decode("utf-8").split("\n")
    assert lines[-1] == "" and len(lines) == len(texts) + 1, "the probe gave %d lines for %d texts" % (
        len(lines) - 1, len(texts))
    return lines[:-1]


# The result records of client/orvek_text.h, as the package declares them.
from orvek_nlp._text import _Class, _Entity, _Token  # noqa: E402


REFUSED = "refused"  # what a call that fails gives, on either side


class Native:
    """liborvek_client.so: the raw-text calls, and the calls for segmented input that the
    old path made, each with the bundled resources."""

    def __init__(self):
        path = os.path.join(LIB_DIR, "liborvek_client.so")
        if not os.path.isfile(path):
            pytest.fail("liborvek_client.so is not built: %s" % path)
        lib = self.lib = ctypes.CDLL(path)
        P = ctypes.POINTER
        vp, sz, cp = ctypes.c_void_p, ctypes.c_size_t, ctypes.c_char_p
        lib.orvek_text_tagger_open.argtypes = [cp, ctypes.c_int, ctypes.c_int, ctypes.c_int, P(vp), cp, sz]
        lib.orvek_text_entities.argtypes = [vp, cp, sz, P(P(_Entity)), P(sz), cp, sz]
        lib.orvek_text_segment.argtypes = [vp, cp, sz, P(P(_Token)), P(sz), cp, sz]
        lib.orvek_text_classifier_open.argtypes = [cp, P(vp), cp, sz]
        lib.orvek_text_classify.argtypes = [vp, cp, sz, ctypes.c_int, P(ctypes.c_void_p), P(P(_Class)), P(sz), cp,
                                            sz]
        lib.orvek_free.argtypes = [vp]
        lib.orvek_tagger_open.argtypes = [cp, ctypes.c_int, ctypes.c_int, ctypes.c_int, P(vp), cp, sz]
        lib.orvek_tagger_tags.argtypes = [vp, cp, cp, sz]
        lib.orvek_tagger_tags.restype = ctypes.c_long
        lib.orvek_classifier_open.argtypes = [cp, P(vp), cp, sz]
        lib.orvek_classify_ranked.argtypes = [vp, P(cp), ctypes.c_int, ctypes.c_int, cp, sz, cp, sz, cp, sz]
        self.text_tagger = self._open(lib.orvek_text_tagger_open, RAW_RESOURCES, 1, 1, 1)
        self.tagger = self._open(lib.orvek_tagger_open, RAW_RESOURCES, 1, 1, 1)
        self.text_classifier = self._open(lib.orvek_text_classifier_open, CLASSIFIER_RESOURCES)
        self.classifier = self._open(lib.orvek_classifier_open, CLASSIFIER_RESOURCES)

    @staticmethod
    def _open(call, directory, *groups):
        handle = ctypes.c_void_p()
        message = ctypes.create_string_buffer(4096)
        code = call(directory.encode(), *groups, ctypes.byref(handle), message, len(message))
        assert code == 0, "%s: %s" % (directory, message.value.decode("utf-8", "replace"))
        return handle

    # The raw-text calls

    def entities(self, text):
        """(start, end, byte_start, byte_end, class) of each entity, or REFUSED."""
        data = text.encode("utf-8") if isinstance(text, str) else text
        found, count = ctypes.POINTER(_Entity)(), ctypes.c_size_t()
        message = ctypes.create_string_buffer(1024)
        if self.lib.orvek_text_entities(self.text_tagger, data, len(data), ctypes.byref(found), ctypes.byref(count),
                                        message, len(message)) != 0:
            return REFUSED
        try:
            return [(e.start, e.end, e.byte_start, e.byte_end, e.label.decode()) for e in found[:count.value]]
        finally:
            self.lib.orvek_free(found)

    def segment(self, text):
        """(sentence, start, end, byte_start, byte_end, word, pos) of each token, or REFUSED."""
        data = text.encode("utf-8") if isinstance(text, str) else text
        tokens, count = ctypes.POINTER(_Token)(), ctypes.c_size_t()
        message = ctypes.create_string_buffer(1024)
        if self.lib.orvek_text_segment(self.text_tagger, data, len(data), ctypes.byref(tokens), ctypes.byref(count),
                                       message, len(message)) != 0:
            return REFUSED
        try:
            return [(t.sentence, t.start, t.end, t.byte_start, t.byte_end,
                     ctypes.string_at(t.word, t.word_bytes).decode(), t.pos.decode())
                    for t in tokens[:count.value]]
        finally:
            self.lib.orvek_free(tokens)

    def classify(self, text, k=3):
        """(category, [(class, probability)] of the k most probable), or REFUSED."""
        data = text.encode("utf-8") if isinstance(text, str) else text
        label, ranked, count = ctypes.c_void_p(), ctypes.POINTER(_Class)(), ctypes.c_size_t()
        message = ctypes.create_string_buffer(1024)
        if self.lib.orvek_text_classify(self.text_classifier, data, len(data), k, ctypes.byref(label),
                                        ctypes.byref(ranked), ctypes.byref(count), message, len(message)) != 0:
            return REFUSED
        try:
            return (ctypes.string_at(label.value).decode("utf-8"),
                    [(c.name.decode("utf-8"), c.probability) for c in ranked[:count.value]])
        finally:
            self.lib.orvek_free(label)
            self.lib.orvek_free(ranked)

    # What the old path did with the reference's tokens and words

    def old_tags(self, tokens):
        """The tagged-form tags of one sentence of reference tokens ("" for a class switched
        off), from its "word/pos" GBK sentence."""
        data = old_gbk(reference.tagger_input(tokens))
        size = 4096
        while True:
            out = ctypes.create_string_buffer(size)
            length = self.lib.orvek_tagger_tags(self.tagger, data, out, size)
            assert length >= 0, "orvek_tagger_tags refused %r" % data[:80]
            if length < size:
                break
            size = length + 1
        text = out.raw[:length].decode("gbk")
        return ["" if tag == "-" else tag for tag in text.split(" ")] if text else []

    def old_classify(self, words, k=3):
        encoded = [old_gbk(word) for word in words]
        array = (ctypes.c_char_p * max(len(encoded), 1))(*encoded)
        label, ranked = ctypes.create_string_buffer(1024), ctypes.create_string_buffer(1 << 16)
        message = ctypes.create_string_buffer(1024)
        code = self.lib.orvek_classify_ranked(self.classifier, array, len(encoded), k, label, len(label), ranked,
                                              len(ranked), message, len(message))
        assert code == 0, message.value.decode("utf-8", "replace")
        pairs = [line.split(b"\t") for line in ranked.value.split(b"\n") if line]
        return label.value.decode("gbk"), [(name.decode("gbk"), float(p)) for name, p in pairs]


class OldPathRefused(Exception):
    pass


def old_gbk(text):
    """GBK for the libraries as the old package made it: a NUL, the euro sign and characters
    with no GBK form refused."""
    if "\0" in text or "\u20ac" in text:
        raise OldPathRefused(text)
    try:
        return text.encode("gbk")
    except UnicodeEncodeError:
        raise OldPathRefused(text) from None


def old_entities(native, text, sentences):
    """What the old Tagger.entities gave: entities with byte offsets added, or REFUSED."""
    try:
        found = reference.entities_of(text, sentences, native.old_tags)
    except OldPathRefused:
        return REFUSED
    return [(s, e, len(text[:s].encode()), len(text[:e].encode()), label) for s, e, _, label in found]


def old_segment(text, sentences):
    """orvek_text_segment's tokens as the reference has them."""
    return [(n, t.start, t.end, len(text[:t.start].encode()), len(text[:t.end].encode()), t.word, t.pos)
            for n, tokens in enumerate(sentences) for t in tokens]


def old_classify(native, words):
    try:
        return native.old_classify(words)
    except OldPathRefused:
        return REFUSED


# ---------------------------------------------------------------------------------------
# The reference side, on all processors


def pos_line(sentences):
    """The probe's pos line for sentences of reference tokens."""
    return " |".join("".join(" %d:%d:%s" % (t.start, t.end, t.pos) for t in tokens) for tokens in sentences)


def words_line(words):
    """The probe's words line for a cut that covers the text."""
    out, k = [], 0
    for word in words:
        out.append(" %d:%d" % (k, k + len(word)))
        k += len(word)
    return "".join(out)


def probe_words(text, line):
    """The words of a probe line of "start:end" tokens."""
    return [text[int(s):int(e)] for s, e in (token.split(":") for token in line.split())]


_spans = functools.partial(reference.segment_spans, **OPTIONS)


@pytest.fixture(scope="module")
def pool():
    """Worker processes with jieba loaded (forked after loading it here)."""
    _spans("预热")
    reference.cut_for_search("预热")
    workers = min(12, os.cpu_count() or 1)
    with multiprocessing.get_context("fork").Pool(workers) as p:
        p.workers = workers
        yield p


def reference_map(pool, function, texts):
    return pool.map(function, texts, chunksize=max(1, len(texts) // (pool.workers * 8)))


@pytest.fixture(scope="module")
def native():
    return Native()


@pytest.fixture(scope="module")
def corpus():
    """The raw text of every line of the 1998 corpus that has words."""
    with open(PD1998, "rb") as f:
        lines = f.read().decode("gbk").split("\n")
    return [text for text in (corpus_text(line) for line in lines) if text]


@pytest.fixture(scope="module")
def headlines():
    with open(THUCNEWS, encoding="utf-8") as f:
        return [line.split("\t")[0] for line in f.read().split("\n") if line]


@pytest.fixture(scope="module")
def corpus_spans(pool, corpus):
    return reference_map(pool, _spans, corpus)


@pytest.fixture(scope="module")
def hard_spans(pool):
    return reference_map(pool, _spans, [text for _, text in HARD_CASES])


@pytest.fixture(scope="module")
def hard_probe():
    texts = [text for _, text in HARD_CASES]
    return {mode: run_probe(mode, texts) for mode in ("pos", "words", "search")}


# ---------------------------------------------------------------------------------------
# Reports


def _shown(text, line):
    """A probe line's tokens as word/pos@start."""
    out = []
    for token in line.split():
        if token == "|":
            out.append("|")
            continue
        fields = token.split(":")
        s, e = int(fields[0]), int(fields[1])
        out.append("%s%s@%d" % (text[s:e], "/" + fields[2] if len(fields) > 2 else "", s))
    return out


def _difference(text, expected, got):
    """Where two probe lines of one text part, with a few tokens around."""
    a, b = _shown(text, expected), _shown(text, got)
    k = 0
    while k < min(len(a), len(b)) and a[k] == b[k]:
        k += 1
    first = max(0, k - 3)
    return ("  input    %r\n  expected ... %s ...\n  got      ... %s ..."
            % (text[:200] + ("..." if len(text) > 200 else ""), " ".join(a[first:k + 4]), " ".join(b[first:k + 4])))


def assert_lines_equal(what, texts, expected, got):
    bad = [k for k in range(len(texts)) if expected[k] != got[k]]
    if bad:
        pytest.fail("%s: %d of %d texts differ; the first %d:\n%s" % (
            what, len(bad), len(texts), min(SHOWN, len(bad)),
            "\n".join("line %d\n%s" % (k + 1, _difference(texts[k], expected[k], got[k])) for k in bad[:SHOWN])))


def assert_results_equal(what, texts, expected, got):
    bad = [k for k in range(len(texts)) if expected[k] != got[k]]
    if bad:
        pytest.fail("%s: %d of %d texts differ; the first %d:\n%s" % (
            what, len(bad), len(texts), min(SHOWN, len(bad)),
            "\n".join("  input    %r\n  expected %r\n  got      %r" % (texts[k][:200], expected[k], got[k])
                      for k in bad[:SHOWN])))


# ---------------------------------------------------------------------------------------
# The corpora


@needs_corpora
def test_corpus_sentences_part_of_speech(corpus, corpus_spans):
    assert len(corpus) > 15000
    assert_lines_equal("1998 corpus, pos", corpus, [pos_line(s) for s in corpus_spans], run_probe("pos", corpus))


@needs_corpora
def test_headlines_part_of_speech(pool, headlines):
    assert len(headlines) == 40000
    expected = [pos_line(s) for s in reference_map(pool, _spans, headlines)]
    assert_lines_equal("headlines, pos", headlines, expected, run_probe("pos", headlines))


@needs_corpora
def test_headlines_default_cut(pool, headlines):
    expected = [words_line(w) for w in reference_map(pool, reference.cut, headlines)]
    assert_lines_equal("headlines, default cut", headlines, expected, run_probe("words", headlines))


@needs_corpora
def test_headlines_cut_for_search(pool, headlines):
    expected = reference_map(pool, reference.cut_for_search, headlines)
    got = [probe_words(t, line) for t, line in zip(headlines, run_probe("search", headlines))]
    assert_results_equal("headlines, cut for search", headlines, expected, got)


@needs_corpora
def test_corpus_entities(native, corpus, corpus_spans):
    """Every fifth line of the corpus: the native entities against the old path's."""
    sample = list(range(0, len(corpus), 5))
    assert len(sample) >= 3000
    with ThreadPoolExecutor(8) as threads:
        got = list(threads.map(native.entities, [corpus[k] for k in sample]))
        expected = list(threads.map(lambda k: old_entities(native, corpus[k], corpus_spans[k]), sample))
    assert sum(len(e) for e in expected) > 10000  # the sample has entities to compare
    assert_results_equal("1998 corpus, entities", [corpus[k] for k in sample], expected, got)


@needs_corpora
def test_corpus_segment_call(native, corpus, corpus_spans):
    """orvek_text_segment (the package's Tagger.segment) on every tenth line: words, parts of
    speech, sentences and byte offsets."""
    sample = list(range(0, len(corpus), 10))
    with ThreadPoolExecutor(8) as threads:
        got = list(threads.map(native.segment, [corpus[k] for k in sample]))
    expected = [old_segment(corpus[k], corpus_spans[k]) for k in sample]
    assert_results_equal("1998 corpus, orvek_text_segment", [corpus[k] for k in sample], expected, got)


@needs_corpora
def test_headline_categories(pool, native, headlines):
    """Every tenth headline: the native category and ranking against the old path's."""
    sample = headlines[::10]
    words = reference_map(pool, functools.partial(reference.classify_words, scheme_with_chars=True), sample)
    with ThreadPoolExecutor(8) as threads:
        got = list(threads.map(native.classify, sample))
        expected = list(threads.map(lambda w: old_classify(native, w), words))
    assert_results_equal("headlines, categories", sample, expected, got)


@needs_corpora
@pytest.mark.parametrize("with_chars", [True, False], ids=["words+chars", "words"])
def test_headline_words_of_the_term_schemes(pool, headlines, with_chars):
    """orvek_text_words through orvek_nlp.terms.segment (what the classifier's trainer and
    hosts segment with) against the old path's words, for both kinds of scheme."""
    from orvek_nlp import terms
    sample = headlines[::4]
    scheme = terms.parse_scheme("words+chars 1-3") if with_chars else terms.WORDS
    expected = reference_map(pool, functools.partial(reference.classify_words, scheme_with_chars=with_chars), sample)
    got = [terms.segment(text, scheme) for text in sample]
    assert_results_equal("headlines, classifier words", sample, expected, got)


def test_classifier_scheme_has_characters():
    """The category comparisons feed the old path the default cut: the bundled model's scheme."""
    with open(os.path.join(CLASSIFIER_RESOURCES, "TermScheme.txt"), encoding="utf-8") as f:
        lines = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    assert lines[0].startswith("words+chars ")


# ---------------------------------------------------------------------------------------
# Hard cases


@pytest.mark.parametrize("index", range(len(HARD_CASES)), ids=HARD_IDS)
def test_hard_case_part_of_speech(index, hard_spans, hard_probe):
    text = HARD_CASES[index][1]
    assert_lines_equal("pos", [text], [pos_line(hard_spans[index])], [hard_probe["pos"][index]])


@pytest.mark.parametrize("index", range(len(HARD_CASES)), ids=HARD_IDS)
def test_hard_case_cuts(index, hard_probe):
    text = HARD_CASES[index][1]
    assert_lines_equal("default cut", [text], [words_line(reference.cut(text))], [hard_probe["words"][index]])
    assert probe_words(text, hard_probe["search"][index]) == reference.cut_for_search(text)


@pytest.mark.parametrize("index", range(len(HARD_CASES)), ids=HARD_IDS)
def test_hard_case_calls(index, native, hard_spans):
    """Entities, tokens and category of the raw-text calls against the old path's."""
    text = HARD_CASES[index][1]
    assert native.entities(text) == old_entities(native, text, hard_spans[index])
    assert native.segment(text) == old_segment(text, hard_spans[index])
    assert native.classify(text) == old_classify(native, reference.classify_words(text, True))


def test_mixes_of_hard_pieces(pool, native):
    """Random mixes of the pieces, in every mode and through the raw-text calls."""
    spans = reference_map(pool, _spans, MIXES)
    assert_lines_equal("mixes, pos", MIXES, [pos_line(s) for s in spans], run_probe("pos", MIXES))
    assert_lines_equal("mixes, default cut", MIXES, [words_line(w) for w in reference_map(pool, reference.cut, MIXES)],
                       run_probe("words", MIXES))
    assert_results_equal("mixes, cut for search", MIXES, reference_map(pool, reference.cut_for_search, MIXES),
                         [probe_words(t, line) for t, line in zip(MIXES, run_probe("search", MIXES))])
    with ThreadPoolExecutor(8) as threads:
        assert_results_equal("mixes, entities", MIXES, list(threads.map(old_entities, [native] * len(MIXES), MIXES,
                                                                         spans)),
                             list(threads.map(native.entities, MIXES)))
        assert_results_equal("mixes, orvek_text_segment", MIXES, [old_segment(t, s) for t, s in zip(MIXES, spans)],
                             list(threads.map(native.segment, MIXES)))
        words = reference_map(pool, functools.partial(reference.classify_words, scheme_with_chars=True), MIXES)
        assert_results_equal("mixes, categories", MIXES, list(threads.map(old_classify, [native] * len(MIXES), words)),
                             list(threads.map(native.classify, MIXES)))


# The package as users call it, on the hard cases and the mixes, against the old package


@pytest.fixture(scope="module")
def package_cases(pool, hard_spans):
    """(texts, their reference sentences as tuples, their reference spans)."""
    texts = [text for _, text in HARD_CASES] + MIXES
    spans = hard_spans + reference_map(pool, _spans, MIXES)
    return texts, [as_tuples(sentences) for sentences in spans], spans


def as_tuples(sentences):
    return [[tuple(t) for t in tokens] for tokens in sentences]


def outcome(call, *args):
    """What a package call gives, or REFUSED when it raises one of the package's errors."""
    from orvek_nlp import OrvekError
    try:
        return call(*args)
    except (ValueError, OrvekError):
        return REFUSED


def test_package_segment_spans(package_cases):
    from orvek_nlp import segment_spans
    texts, expected, _ = package_cases
    assert_results_equal("orvek_nlp.segment_spans", texts, expected,
                         [as_tuples(segment_spans(t, **OPTIONS)) for t in texts])


def test_package_tagger_segment(package_cases):
    from orvek_nlp import Tagger
    texts, expected, _ = package_cases
    tagger = Tagger(raw_resources=RAW_RESOURCES)
    assert_results_equal("Tagger.segment", texts, expected, [as_tuples(tagger.segment(t)) for t in texts])


def test_package_tagger_entities(native, package_cases):
    from orvek_nlp import Tagger
    texts, _, spans = package_cases
    tagger = Tagger(raw_resources=RAW_RESOURCES)

    def old(text, sentences):
        try:
            return [tuple(e) for e in reference.entities_of(text, sentences, native.old_tags)]
        except OldPathRefused:
            return REFUSED

    assert_results_equal("Tagger.entities", texts, [old(t, s) for t, s in zip(texts, spans)],
                         [outcome(lambda t: [tuple(e) for e in tagger.entities(t)], t) for t in texts])


def test_package_classify_text(pool, native, package_cases):
    from orvek_nlp import Classifier
    texts = package_cases[0]
    classifier = Classifier(CLASSIFIER_RESOURCES)
    words = reference_map(pool, functools.partial(reference.classify_words, scheme_with_chars=True), texts)
    old = [old_classify(native, w) for w in words]
    assert_results_equal("Classifier.classify_text", texts, [o if o == REFUSED else o[0] for o in old],
                         [outcome(classifier.classify_text, t) for t in texts])
    assert_results_equal("Classifier.classify_text, k=3", texts, [o if o == REFUSED else o[1] for o in old],
                         [outcome(classifier.classify_text, t, 3) for t in texts])


@pytest.fixture(scope="module")
def bad_probe():
    return {mode: run_probe(mode, [data for _, data in BAD_UTF8]) for mode in ("pos", "words", "search")}


@pytest.mark.parametrize("index", range(len(BAD_UTF8)), ids=[name for name, _ in BAD_UTF8])
def test_text_that_is_no_utf8_is_refused(index, native, bad_probe):
    data = BAD_UTF8[index][1]
    with pytest.raises(UnicodeDecodeError):
        data.decode("utf-8")
    assert [bad_probe[mode][index] for mode in ("pos", "words", "search")] == ["!utf8"] * 3
    assert native.entities(data) == REFUSED
    assert native.segment(data) == REFUSED
    assert native.classify(data) == REFUSED
