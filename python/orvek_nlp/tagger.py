"""Tagger: named entities with ne_tagger, in segmented, part-of-speech tagged sentences
(tag) or in raw text (entities, tag_text: segmented by the package's segmenter first, and
tagged with the resources trained on what that segmenter produces)."""
import collections
import ctypes
import os

from . import _native, _text
from ._native import OrvekError, ResourceError
from .segmenter import Token, platform_tag, segment, segment_spans, tagger_input  # noqa: F401 (API)

_FORMATS = {"bracketed": 1, "merged": 3, "tagged": 0}
# Part-of-speech tag sets of segmented input (client/orvek_client.h): the platform's (what
# the segmented-input resources read), the 1998 corpus's own and jieba's.
TAGSETS = {"platform": 0, "pku": 1, "jieba": 2}


class Entity(collections.namedtuple("Entity", "start end text label")):
    """One entity of raw text: text[start:end] of the str given (end exclusive), that text,
    and its class: Nh person, Ns place, Ni organisation, Nz other name, Nr date, Nt time,
    Nm number."""
    __slots__ = ()

    def as_dict(self):
        return {"start": self.start, "end": self.end, "text": self.text, "class": self.label}


# Files of a raw-text resource directory beside the tagger's own: jieba's word list
# (added to its dictionary), the segmenter settings and the part-of-speech lexicon (the
# corpus's tag of the words it knows, in place of jieba's).
SEGMENTER_WORDS = "SegmenterWords.txt"
SEGMENTER_SETTINGS = "Segmenter.txt"
SEGMENTER_TAGS = "SegmenterTags.txt"


def _default_raw_resources():
    """The bundled raw-text resources; the segmented-text ones where they are missing."""
    raw = _native.default_resources("ner-raw")
    return raw if os.path.isdir(raw) else _native.default_resources("ner")


def _segmenter_options(directory):
    """segment_spans() options of a resource directory: its word list and part-of-speech
    lexicon, if it has them, and from its settings file "hmm 0|1" (default on) and
    "unknown-tags TAG,TAG" (the tags that get "j" added on words the lexicon does not know;
    default none) and "new-word-tags TAG,TAG" (the tags that get "n" added on words jieba's
    dictionary lacks; default none)."""
    options = {"hmm": True, "user_dict": None, "pos_lexicon": None, "unknown_tags": frozenset(),
               "new_word_tags": frozenset()}
    words = os.path.join(directory, SEGMENTER_WORDS)
    if os.path.isfile(words):
        options["user_dict"] = words
    tags = os.path.join(directory, SEGMENTER_TAGS)
    if os.path.isfile(tags):
        options["pos_lexicon"] = tags
    settings = os.path.join(directory, SEGMENTER_SETTINGS)
    if not os.path.exists(settings):
        return options
    try:
        with open(settings, encoding="utf-8") as f:
            for line in f:
                fields = line.split()
                if len(fields) == 2 and fields[0] == "hmm":
                    options["hmm"] = fields[1] != "0"
                elif len(fields) == 2 and fields[0] == "unknown-tags":
                    options["unknown_tags"] = frozenset(fields[1].split(","))
                elif len(fields) == 2 and fields[0] == "new-word-tags":
                    options["new_word_tags"] = frozenset(fields[1].split(","))
    except (OSError, UnicodeDecodeError) as error:
        raise ResourceError("broken raw-text resources in %s: %s cannot be read: %s"
                            % (directory, settings, getattr(error, "strerror", None) or error)) from None
    return options


def entity_runs(tags):
    """(first, last, class) of the entities of one sentence's tagged-form tags (B-/I-/E-/
    S-/O, "" for a word whose class is switched off): a B- word and the I-/E- words after
    it, with the class of the last one; an I-/E- word that no B- word took in is none."""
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


class Tagger:
    """Marks named entities with ne_tagger.

    resources: the tagger's resource directory (Template.dic, MEneBIO, rulefilelist.txt)
      for segmented text (tag), default the bundled one (resources/ner).
    raw_resources: the resource directory for raw text (entities, tag_text), default the
      bundled raw-text one (resources/ner-raw), or `resources` when that was given. It may
      hold the segmenter's word list, settings and part-of-speech lexicon
      (SegmenterWords.txt, Segmenter.txt, SegmenterTags.txt).
    names, times, numbers: the entity groups to mark (persons, places, organisations, other
      names / dates and times / numbers). tagset: the parts of speech tag() is given,
      "platform" (the 1998 corpus's tags with nh persons, ni organisations, nt time words:
      what the segmented-input resources read), "pku" (the corpus's own nr, nt, t) or
      "jieba" (nr, nrfg, nt, t, uj, eng ...); mapped to the platform's. format: the form tag and tag_text return:
      "tagged" (李明/nh#S-Nh 到/v#O), "bracketed" ([李明/nh]Nh 到/v) or "merged"
      (李明/nh#Nh 到/v#O).

    Each set of resources (and entity groups) is loaded once per process, through the
    client layer, and shared by every Tagger that uses it; any number of threads may tag
    at once.
    """

    def __init__(self, resources=None, *, raw_resources=None, names=True, times=True, numbers=True,
                 format="tagged", tagset="platform"):
        if format not in _FORMATS:
            raise ValueError("format must be one of %s, not %r" % (", ".join(sorted(_FORMATS)), format))
        if tagset not in TAGSETS:
            raise ValueError("tagset must be one of %s, not %r" % (", ".join(TAGSETS), tagset))
        self.tagset = tagset
        self.resources = os.path.abspath(resources or _native.default_resources("ner"))
        self.raw_resources = os.path.abspath(raw_resources or resources or _default_raw_resources())
        self.format = format
        self._code = _FORMATS[format]
        self._switches = (int(bool(names)), int(bool(times)), int(bool(numbers)))
        if not any(self._switches):
            raise ValueError("names, times and numbers are all off: such a tagger marks nothing")
        self._segmenter = None
        self._closed = False
        self._engine(self.resources)

    def _engine(self, directory):
        """The client-layer handle of the resources in `directory` with this Tagger's groups."""
        if self._closed:
            raise OrvekError("the tagger is closed")
        return _native.open_engine("tagger", directory, self._switches)

    def _raw_engine(self):
        handle = self._engine(self.raw_resources)
        if _native.input_kind(handle) == _native.INPUT_SEGMENTED:
            raise ResourceError("the tagger resources in %s are for segmented word/pos sentences, not for raw text: "
                                "tag such sentences with Tagger.tag (orvek-nlp tag --input segmented), or give "
                                "raw-text resources (raw_resources=, --resources resources/ner-raw)"
                                % self.raw_resources)
        return handle

    def _segmented_engine(self):
        handle = self._engine(self.resources)
        if _native.input_kind(handle) == _native.INPUT_RAW_TEXT:
            raise ResourceError("the tagger resources in %s are for raw text, not for segmented word/pos sentences: "
                                "tag raw text with Tagger.entities (orvek-nlp tag), or give resources for "
                                "segmented input (resources/ner)" % self.resources)
        return handle

    def _run(self, data, code):
        """The tagger's output for one GBK sentence, with the resources for segmented input."""
        return _native.from_gbk(_native.tag_with(self._segmented_engine(), data, code))

    def tag(self, sentence):
        """Tags one segmented sentence ("李明/nh 到/v 上海/ns", parts of speech of the Tagger's
        tag set) and returns the marked-up text."""
        if isinstance(sentence, str) and sentence.strip() and "/" not in sentence:
            raise ValueError("tag() takes a segmented sentence of word/pos tokens (李明/nh 到/v), and %r has no "
                             "'/': for raw text use entities() or tag_text()" % sentence[:40])
        data = _native.to_gbk(sentence, "the sentence")
        if self.tagset != "platform":
            data = _native.map_tags(data, TAGSETS[self.tagset])
        return self._run(data, self._code)

    def _text_engine(self):
        """The native raw-text handle (segmenter and tagger) of the raw-text resources."""
        if self._closed:
            raise OrvekError("the tagger is closed")
        return _text.text_tagger(self.raw_resources, self._switches)

    def segment(self, raw_text):
        """The raw text as the raw-text resources expect it: the native segmenter with their
        settings (one list of Token per sentence; see segmenter.segment_spans)."""
        if not isinstance(raw_text, str):
            raise TypeError("the text must be str, not %s" % type(raw_text).__name__)
        return [[Token(*t) for t in sentence] for sentence in _text.tokens(self._text_engine(), raw_text)]

    def token_tags(self, tokens):
        """The tagged-form tag of every token of one sentence of segment() ("" for a
        switched-off class), with the raw-text resources."""
        tags = _native.tags_with(self._raw_engine(), _native.to_gbk(tagger_input(tokens), "the sentence"))
        if len(tags) != len(tokens):
            raise OrvekError("the tagger took %r as %d words, not %d" % (tagger_input(tokens), len(tags), len(tokens)))
        return tags

    def word_tags(self, sentence):
        """The tagged-form tag ("S-Nh", "B-Ni", "E-Ni", "O"; "" for a switched-off class) of
        every word of one segmented sentence, in order: the words as the tagger takes them,
        the tokens between single spaces."""
        if isinstance(sentence, str) and sentence.strip() and "/" not in sentence:
            raise ValueError("word_tags() takes a segmented sentence of word/pos tokens (李明/nh 到/v)")
        data = _native.to_gbk(sentence, "the sentence")
        if self.tagset != "platform":
            data = _native.map_tags(data, TAGSETS[self.tagset])
        return _native.tags_with(self._segmented_engine(), data)

    def entities(self, raw_text):
        """The entities of raw text (any length; split into sentences inside), as a list of
        Entity with character offsets into raw_text, in text order: segmented and tagged
        natively in one call. Whitespace and characters with no GBK form are no part of any
        entity and move no offsets."""
        if not isinstance(raw_text, str):
            raise TypeError("entities() takes str, not %s" % type(raw_text).__name__)
        return [Entity(start, end, raw_text[start:end], label)
                for start, end, label in _text.entities(self._text_engine(), raw_text)]

    def tag_text(self, raw_text):
        """Segments raw text (see entities), then tags it with the raw-text resources: one
        result per line of the text, the sentences of a line one after another."""
        if not isinstance(raw_text, str):
            raise TypeError("tag_text() takes str, not %s" % type(raw_text).__name__)
        return _text.tag_text(self._text_engine(), raw_text, self._code)

    def close(self):
        """Ends the use of this Tagger (the loaded resources stay for the others)."""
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
