"""The raw-text steps as the package ran them on jieba 0.42.1 (python3-jieba), kept as the
oracle of the equivalence tests of the native segmenter: the code of the Python path,
trimmed to what the tests compare. Nothing here is used by the package itself.

segment_spans(text, **options)  sentences of Token(start, end, word, pos)
options_of(directory)           segment_spans() options of a raw-text resource directory
entities(text, tags_of_tokens, **options), entities_of(text, sentences, tags_of_tokens)
                                (start, end, text, class) of the entities of raw text
classify_words(text, scheme_with_chars)  the words a classifier model is given
cut(text), cut_for_search(text) jieba's own cuts

jieba is imported on first use, so that importing this module never needs it.
"""
import collections
import os
import re
import threading

# Look-alikes of GBK characters that GBK lacks, each replaced by the character it stands
# for (one for one): the middle dots of Japanese and of typesetting, by U+00B7.
GBK_LOOK_ALIKES = {0x30FB: 0xB7, 0xFF65: 0xB7, 0x2027: 0xB7, 0x22C5: 0xB7, 0x2219: 0xB7}

# jieba's tags -> the corpus's tags, then the platform's; jieba's nz as "nzj".
_JIEBA_TO_CORPUS = {
    "nrfg": "nr", "nrt": "nr", "PER": "nr", "LOC": "ns", "ORG": "nt", "TIME": "t",
    "ag": "Ag", "dg": "Dg", "mg": "Mg", "ng": "Ng", "rg": "Rg", "tg": "Tg", "vg": "Vg", "yg": "Yg",
    "uj": "u", "ul": "u", "uz": "u", "uv": "u", "ud": "u", "ug": "u",
    "df": "d", "mq": "m", "vq": "v", "rr": "r", "rz": "r", "zg": "z",
    "eng": "nx", "x": "w",
}
_CORPUS_TO_PLATFORM = {"nr": "nh", "nt": "ni", "t": "nt"}
_JIEBA_OWN = {"nz": "nzj"}

_SENTENCE_END = re.compile(r"(?<=[。！？!?；;])")
# Full-width digits, Latin letters and full stop as ASCII, one character for one.
_WIDTH = {c: c - 0xFEE0 for c in list(range(0xFF10, 0xFF1A)) + list(range(0xFF21, 0xFF3B))
          + list(range(0xFF41, 0xFF5B)) + [0xFF0E]}

_NUMERAL_CHARS = frozenset("0123456789.零〇一二三四五六七八九十百千万亿两几第半多余数")
_KEPT_WITH_NUMERAL = frozenset(("个", "些"))

SEGMENTER_WORDS = "SegmenterWords.txt"
SEGMENTER_SETTINGS = "Segmenter.txt"
SEGMENTER_TAGS = "SegmenterTags.txt"

Token = collections.namedtuple("Token", "start end word pos")


def _jieba():
    import jieba
    import jieba.posseg  # noqa: F401
    jieba.setLogLevel(60)
    return jieba


def _split_numerals(pairs):
    """(word, jieba tag) pairs with numeral prefixes and date units split off."""
    out = []
    for word, flag in pairs:
        if len(word) > 1:
            if flag in ("m", "mq"):
                k = 0
                while k < len(word) and word[k] in _NUMERAL_CHARS:
                    k += 1
                if 0 < k < len(word) and word[k:] not in _KEPT_WITH_NUMERAL:
                    out.append((word[:k], "m"))
                    out.append((word[k:], "q"))
                    continue
            elif word[0] == "日" and out and out[-1][0][-1:].isdigit():
                out.append(("日", "m"))
                out.append((word[1:], flag))
                continue
        out.append((word, flag))
    return out


def platform_tag(jieba_tag):
    if jieba_tag in _JIEBA_OWN:
        return _JIEBA_OWN[jieba_tag]
    tag = _JIEBA_TO_CORPUS.get(jieba_tag, jieba_tag)
    return _CORPUS_TO_PLATFORM.get(tag, tag)


