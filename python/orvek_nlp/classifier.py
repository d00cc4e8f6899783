"""Classifier: the category of a document (doc_classifier)."""
import ctypes
import os

from . import _native, terms
from ._native import OrvekError, ResourceError, state


def _jieba():
    try:
        return terms.jieba_tokenizer()
    except ImportError:
        raise OrvekError("classifying raw text needs jieba, which is not installed: install the Debian "
                         "package python3-jieba, or pass the document's words to classify()") from None


class Classifier:
    """Assigns a category to a document with doc_classifier.

    resources: the classifier's resource directory (Source.dat, SVMModel, and TermScheme.txt
    when the model was trained on more than the words), default the bundled one; it is
    only read (the library's hand-off files go to a private directory). The library gets
    the terms of that scheme (orvek_nlp.terms), built from the words given.
    Results: one category name, two names joined by " or " when they are close, or the
    library's message 文本内容太短或无效，不能确定类别 when no word of the document is known.

    The library keeps one set of tables and one pair of hand-off files per process, so all
    calls of all Classifiers are serialised by one lock, and Classifiers with different
    resource directories reload the tables in turn.
    """

    def __init__(self, resources=None):
        self._lib = _native.load_library("doc_classifier")
        self._bind(self._lib)
        self.resources = os.path.abspath(resources or _native.default_resources("classifier"))
        self._work = _native.classifier_work_dir(self.resources)
        try:
            self.scheme = terms.load_scheme(self.resources)
        except terms.SchemeError as error:
            raise ResourceError("broken classifier resources: %s" % error) from None
        with state.classifier_lock:
            self._ensure_loaded()
            handle = self._lib.CreateClassifier()
        if not handle:
            raise MemoryError("cannot create a classifier")
        self._handle = ctypes.c_void_p(handle)
        self._buffer = ctypes.create_string_buffer(256)

    @staticmethod
    def _bind(lib):
        lib.CreateClassifier.restype = ctypes.c_void_p
        lib.CreateClassifier.argtypes = []
        lib.releaseClassifier.argtypes = [ctypes.c_void_p]
        lib.LoadSource.argtypes = [ctypes.c_char_p]
        lib.LoadSource.restype = ctypes.c_bool
        lib.releasesource.argtypes = []
        lib.ClassificationN.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.c_int,
                                        ctypes.c_char_p, ctypes.c_size_t]
        lib.ClassificationN.restype = ctypes.c_int

    def _ensure_loaded(self):
        if state.classifier_dir == self._work:
            return
        # LoadSource adds to what is held (also what orvek_core loaded): start empty.
        self._lib.releasesource()
        state.classifier_dir = None
        state.classifier_generation += 1
        with _native.Captured() as captured:
            loaded = self._lib.LoadSource(_native.to_path(self._work + "/", "the resource directory"))
        if not loaded:
            self._lib.releasesource()
            raise ResourceError("broken classifier resources in %s%s" % (self.resources, self._why(captured)))
        state.classifier_dir = self._work

    def _why(self, captured):
        """What the library printed, naming the user's files instead of the private links."""
        text = _native.with_user_paths(captured.text, self._work, self.resources)
        return ": " + text if text else ""

    def classify(self, words):
        """The category of a document given as its words (a list of str)."""
        if isinstance(words, str):
            raise TypeError("classify() takes the document's words as a list of str; use classify_text() "
                            "for raw text")
        words = list(words)
        for k, word in enumerate(words):
            _native.to_gbk(word, "word %d" % k)
        encoded = [term.encode("gbk") for term in terms.build_terms(words, self.scheme)]
        array = (ctypes.c_char_p * max(len(encoded), 1))(*encoded)
        with state.classifier_lock:
            if self._handle is None:
                raise OrvekError("the classifier is closed")
            self._ensure_loaded()
            with _native.Captured() as captured:
                length = self._lib.ClassificationN(self._handle, array, len(encoded), self._buffer,
                                                   len(self._buffer))
            if length <= 0:
                raise ResourceError("the classifier's model in %s cannot be used%s" % (self.resources,
                                                                                      self._why(captured)))
            return _native.from_gbk(self._buffer.value)

    def classify_text(self, raw_text):
        """The category of raw text, segmented with jieba (python3-jieba) the way the
        resources' model was trained (orvek_nlp.terms.segment: the default mode for a model
        with character n-grams, search-engine mode for a words-only model), blanks and words
        without a GBK form left out."""
        if not isinstance(raw_text, str):
            raise TypeError("classify_text() takes str, not %s" % type(raw_text).__name__)
        return self.classify(terms.segment(raw_text, self.scheme, _jieba()))

    def close(self):
        with state.classifier_lock:
            if getattr(self, "_handle", None) is not None:
                self._lib.releaseClassifier(self._handle)
                self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass
