"""Raw text to tagger input: segmentation and part-of-speech tagging with every token's
character offsets in the given str, by the native segmenter (segmenter/ in C++: jieba
0.42.1's cuts over tables converted from its data, and the raw-text steps). The one
segmentation code path of the package: Tagger.entities, tag_text, segment() and the
raw-text training data all use it; none of them needs jieba.

The tag maps and the numeral rules below describe what the native steps do; training
reads them, and the dictionary's frequencies and words (segmenter_dictionary,
dictionary_words).
"""
import collections
import os
import re
import threading

from ._native import OrvekError, ResourceError

# jieba's tags -> the tag set the tagger was trained on: the corpus tags (PKU-like) with
# nr -> nh (persons), nt -> ni (organisations), t -> nt (time words). jieba's own
# refinements are folded back into the corpus tags first.
_JIEBA_TO_CORPUS = {
    "nrfg": "nr", "nrt": "nr", "PER": "nr", "LOC": "ns", "ORG": "nt", "TIME": "t",
    "ag": "Ag", "dg": "Dg", "mg": "Mg", "ng": "Ng", "rg": "Rg", "tg": "Tg", "vg": "Vg", "yg": "Yg",
    "uj": "u", "ul": "u", "uz": "u", "uv": "u", "ud": "u", "ug": "u",
    "df": "d", "mq": "m", "vq": "v", "rr": "r", "rz": "r", "zg": "z",
    "eng": "nx", "x": "w",
}
_CORPUS_TO_PLATFORM = {"nr": "nh", "nt": "ni", "t": "nt"}
# jieba gives "nz" (other proper name) to many ordinary words and phrases (和平, 改革开放,
# 新世纪: only 18 % of its nz tokens in the training data are names), while the tagger's
# rule pass makes every word tagged "nz" that the model leaves untagged a name. Its nz
# therefore reaches the tagger as "nzj", a tag of its own that the model weighs.
_JIEBA_OWN = {"nz": "nzj"}

# A sentence ends after these characters, and at every line break.
_SENTENCE_END = re.compile(r"(?<=[。！？!?；;])")
# Full-width digits, Latin letters and the full-width full stop (a decimal point between
# digits) are given to jieba and to the tagger as their ASCII forms: jieba reads numbers
# and Latin words only in ASCII, and the tagger then sees one form whatever the input
# used. One character for one character, so offsets do not move.
_WIDTH = {c: c - 0xFEE0 for c in list(range(0xFF10, 0xFF1A)) + list(range(0xFF21, 0xFF3B))
          + list(range(0xFF41, 0xFF5B)) + [0xFF0E]}



Token = collections.namedtuple("Token", "start end word pos")
Token.__doc__ = """One token of raw text: text[start:end] in the given str (end exclusive),
the word as the tagger sees it (full-width digits and letters as ASCII) and its part of
speech in the platform's tags."""


def platform_tag(jieba_tag):
    """The platform's tag for one of jieba's part-of-speech tags."""
    if jieba_tag in _JIEBA_OWN:
        return _JIEBA_OWN[jieba_tag]
    tag = _JIEBA_TO_CORPUS.get(jieba_tag, jieba_tag)
    return _CORPUS_TO_PLATFORM.get(tag, tag)


def unknown_word_tag(tag, unknown_tags):
    """The platform tag `tag` of a token the part-of-speech lexicon does not know, with "j"
    added when it is one of unknown_tags."""
    return tag + "j" if tag in unknown_tags else tag


def new_word_tag(tag, word, dictionary, new_word_tags):
    """`tag` with "n" added when it is one of new_word_tags and `word` is no word of the
    segmenter's dictionary (`dictionary`: word -> frequency), so that jieba's HMM made it up
    ("nhj" becomes "nhjn")."""
    return tag + "n" if tag in new_word_tags and not dictionary.get(word) else tag


class SegmenterDictionary:
    """The word frequencies of the native segmenter's dictionary, with a word list added
    (`user_dict`, a jieba word list file) or without: get(word) gives the frequency, 0 for
    no word of it or one the list took out."""

    def __init__(self, user_dict=None):
        from . import _text
        if user_dict is not None:
            user_dict = os.path.abspath(user_dict)
            if not os.path.isfile(user_dict):
                raise OrvekError("the segmenter's word list %s is missing" % user_dict)
        self._text = _text
        self._handle = _text.segmenter(True, user_dict)

    def get(self, word, default=0):
        return self._text.frequency(self._handle, word) or default