_tokenizers = {}
_lexicons = {}
_lock = threading.Lock()


def _pos_tokenizer(user_dict):
    """jieba's part-of-speech tokenizer: the default one, or one with `user_dict` added."""
    jieba = _jieba()
    if user_dict is None:
        return jieba.posseg.dt
    user_dict = os.path.abspath(user_dict)
    with _lock:
        tokenizer = _tokenizers.get(user_dict)
        if tokenizer is None:
            base = jieba.Tokenizer()
            base.load_userdict(user_dict)
            tokenizer = _tokenizers[user_dict] = jieba.posseg.POSTokenizer(base)
        return tokenizer


def _pos_lexicon(path):
    """word -> part of speech of a "word tag" file, read once."""
    path = os.path.abspath(path)
    with _lock:
        lexicon = _lexicons.get(path)
        if lexicon is None:
            lexicon = {}
            with open(path, encoding="utf-8") as f:
                for line in f.read().splitlines():
                    fields = line.split()
                    if not fields or fields[0].startswith("#"):
                        continue
                    if len(fields) != 2 or "/" in fields[1] or "#" in fields[1]:
                        raise ValueError("%s: not a \"word tag\" line: %r" % (path, line[:60]))
                    lexicon[fields[0]] = fields[1]
            _lexicons[path] = lexicon
        return lexicon


def _has_gbk_form(ch):
    try:
        ch.encode("gbk")
        return True
    except UnicodeEncodeError:
        return False


def _chunks(text, start, end):
    """(first, last) ranges of text[start:end] without whitespace and without characters
    that have no GBK form."""
    piece = text[start:end]
    try:
        piece.encode("gbk")
        plain = True
    except UnicodeEncodeError:
        plain = False
    out = []
    k = start
    while k < end:
        while k < end and (text[k].isspace() or (not plain and not _has_gbk_form(text[k]))):
            k += 1
        e = k
        while e < end and not text[e].isspace() and (plain or _has_gbk_form(text[e])):
            e += 1
        if e > k:
            out.append((k, e))
        k = e
    return out


def _sentence_ranges(text):
    """(start, end) of every sentence: lines split after 。！？!?；;."""
    pos = 0
    for line in text.splitlines(keepends=True):
        body = line.rstrip("\r\n\x0b\x0c\x1c\x1d\x1e\x85\u2028\u2029")
        k = pos
        for piece in _SENTENCE_END.split(body):
            if piece:
                yield k, k + len(piece)
            k += len(piece)
        pos += len(line)


def segment_spans(text, *, hmm=True, user_dict=None, pos_lexicon=None, unknown_tags=(), new_word_tags=()):
    """One list of Token per sentence (each non-empty), offsets into `text`."""
    if not isinstance(text, str):
        raise TypeError("the text must be str, not %s" % type(text).__name__)
    text = text.translate(GBK_LOOK_ALIKES)
    tokenizer = _pos_tokenizer(user_dict)
    if new_word_tags:
        tokenizer.tokenizer.check_initialized()
        dictionary = tokenizer.tokenizer.FREQ
    else:
        dictionary = {}
    lexicon = _pos_lexicon(pos_lexicon) if pos_lexicon else {}
    sentences = []
    for start, end in _sentence_ranges(text):
        tokens = []
        for first, last in _chunks(text, start, end):
            chunk = text[first:last].translate(_WIDTH)
            k = first
            for word, flag in _split_numerals([(pair.word, pair.flag) for pair in tokenizer.cut(chunk, HMM=hmm)]):
                if not word:
                    continue
                if chunk[k - first:k - first + len(word)] != word:
                    raise AssertionError("jieba changed the text at offset %d" % k)
                tag = lexicon.get(word)
                if not tag:
                    tag = platform_tag(flag)
                    if tag in unknown_tags:
                        tag += "j"
                    if tag in new_word_tags and not dictionary.get(word):
                        tag += "n"
                tokens.append(Token(k, k + len(word), word, tag))
                k += len(word)
        if tokens:
            sentences.append(tokens)
    return sentences


