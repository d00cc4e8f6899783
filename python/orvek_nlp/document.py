"""Document: a thin wrapper over orvek_pybridge, the C entry points into the orvek_core
platform library (here its stand-in), which holds one current document per process."""
import ctypes
import operator
import os
import threading

from . import _native
from ._native import OrvekError


class DocumentError(OrvekError):
    """A platform call failed, or the document is no longer the platform's current one."""


_lock = threading.RLock()
_current = [0]        # generation of the platform's current document
_strings = ctypes.POINTER(ctypes.c_char_p)


def _bind(lib):
    c_int, c_char_p = ctypes.c_int, ctypes.c_char_p
    for name in ("CreateDOMFromString", "CreateDOMFromTxt", "CreateDOMFromXml", "SaveDOM"):
        getattr(lib, name).argtypes, getattr(lib, name).restype = [c_char_p], c_int
    for name in ("ClearDOM", "SplitSentence", "LexTag", "NER", "TextClassify", "CountParagraphInDocument",
                 "CountSentenceInDocument", "CountWordInDocument"):
        getattr(lib, name).argtypes, getattr(lib, name).restype = [], c_int
    for name in ("CountSentenceInParagraph", "CountWordInSentence"):
        getattr(lib, name).argtypes, getattr(lib, name).restype = [c_int], c_int
    for name in ("GetParagraph", "GetSentence"):
        getattr(lib, name).argtypes, getattr(lib, name).restype = [c_int], c_char_p
    lib.GetTextClass.argtypes, lib.GetTextClass.restype = [], c_char_p
    for name in ("GetWordsFromSentence", "GetPOSsFromSentence", "GetNEsFromSentence"):
        getattr(lib, name).argtypes, getattr(lib, name).restype = [_strings, c_int, c_int], c_int
    return lib


def _library():
    # The platform library first: the bridge then finds it loaded, wherever the package's
    # libraries were installed.
    core = _core()
    lib = _native.load_library("orvek_pybridge")
    if not getattr(lib, "_orvek_nlp_bound", False):
        _bind(lib)
        core.OrvekCoreSetQuiet(1)  # its messages come back through _call, not on standard error
        lib._orvek_nlp_bound = True
    return lib


def _core():
    """The orvek_core stand-in itself (the bridge's platform library), for its messages."""
    core = _native.load_library("orvek_core")
    core.OrvekCoreLastMessage.argtypes, core.OrvekCoreLastMessage.restype = [], ctypes.c_char_p
    core.OrvekCoreSetQuiet.argtypes, core.OrvekCoreSetQuiet.restype = [ctypes.c_int], None
    return core


class _FileLoad:
    """Loading a document from a file: the call, and its failure named with the path and,
    when the platform gives none, the reason the file system gives."""

    def __init__(self, function, path):
        self.function = function
        self.encoded = _native.to_path(path, "the document path")

    def __call__(self, lib):
        return getattr(lib, self.function)(self.encoded)

    def describe(self, printed):
        what = "load the document from %s" % os.fsdecode(self.encoded)
        if not printed:
            try:
                with open(self.encoded, "rb"):
                    pass
            except OSError as error:
                return "%s: %s" % (what, error.strerror)
            return what + ": the platform cannot read it"
        return what


def _sentence_index(index):
    """A sentence number as the platform takes it (a C int), or IndexError: a larger number
    would wrap around to another sentence."""
    index = operator.index(index)
    if not 0 <= index < 2 ** 31:
        raise IndexError("no sentence %d" % index)
    return index


