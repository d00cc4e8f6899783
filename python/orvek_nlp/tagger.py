"""Tagger: named entities in segmented, part-of-speech tagged sentences (ne_tagger), and
segment(): raw text to that form with jieba, its tags mapped to the platform's."""
import ctypes
import os
import re

from . import _native
from ._native import OrvekError, ResourceError, state

_FORMATS = {"bracketed": 1, "merged": 3, "tagged": 0}
# What the tagger prints when a rule file named in its list cannot be read.
_RULE_LOAD_FAILED = "加载规则文件有误!"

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


def platform_tag(jieba_tag):
    """The platform's tag for one of jieba's part-of-speech tags."""
    tag = _JIEBA_TO_CORPUS.get(jieba_tag, jieba_tag)
    return _CORPUS_TO_PLATFORM.get(tag, tag)


def _jieba_posseg():
    try:
        import jieba
        import jieba.posseg
    except ImportError:
        raise OrvekError("segmenting raw text needs jieba, which is not installed: install the Debian "
                         "package python3-jieba, or pass segmented text (word/pos tokens) to tag()") from None
    jieba.setLogLevel(60)  # no start-up chatter on standard error
    return jieba.posseg


_SENTENCE_END = re.compile(r"(?<=[。！？!?；;])")


def segment(raw_text):
    """Segments and part-of-speech tags raw text with jieba: a list with one entry per
    sentence (ends after 。！？!?；; and at line breaks), each a "word/pos word/pos" str
    in the platform's tags."""
    posseg = _jieba_posseg()
    sentences = []
    for line in raw_text.splitlines():
        for piece in _SENTENCE_END.split(line):
            tokens = ["%s/%s" % (pair.word, platform_tag(pair.flag))
                      for pair in posseg.cut(piece) if pair.word.strip()]
            if tokens:
                sentences.append(" ".join(tokens))
    return sentences


class Tagger:
    """Marks named entities with ne_tagger.

    resources: the tagger's resource directory (Template.dic, MEneBIO, rulefilelist.txt),
      default the bundled one. names, times, numbers: the entity groups to mark (persons,
      places, organisations, other names / dates and times / numbers). format: "tagged"
      (李明/nh#S-Nh 到/v#O), "bracketed" ([李明/nh]Nh 到/v) or "merged" (李明/nh#Nh 到/v#O).

    The library keeps one set of resources per process; Taggers with different resource
    directories reload them in turn, and calls are serialised.
    """

    def __init__(self, resources=None, *, names=True, times=True, numbers=True, format="tagged"):
        if format not in _FORMATS:
            raise ValueError("format must be one of %s, not %r" % (", ".join(sorted(_FORMATS)), format))
        self._lib = _native.load_library("ne_tagger")
        self._bind(self._lib)
        self.resources = os.path.abspath(resources or _native.default_resources("ner"))
        self.format = format
        self._code = _FORMATS[format]
        self._switches = (int(bool(names)), int(bool(times)), int(bool(numbers)))
        if not any(self._switches):
            raise ValueError("names, times and numbers are all off: such a tagger marks nothing")
        with state.tagger_lock:
            self._ensure_loaded()
        handle = self._lib.CreateNErecoger()
        if not handle:
            raise MemoryError("cannot create a recogniser")
        self._handle = ctypes.c_void_p(handle)
        self._buffer = ctypes.create_string_buffer(4096)

    @staticmethod
    def _bind(lib):
        lib.CreateNErecoger.restype = ctypes.c_void_p
        lib.CreateNErecoger.argtypes = []
        lib.ReleaseNErecoger.argtypes = [ctypes.c_void_p]
        lib.loadResource.argtypes = [ctypes.c_char_p]
        lib.loadResource.restype = ctypes.c_int
        lib.SetNEOption.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int]
        lib.NERtestingN.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t,
                                    ctypes.c_int]
        lib.NERtestingN.restype = ctypes.c_int

    def _ensure_loaded(self):
        if state.ner_dir == self.resources:
            return
        directory = self.resources
        if not os.path.isdir(directory):
            raise ResourceError("no tagger resources: %s is not a directory" % directory)
        missing = [name for name in ("Template.dic", "MEneBIO") if not os.path.isfile(os.path.join(directory, name))]
        if missing:
            raise ResourceError("no tagger resources in %s: missing %s" % (directory, ", ".join(missing)))
        state.ner_dir = None
        state.ner_generation += 1
        with _native.Captured() as captured:
            loaded = self._lib.loadResource(_native.to_path(directory, "the resource directory"))
        if not loaded or _RULE_LOAD_FAILED in captured.text:
            raise ResourceError("broken tagger resources in %s%s" % (directory, ": " + captured.text if captured.text
                                                                     else ""))
        state.ner_dir = directory

    def tag(self, sentence):
        """Tags one segmented sentence ("李明/nh 到/v 上海/ns") and returns the marked-up text."""
        data = _native.to_gbk(sentence, "the sentence")
        with state.tagger_lock:
            if self._handle is None:
                raise OrvekError("the tagger is closed")
            self._ensure_loaded()
            if state.switches != self._switches:
                self._lib.SetNEOption(*self._switches)
                state.switches = self._switches
            length = self._lib.NERtestingN(self._handle, data, self._buffer, len(self._buffer), self._code)
            if length >= len(self._buffer):
                self._buffer = ctypes.create_string_buffer(length + 1)
                length = self._lib.NERtestingN(self._handle, data, self._buffer, len(self._buffer), self._code)
            if length < 0:
                raise OrvekError("the tagger refused the sentence")
            return _native.from_gbk(self._buffer.raw[:length])

    def tag_text(self, raw_text):
        """Segments raw text with jieba (python3-jieba), then tags it: one result per line
        of the text, the sentences of a line one after another."""
        if not isinstance(raw_text, str):
            raise TypeError("tag_text() takes str, not %s" % type(raw_text).__name__)
        lines = []
        for line in raw_text.splitlines():
            lines.append("".join(self.tag(sentence) for sentence in segment(line)))
        return "\n".join(lines)

    def close(self):
        with state.tagger_lock:
            if self._handle is not None:
                self._lib.ReleaseNErecoger(self._handle)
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