def options_of(directory):
    """segment_spans() options of a raw-text resource directory: its word list and
    part-of-speech lexicon when present, and "hmm", "unknown-tags", "new-word-tags" from
    its settings file."""
    options = {"hmm": True, "user_dict": None, "pos_lexicon": None, "unknown_tags": frozenset(),
               "new_word_tags": frozenset()}
    words = os.path.join(directory, SEGMENTER_WORDS)
    if os.path.isfile(words):
        options["user_dict"] = words
    tags = os.path.join(directory, SEGMENTER_TAGS)
    if os.path.isfile(tags):
        options["pos_lexicon"] = tags
    settings = os.path.join(directory, SEGMENTER_SETTINGS)
    if os.path.exists(settings):
        with open(settings, encoding="utf-8") as f:
            for line in f:
                fields = line.split()
                if len(fields) == 2 and fields[0] == "hmm":
                    options["hmm"] = fields[1] != "0"
                elif len(fields) == 2 and fields[0] == "unknown-tags":
                    options["unknown_tags"] = frozenset(fields[1].split(","))
                elif len(fields) == 2 and fields[0] == "new-word-tags":
                    options["new_word_tags"] = frozenset(fields[1].split(","))
    return options


def tagger_input(tokens):
    """The tagger's input for one sentence of Token: "word/pos word/pos"."""
    return " ".join("%s/%s" % (t.word, t.pos) for t in tokens)


def entity_runs(tags):
    """(first, last, class) of the entities of one sentence's tagged-form tags: an S- word,
    or a B- word and the I-/E- words after it with the class of the last one."""
    out = []
    k, n = 0, len(tags)
    while k < n:
        head = tags[k][:1]
        if head in ("B", "S"):
            last = k
            if head == "B":
                while last + 1 < n and tags[last + 1][:1] in ("I", "E"):
                    last += 1
            out.append((k, last, tags[last][2:]))
            k = last + 1
        else:
            k += 1
    return out


def entities(text, tags_of_tokens, **options):
    """(start, end, text, class) of the entities of raw text: segment_spans() with
    `options`, then per sentence tags_of_tokens(tokens) -> the tagged-form tag of every
    token ("" for a class switched off)."""
    return entities_of(text, segment_spans(text, **options), tags_of_tokens)


def entities_of(text, sentences, tags_of_tokens):
    """entities() of a text whose segment_spans() are `sentences`."""
    out = []
    for tokens in sentences:
        tags = tags_of_tokens(tokens)
        if len(tags) != len(tokens):
            raise AssertionError("the tagger took %r as %d words, not %d" % (tagger_input(tokens), len(tags),
                                                                             len(tokens)))
        for first, last, label in entity_runs(tags):
            start, end = tokens[first].start, tokens[last].end
            out.append((start, end, text[start:end], label))
    return out


def cut(text):
    """jieba's default cut (with its HMM) of the text: its words, covering it."""
    return _jieba().dt.lcut(text)


def cut_for_search(text):
    """jieba's cut for search engines: each word of cut() after the dictionary words of
    two and then three characters inside it."""
    return _jieba().dt.lcut_for_search(text)


def _usable(word):
    word = word.strip()
    if not word or any(ch.isspace() for ch in word):
        return None
    try:
        word.encode("gbk")
    except UnicodeEncodeError:
        return None
    return word


def classify_words(text, scheme_with_chars):
    """The words a classifier model is given for raw text: jieba's default cut for a term
    scheme with character n-grams, its cut for search engines for a words-only one; blanks
    and words without a GBK form left out."""
    tokens = cut(text) if scheme_with_chars else cut_for_search(text)
    return [w for w in (_usable(token) for token in tokens) if w is not None]