def segmenter_dictionary(user_dict=None):
    """The word frequencies of the segmenter's dictionary with `user_dict` (see
    SegmenterDictionary)."""
    return SegmenterDictionary(user_dict)


def dictionary_words():
    """Every word of the segmenter's own dictionary (jieba's dict.txt as the tables hold it)."""
    from . import _text
    return _text.dictionary_words()


_lexicons = {}
_lexicons_lock = threading.Lock()


def read_pos_lexicon(path):
    """word -> part of speech from a part-of-speech lexicon: a UTF-8 file of "word tag"
    lines (blank lines and lines starting with # skipped). A tag holds no '/' or '#', which
    would change how the tagger reads the word."""
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except (OSError, UnicodeDecodeError) as error:
        raise ResourceError("the part-of-speech lexicon %s cannot be read: %s"
                         % (path, getattr(error, "strerror", None) or error)) from None
    lexicon = {}
    for number, line in enumerate(lines, 1):
        fields = line.split()
        if not fields or fields[0].startswith("#"):
            continue
        if len(fields) != 2 or "/" in fields[1] or "#" in fields[1]:
            raise ResourceError("the part-of-speech lexicon %s, line %d: not a \"word tag\" line: %r"
                             % (path, number, line[:60]))
        lexicon[fields[0]] = fields[1]
    return lexicon


def _pos_lexicon(path):
    """The lexicon of a file, read once per process."""
    path = os.path.abspath(path)
    with _lexicons_lock:
        lexicon = _lexicons.get(path)
        if lexicon is None:
            lexicon = _lexicons[path] = read_pos_lexicon(path)
        return lexicon


def _sentence_ranges(text):
    """(start, end) of every sentence of text: lines split after 。！？!?；;."""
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
    """Segments and part-of-speech tags raw text with the native segmenter (jieba 0.42.1's
    cuts in C++, segmenter/): a list with one entry per sentence (sentences end after
    。！？!?；; and at line breaks), each a non-empty list of Token with the offsets of its
    characters in `text`. Whitespace and characters with no GBK form are no part of any
    token (they separate tokens); every other character of the text belongs to exactly
    one token, in text order.

    hmm: jieba's HMM guesses words its dictionary lacks. user_dict: a jieba word list to
    add to its dictionary (the raw-text resources may bring one). pos_lexicon: a
    part-of-speech lexicon file (read_pos_lexicon); a token that is one of its words takes
    the lexicon's tag instead of jieba's. unknown_tags: platform tags that, on a token the
    lexicon does not know, get "j" added ("nh" becomes "nhj"): jieba's guess of a name
    for a word the corpus never showed is a tag of its own, which the model weighs apart
    from the lexicon's. new_word_tags: tags (after the marks of unknown_tags) that get "n"
    added on a token the lexicon does not know and jieba's dictionary lacks, a word its
    HMM made up ("nhj" becomes "nhjn"): jieba's person guess on such a word is right far
    more often than on a word of its dictionary, its place guess far less often."""
    from . import _text
    if not isinstance(text, str):
        raise TypeError("the text must be str, not %s" % type(text).__name__)
    if user_dict is not None:
        user_dict = os.path.abspath(user_dict)
        if not os.path.isfile(user_dict):
            raise OrvekError("the segmenter's word list %s is missing" % user_dict)
    if pos_lexicon is not None:
        pos_lexicon = os.path.abspath(pos_lexicon)
    handle = _text.segmenter(hmm, user_dict, pos_lexicon, unknown_tags, new_word_tags)
    return [[Token(*t) for t in sentence] for sentence in _text.tokens(handle, text, own_segmenter=True)]


def tagger_input(tokens):
    """The tagger's input for one sentence of Token: "word/pos word/pos"."""
    return " ".join("%s/%s" % (t.word, t.pos) for t in tokens)


def segment(raw_text, *, hmm=True, user_dict=None, pos_lexicon=None, unknown_tags=(), new_word_tags=()):
    """Segments and part-of-speech tags raw text with jieba: a list with one entry per
    sentence (ends after 。！？!?；; and at line breaks), each a "word/pos word/pos" str
    in the platform's tags."""
    return [tagger_input(tokens)
            for tokens in segment_spans(raw_text, hmm=hmm, user_dict=user_dict, pos_lexicon=pos_lexicon,
                                        unknown_tags=unknown_tags, new_word_tags=new_word_tags)]
