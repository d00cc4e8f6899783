"""The term scheme of a classifier model and the terms of a document under it.

A classifier resource directory declares in TermScheme.txt (beside Source.dat) which terms
its model was trained on: "words" (the document's words; also what a directory without
the file means) or "words+chars MIN-MAX" (the words, then every character n-gram of
MIN..MAX characters of the words written together), optionally followed by "ends E" (then
also the text's first and last 1..E characters, marked "^..." and "...$") and by
"length D,..." (then also the text's length in characters divided by each D, as "#19/1"). Classifier.classify, classify_text
and the training script build terms only through build_terms, and segment raw text only
through segment, so a model always gets the terms it was trained on. The C++ hosts
(doc-classify, orvek_core, the training tools) do the same with doc_classifier's
term_scheme.h; the two give the same terms byte for byte.
"""
import collections
import os
import re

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
    lengths: with n-grams, divisors (ascending) of the text's length for the length terms."""

    @property
    def with_chars(self):
        return self.char_max > 0

    def text(self):
        """The scheme's line in TermScheme.txt."""
        if not self.with_chars:
            return "words"
        line = "words+chars %d-%d" % (self.char_min, self.char_max)
        line += " ends %d" % self.ends if self.ends else ""
        return line + (" length " + ",".join(str(d) for d in self.lengths) if self.lengths else "")


WORDS = TermScheme(0, 0)

_CHARS_LINE = re.compile(r"words\+chars[ \t]+(\d{1,2})-(\d{1,2})(?:[ \t]+ends[ \t]+(\d{1,2}))?"
                         r"(?:[ \t]+length[ \t]+(\d{1,2}(?:,\d{1,2})*))?\Z")


def _divisors(text):
    """The divisors of a "length" list, or None when they are not 1 to 4 ascending numbers
    from 1 to 99."""
    if text is None:
        return ()
    divisors = tuple(int(d) for d in text.split(","))
    ascending = all(a < b for a, b in zip(divisors, divisors[1:]))
    return divisors if ascending and divisors[0] >= 1 and len(divisors) <= MAX_LENGTH_DIVISORS else None


def parse_scheme(text):
    """The scheme declared by the text of a scheme file: '#' comments and blank lines are
    skipped, one line names the scheme. Raises ValueError saying what is wrong."""
    found = None
    for line in text.split("\n"):
        line = line.strip(" \t\r\v\f")
        if not line or line.startswith("#"):
            continue
        if found is not None:
            raise ValueError("more than one scheme line")
        match = _CHARS_LINE.match(line)
        if line == "words":
            found = WORDS
        elif (match and 1 <= int(match.group(1)) <= int(match.group(2)) <= MAX_NGRAM_CHARS
              and (match.group(3) is None or 1 <= int(match.group(3)) <= MAX_END_CHARS)
              and (divisors := _divisors(match.group(4))) is not None):
            found = TermScheme(int(match.group(1)), int(match.group(2)), int(match.group(3) or 0), divisors)
        else:
            raise ValueError("unknown term scheme '%s' (known: words, words+chars MIN-MAX [ends E] [length D,...] "
                             "with 1 <= MIN <= MAX <= %d, 1 <= E <= %d and up to %d ascending D from 1 to 99)"
                             % (line, MAX_NGRAM_CHARS, MAX_END_CHARS, MAX_LENGTH_DIVISORS))
    if found is None:
        raise ValueError("no term scheme line (words, or words+chars MIN-MAX)")
    return found


def load_scheme(directory):
    """The scheme of a classifier resource directory; words only without a scheme file.
    Raises SchemeError naming the file when it cannot be read or is not understood."""
    path = os.path.join(directory, SCHEME_FILE)
    if not os.path.lexists(path):
        return WORDS
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8")
    except (OSError, UnicodeDecodeError) as error:
        raise SchemeError("%s: cannot read the term scheme: %s" % (path, error)) from None
    try:
        return parse_scheme(text)
    except ValueError as error:
        raise SchemeError("%s: %s" % (path, error)) from None


def write_scheme(directory, scheme):
    """Writes the scheme file of a resource directory (training)."""
    with open(os.path.join(directory, SCHEME_FILE), "w", encoding="utf-8") as f:
        f.write("# The terms this directory's model was trained on: the document's words, the\n"
                "# character n-grams of the words written together and, with \"ends\" and\n"
                "# \"length\", the text's marked first and last characters and its length\n"
                "# (see docs/training-classifier.md).\n")
        f.write(scheme.text() + "\n")


def build_terms(words, scheme):
    """The terms of a document given as its words (str, in order): the words, then for each
    n from char_min to char_max the n-grams of the words' characters in text order,
    running across word boundaries, then for n from 1 to ends (as far as the text has n
    characters) "^" with the first n characters and the last n characters with "$", then
    for each length divisor D of a text that is not empty "#" with its length in
    characters divided by D (rounded down), "/" and D. The words should not overlap (a
    segmentation)."""
    terms = list(words)
    if scheme.with_chars:
        text = "".join(words)
        for n in range(scheme.char_min, scheme.char_max + 1):
            terms.extend(text[i:i + n] for i in range(len(text) - n + 1))
        for n in range(1, min(scheme.ends, len(text)) + 1):
            terms += [START_MARK + text[:n], text[-n:] + END_MARK]
        if text:
            terms += ["%s%d/%d" % (LENGTH_MARK, len(text) // d, d) for d in scheme.lengths]
    return terms


def segment(text, scheme, tokenizer=None):
    """The words of raw text as the scheme's models were trained on them, by the native
    segmenter (jieba 0.42.1's cuts): for "words", search-engine mode (the words of the
    default mode plus the dictionary words inside long ones); with character n-grams, the
    default mode, whose words do not overlap (the n-grams cover the words inside long
    ones). Blanks and words without a GBK form are left out. (`tokenizer` is no longer
    used: kept for callers that passed one.)"""
    from . import _text
    return _text.words(text, search=not scheme.with_chars)