class Document:
    """The platform's current document, made from segmented, part-of-speech tagged text
    (one paragraph per line, word/pos tokens; sentences end after 。！？), from such a file
    (from_file), from raw text (from_raw_text) or from the platform's XML (from_xml). Making a Document replaces the
    platform's previous document; a replaced Document raises DocumentError when used.

    ner_resources, classifier_resources: resource directories for ner() and classify(),
    default the bundled ones.
    """

    def __init__(self, text=None, *, ner_resources=None, classifier_resources=None, _load=None):
        self._lib = _library()
        self._ner_resources = os.path.abspath(ner_resources or _native.default_resources("ner"))
        self._classifier_resources = os.path.abspath(classifier_resources or
                                                     _native.default_resources("classifier"))
        if _load is None:
            if text is None:
                raise TypeError("Document() needs the text; or use Document.from_file / Document.from_xml")
            data = _native.to_gbk(text, "the text")
            _load = lambda lib: lib.CreateDOMFromString(data)
        with _lock:
            self._call(_load.describe if isinstance(_load, _FileLoad) else "load the document", _load)
            _current[0] += 1
            self._generation = _current[0]

    @classmethod
    def from_raw_text(cls, raw_text, *, ner_resources=None, classifier_resources=None):
        """A document from raw text (one paragraph per line), segmented and tagged by the
        package's segmenter the way the raw-text tagger resources expect; ner() then uses
        those resources (resources/ner-raw by default). Whitespace and characters with no
        GBK form are left out."""
        from .tagger import _default_raw_resources, _segmenter_options
        from .segmenter import segment_spans, tagger_input
        ner_resources = os.path.abspath(ner_resources or _default_raw_resources())
        options = _segmenter_options(ner_resources)
        lines = [" ".join(tagger_input(tokens) for tokens in segment_spans(line, **options))
                 for line in raw_text.splitlines()]
        return cls("\n".join(line for line in lines if line) + "\n", ner_resources=ner_resources,
                   classifier_resources=classifier_resources)

    @classmethod
    def from_file(cls, path, **resources):
        """A document from a GBK file of segmented, part-of-speech tagged text."""
        return cls(_load=_FileLoad("CreateDOMFromTxt", path), **resources)

    @classmethod
    def from_xml(cls, path, **resources):
        """A document saved by save()."""
        return cls(_load=_FileLoad("CreateDOMFromXml", path), **resources)

    def _call(self, what, call):
        """Runs a platform call; a failure raises DocumentError with `what` (a text, or a
        function of the platform's message) and the platform's message."""
        result = call(self._lib)
        if result == -1 or result is None:
            text = _native.from_gbk(_core().OrvekCoreLastMessage() or b"")
            what = what(text) if callable(what) else what
            raise DocumentError("cannot %s%s" % (what, ": " + text if text else ""))
        return result

    def _use(self):
        if self._generation != _current[0]:
            raise DocumentError("this document was replaced by a later one (the platform holds one document "
                                "at a time)")

    def _count(self, name, *args):
        with _lock:
            self._use()
            return self._call("count (%s)" % name, lambda lib: getattr(lib, name)(*args))

    @property
    def paragraph_count(self):
        return self._count("CountParagraphInDocument")

    @property
    def sentence_count(self):
        return self._count("CountSentenceInDocument")

    @property
    def word_count(self):
        return self._count("CountWordInDocument")

    def sentence(self, index):
        """The text of sentence `index` (counted over the whole document, from 0)."""
        with _lock:
            self._use()
            index = _sentence_index(index)
            text = self._lib.GetSentence(index)
            if text is None:
                raise IndexError("no sentence %d" % index)
            return _native.from_gbk(text)

    def _list(self, name, index):
        with _lock:
            self._use()
            index = _sentence_index(index)
            count = self._lib.CountWordInSentence(index)
            if count < 0:
                raise IndexError("no sentence %d" % index)
            array = (ctypes.c_char_p * max(count, 1))()
            self._call("read %s of sentence %d" % (name, index),
                       lambda lib: getattr(lib, name)(array, count, index))
            return [_native.from_gbk(array[k]) for k in range(count)]

    def words(self, index):
        """The words of sentence `index`."""
        return self._list("GetWordsFromSentence", index)

    def pos_tags(self, index):
        """The part-of-speech tags of sentence `index`."""
        return self._list("GetPOSsFromSentence", index)

    def entities(self, index):
        """The entity tags of sentence `index` after ner(): "S-Nh", "B-Ni", "E-Ni", "O", ..."""
        return self._list("GetNEsFromSentence", index)

    def ner(self):
        """Runs entity recognition over the whole document; returns the document."""
        with _lock:
            self._use()
            os.environ["ORVEK_NER_RESOURCES"] = self._ner_resources
            self._call("recognise entities", lambda lib: lib.NER())
        return self

    def classify(self):
        """Classifies the document by all its words; returns the category (also text_class)."""
        with _lock:
            self._use()
            os.environ["ORVEK_CLASSIFIER_RESOURCES"] = self._classifier_resources + "/"
            self._call("classify the document", lambda lib: lib.TextClassify())
            return _native.from_gbk(self._lib.GetTextClass() or b"")

    @property
    def text_class(self):
        """The category found by classify(), or None."""
        with _lock:
            self._use()
            value = self._lib.GetTextClass()
            return None if value is None else _native.from_gbk(value)

    def save(self, path):
        """Writes the document as the platform's XML."""
        encoded = os.fsencode(path)
        with _lock:
            self._use()
            self._call("save the document to %s" % path, lambda lib: lib.SaveDOM(encoded))
