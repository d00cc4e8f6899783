"""The term scheme of a classifier model and the terms of a document under it.

A classifier resource directory declares in TermScheme.txt (beside Source.dat) which terms
its model was trained on: "words" (the document's words; also what a directory without
the file means) or "words+chars MIN-MAX" (the words, then every character n-gram of
MIN..MAX characters of the words written together), optionally followed by "ends E" (then
also the text's first and last 1..E characters, marked "^..." and "...$") and by
"length D,..." (then also the text's length in characters divided by each D, as "#19/1").
Classifier.classify, classify_text and the training script build terms only through
build_terms (or build_all_terms), and segment raw text only through segment, so a model
always gets the terms it was trained on.

There is one implementation of the schemes, the C++ one (client/term_scheme.h) that the
C++ hosts (doc-classify, orvek_core, the training tools) use: this module reads, checks,
writes and builds through liborvek_client's orvek_term_scheme_* calls (client/orvek_text.h)
and only converts. Its messages are the C++ code's. The library is loaded at the first call.
The constants below are the C++ code's limits and marks (the package's tests check them).
"""
import collections
import os

from . import _text

SCHEME_FILE = "TermScheme.txt"
MAX_NGRAM_CHARS = 14    # 14 two-byte GBK characters fill the 29 bytes of a vocabulary term
MAX_END_CHARS = 14      # "^" and 14 two-byte characters fill them too
START_MARK, END_MARK = "^", "$"
LENGTH_MARK = "#"
MAX_LENGTH_DIVISORS = 4


class SchemeError(ValueError):
    """A scheme file that cannot be read or declares no known scheme; the message names it."""


class TermScheme(collections.namedtuple("TermScheme", "char_min char_max ends lengths", defaults=(0, ()))):
    """char_min..char_max: lengths of the character n-grams besides the words (0, 0: words
    only); ends: with n-grams, the text's first and last 1..ends characters as marked terms;
    lengths: with n-grams, divisors (ascending) of the text's length for the length terms.
    Fields that no scheme line declares are refused (ValueError) where the scheme is used."""

    @property
    def with_chars(self):
        return self.char_max > 0

    def text(self):
        """The scheme's line in TermScheme.txt (the C++ code's TermScheme::text)."""
        return _text.term_scheme_line(self)


WORDS = TermScheme(0, 0)


def parse_scheme(text):
    """The scheme declared by the text of a scheme file: '#' comments and blank lines are
    skipped, one line names the scheme. Raises ValueError saying what is wrong."""
    return TermScheme(*_text.parse_term_scheme(text))


def load_scheme(directory):
    """The scheme of a classifier resource directory; words only without a scheme file.
    Raises SchemeError naming the file when it cannot be read or is not understood."""
    try:
        return TermScheme(*_text.load_term_scheme(directory))
    except ValueError as error:
        message = str(error)
        path = os.path.join(os.fsdecode(directory), SCHEME_FILE)
        raise SchemeError(message if path in message else "%s: %s" % (path, message)) from None


def write_scheme(directory, scheme):
    """Writes the scheme file of a resource directory (training); ValueError, and no file,
    for fields that make no scheme."""
    line = scheme.text()
    with open(os.path.join(directory, SCHEME_FILE), "w", encoding="utf-8") as f:
        f.write("# The terms this directory's model was trained on: the document's words, the\n"
                "# character n-grams of the words written together and, with \"ends\" and\n"
                "# \"length\", the text's marked first and last characters and its length\n"
                "# (see docs/training-classifier.md).\n")
        f.write(line + "\n")


def build_terms(words, scheme):
    """The terms of a document given as its words (str, in order): the words, then for each
    n from char_min to char_max the n-grams of the words' characters in text order,
    running across word boundaries, then for n from 1 to ends (as far as the text has n
    characters) "^" with the first n characters and the last n characters with "$", then
    for each length divisor D of a text that is not empty "#" with its length in
    characters divided by D (rounded down), "/" and D. A character is a code point. The
    words should not overlap (a segmentation)."""
    return _text.build_terms(scheme, [words])[0]


def build_all_terms(documents, scheme, gbk=False):
    """The terms of each of `documents` (lists of str words), as build_terms gives them, in
    one native call (the trainer's 40,000 headlines). With gbk, the words are encoded with
    Python's GBK codec and the terms are GBK bytes, as the library reads them: the same
    terms, each encoded, for words with a GBK form (UnicodeEncodeError for one without)."""
    return _text.build_terms(scheme, documents, gbk)


def segment(text, scheme, tokenizer=None):
    """The words of raw text as the scheme's models were trained on them, by the native
    segmenter (jieba 0.42.1's cuts): for "words", search-engine mode (the words of the
    default mode plus the dictionary words inside long ones); with character n-grams, the
    default mode, whose words do not overlap (the n-grams cover the words inside long
    ones). Blanks and words without a GBK form are left out. (`tokenizer` is no longer
    used: kept for callers that passed one.)"""
    return _text.words(text, search=not scheme.with_chars)
