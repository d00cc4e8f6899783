"""Classifier: the category of a document (doc_classifier)."""
import os

from . import _native, _text, terms
from ._native import OrvekError, ResourceError


class Classifier:
    """Assigns a category to a document with doc_classifier's chain, through the client
    layer.

    resources: the classifier's resource directory (Source.dat, SVMModel, and TermScheme.txt
    when the model was trained on more than the words), default the bundled one; it is
    only read (the category is computed in memory, with no hand-off files). The terms of
    that scheme are built from the words given.
    Results: one category name, two names joined by " or " when they are close, or the
    library's message 文本内容太短或无效，不能确定类别 when no word of the document is known.

    Each resource directory is loaded once per process and shared by every Classifier that
    uses it; any number of threads may classify at once.
    """

    def __init__(self, resources=None):
        self.resources = os.path.abspath(resources or _native.default_resources("classifier"))
        try:
            self.scheme = terms.load_scheme(self.resources)
        except terms.SchemeError as error:
            raise ResourceError("broken classifier resources: %s" % error) from None
        self._closed = False
        self._engine()

    def _engine(self):
        if self._closed:
            raise OrvekError("the classifier is closed")
        return _native.open_engine("classifier", self.resources)

    def classify(self, words, k=None):
        """The category of a document given as its words (a list of str). With k: the k
        most probable classes instead, as (class, probability) pairs, most probable first
        (empty when no word of the document is known)."""
        if isinstance(words, str):
            raise TypeError("classify() takes the document's words as a list of str; use classify_text() "
                            "for raw text")
        encoded = [_native.to_gbk(word, "word %d" % n) for n, word in enumerate(words)]
        if k is None:
            return _native.from_gbk(_native.classify_with(self._engine(), encoded))
        if not isinstance(k, int) or k < 1:
            raise ValueError("k must be a positive number of classes, not %r" % (k,))
        return self.ranking(encoded, k)[1]

    def ranking(self, encoded, k):
        """(the category, [(class, probability)] of the k most probable classes) of a
        document given as its GBK words."""
        label, ranked = _native.classify_ranked_with(self._engine(), encoded, k)
        return _native.from_gbk(label), [(_native.from_gbk(name), p) for name, p in ranked]

    def classify_text(self, raw_text, k=None):
        """The category of raw text, segmented natively the way the resources' model was
        trained (orvek_nlp.terms: jieba's default cut for a model with character n-grams,
        its cut for search engines for a words-only model), blanks and words without a GBK
        form left out. With k: the k most probable classes, as classify() gives them."""
        if not isinstance(raw_text, str):
            raise TypeError("classify_text() takes str, not %s" % type(raw_text).__name__)
        if k is not None and (not isinstance(k, int) or k < 1):
            raise ValueError("k must be a positive number of classes, not %r" % (k,))
        if self._closed:
            raise OrvekError("the classifier is closed")
        label, ranked = _text.classify(_text.text_classifier(self.resources), raw_text, k or 0)
        return label if k is None else ranked

    def close(self):
        """Ends the use of this Classifier (the loaded resources stay for the others)."""
        self._closed = True

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass
