"""One input line in, one output line out: the conversions of the `orvek-nlp` command,
shared by its single-process run and by bulk runs (orvek_nlp.bulk), so that both write
exactly the same bytes for the same line.

A Settings value says what to do (tag or classify, the kind of input, the output format,
the resources); make_converter() builds a LineConverter for it. converter_for() keeps one
per settings and thread in a process (a worker process loads the resources once).
"""
import json
import threading
from dataclasses import dataclass

from ._native import EncodingError, to_gbk

# Output formats per task and input kind; the first is the default.
TAG_FORMATS = {"raw": ("json", "bracketed"), "segmented": ("json", "bracketed", "tagged", "merged")}
CLASSIFY_FORMATS = ("json", "plain")
GROUPS = ("names", "times", "numbers")
# Longest line converted by default, in bytes. Segmenting and tagging a line takes some
# hundred bytes of memory per byte of it, so this bounds a run near 100 MB; a longer line
# is reported and replaced (lines.LineConverter.too_long).
DEFAULT_MAX_LINE_BYTES = 100000


@dataclass(frozen=True)
class Settings:
    """What a run does to each line.

    task: "tag" or "classify". input: "raw" (UTF-8 text; both tasks), "segmented"
    (word/pos tokens; tag) or "words" (words separated by blanks; classify). format: see
    TAG_FORMATS and CLASSIFY_FORMATS. resources: a resource directory (absolute), or None
    for the package's default. groups: the entity groups the tagger marks.
    """
    task: str
    input: str = "raw"
    format: str = "json"
    resources: str = None
    groups: tuple = GROUPS
    max_line_bytes: int = DEFAULT_MAX_LINE_BYTES
    tagset: str = "platform"
    top: int = 0
    encoding: str = "utf8"

    def check(self):
        """Raises ValueError when the combination makes no sense."""
        if self.task == "tag":
            if self.input not in TAG_FORMATS:
                raise ValueError("tag reads raw or segmented input, not %r" % self.input)
            if self.format not in TAG_FORMATS[self.input]:
                raise ValueError("tagging %s input writes %s, not %r"
                                 % (self.input, " or ".join(TAG_FORMATS[self.input]), self.format))
            unknown = [group for group in self.groups if group not in GROUPS]
            if unknown:
                raise ValueError("unknown entity group %r (names, times, numbers)" % unknown[0])
        elif self.task == "classify":
            if self.input not in ("raw", "words"):
                raise ValueError("classify reads raw or words input, not %r" % self.input)
            if self.format not in CLASSIFY_FORMATS:
                raise ValueError("classify writes json or plain, not %r" % self.format)
        else:
            raise ValueError("unknown task %r (tag or classify)" % self.task)
        if self.encoding not in ("utf8", "gbk"):
            raise ValueError("unknown encoding %r (utf8 or gbk)" % (self.encoding,))
        if not isinstance(self.top, int) or self.top < 0:
            raise ValueError("--top needs a positive number of classes, not %r" % (self.top,))
        if self.top and (self.task != "classify" or self.format != "json"):
            raise ValueError("--top goes with classify and json output")
        if self.tagset not in ("platform", "pku", "jieba"):
            raise ValueError("unknown tag set %r (platform, pku or jieba)" % (self.tagset,))
        if self.tagset != "platform" and (self.task != "tag" or self.input != "segmented"):
            raise ValueError("--tagset goes with tag --input segmented")
        if not isinstance(self.max_line_bytes, int) or self.max_line_bytes < 1:
            raise ValueError("the longest line must be at least 1 byte, not %r" % (self.max_line_bytes,))
        return self


from .tagger import Entity, entity_runs


def entities_from_tags(sentence, tags):
    """Entities of a segmented sentence ("李明/nh 到/v ...") from the tagged-form tag of each
    of its words (Tagger.word_tags), with character offsets into the sentence's words joined
    without blanks: an S- word, or a B- word and the I-/E- words after it with the class of
    the last one (an I-/E- word that no B- word took in is none; a word without a tag is
    outside any entity). The words are the tokens the tagger took: split at spaces only, so
    a tab stays inside a word, as in ner-tag; the word of a token is what precedes its
    last '/'."""
    words = []
    for token in (piece for piece in sentence.split(" ") if piece):
        words.append(token.rpartition("/")[0] if "/" in token else token)
    starts = []
    offset = 0
    for word in words:
        starts.append(offset)
        offset += len(word)
    joined = "".join(words)
    found = []
    for first, last, label in entity_runs(tags):
        start, end = starts[first], starts[last] + len(words[last])
        found.append(Entity(start, end, joined[start:end], label))
    return found


def bracketed_text(text, entities):
    """Raw text with each entity bracketed and its class after it: [李明]Nh到[上海]Ns。"""
    pieces = []
    pos = 0
    for entity in entities:
        pieces.append(text[pos:entity.start])
        pieces.append("[%s]%s" % (text[entity.start:entity.end], entity.label))
        pos = entity.end
    pieces.append(text[pos:])
    return "".join(pieces)


def strip_line_end(raw):
    """A line as read (b"...\\n") without its end: LF, and a CR before it."""
    if raw.endswith(b"\n"):
        raw = raw[:-1]
        if raw.endswith(b"\r"):
            raw = raw[:-1]
    return raw


def _json_line(value):
    return json.dumps(value, ensure_ascii=False, separators=(", ", ": ")).encode("utf-8")


# The classifier's answer when no word of a document is known.
TOO_SHORT = "文本内容太短或无效，不能确定类别"


def category_json(label, ranked=None):
    """The json object of a category: {"class": "体育"}; {"class": ["体育", "娱乐"]} when the
    two best are close ("A or B"); {"class": null, "reason": ...} when there is none; with
    `ranked`, "top": the classes with their probabilities, most probable first."""
    if label == TOO_SHORT:
        value = {"class": None, "reason": "no word of the text is known to the classifier"}
    elif not label:
        value = {"class": None, "reason": "the classifier gave no category"}
    elif " or " in label:
        value = {"class": label.split(" or ", 1)}
    else:
        value = {"class": label}
    if ranked is not None:
        value["top"] = [{"class": name, "probability": round(p, 6)} for name, p in ranked]
    return value


NOT_UTF8 = "not valid UTF-8"
NOT_GBK = "not valid GBK text"
NO_GBK = "has a character with no GBK form"
HAS_NUL = "holds a NUL byte"


def too_long_problem(settings):
    return "longer than %d bytes (--max-line-bytes)" % settings.max_line_bytes


class LineConverter:
    """Converts input lines (bytes without the line end) to output lines (bytes without
    the line end). convert() returns (output, problem): problem is None for a good line,
    else the message for the user ("not valid UTF-8; copied unchanged"), and the output is
    then what stands in the line's place, so the output stays aligned with the input."""

    def __init__(self, settings):
        self.settings = settings.check()
        self._tagger = self._classifier = self._lines = None
        if settings.input == "raw":
            # Raw text: the native conversion of the client layer, which writes the same
            # bytes for a line as the steps below would, many lines at once.
            from . import _text
            from ._native import default_resources
            if settings.task == "tag":
                from .tagger import _default_raw_resources
                groups = tuple(int(group in settings.groups) for group in GROUPS)
                if not any(groups):
                    raise ValueError("names, times and numbers are all off: such a tagger marks nothing")
                self._lines = _text.lines_job("tag", settings.resources or _default_raw_resources(), settings.format,
                                              groups=groups)
            else:
                self._lines = _text.lines_job("classify", settings.resources or default_resources("classifier"),
                                              settings.format, top=settings.top)
        elif settings.task == "tag":
            from .tagger import Tagger
            from ._native import default_resources
            switches = {group: group in settings.groups for group in GROUPS}
            fmt = "tagged" if settings.format == "json" else settings.format
            self._tagger = Tagger(settings.resources or default_resources("ner"), format=fmt,
                                  tagset=settings.tagset, **switches)
        else:
            from .classifier import Classifier
            self._classifier = Classifier(settings.resources)
        fmt = settings.format
        # What stands in the place of a line that cannot be converted, and what the
        # message says about it.
        if fmt == "json":
            self._instead = lambda line, why: (_json_line({"error": why}), why + "; an error object written")
        elif fmt == "plain":
            self._instead = lambda line, why: (b"", why + "; an empty line written")
        else:
            self._instead = lambda line, why: (line, why + "; copied unchanged")

    def convert(self, line):
        return self.convert_many([line])[0]

    def convert_many(self, lines, threads=1):
        """(output, problem) of each line (bytes without its end; None for a line too long
        to keep), in order; raw text on `threads` threads at once."""
        if self._lines is None:
            return [self.too_long() if line is None else self._convert_one(line) for line in lines]
        from . import _text
        gbk = self.settings.encoding == "gbk"
        results = [None] * len(lines)
        batch, places = [], []
        for k, line in enumerate(lines):
            if line is None or len(line) > self.settings.max_line_bytes:
                results[k] = self.too_long()
                continue
            if gbk:
                try:
                    text = line.decode("gbk")
                except UnicodeDecodeError:
                    results[k] = self._instead(line, NOT_GBK)
                    continue
                if "\0" in text:
                    results[k] = self._instead(line, HAS_NUL)
                    continue
                line = text.encode("utf-8")
            batch.append(line)
            places.append(k)
        if batch:
            output, problems = _text.convert_lines(self._lines, b"\n".join(batch) + b"\n", threads)
            pieces = output.split(b"\n")
            found = dict(problems)
            for j, k in enumerate(places):
                result = pieces[j]
                if gbk:
                    result = result.decode("utf-8").encode("gbk", errors="replace")
                results[k] = (result, found.get(j))
        return results

    def _convert_one(self, line):
        if len(line) > self.settings.max_line_bytes:
            return self.too_long()
        gbk = self.settings.encoding == "gbk"
        try:
            text = line.decode("gbk" if gbk else "utf-8")
        except UnicodeDecodeError:
            return self._instead(line, NOT_GBK if gbk else NOT_UTF8)
        if "\0" in text:
            return self._instead(line, HAS_NUL)
        try:
            result = self._convert_text(text)
        except EncodingError:
            return self._instead(line, NO_GBK)
        # The output in the input's encoding: GBK text has a GBK form throughout.
        return (result.decode("utf-8").encode("gbk", errors="replace") if gbk else result), None

    def too_long(self):
        """What stands in the place of a line longer than the settings allow, which is not
        kept: an error object in json output, an empty line otherwise."""
        why = too_long_problem(self.settings)
        if self.settings.format == "json":
            return _json_line({"error": why}), why + "; an error object written"
        return b"", why + "; an empty line written"

    def _convert_text(self, text):
        """Segmented input (tag) and words (classify); raw text goes through convert_many."""
        settings = self.settings
        if settings.task == "classify":
            words = text.split()
            if settings.format != "json":
                return self._classifier.classify(words).encode("utf-8")
            encoded = [to_gbk(word, "word %d" % n) for n, word in enumerate(words)]
            label, ranked = self._classifier.ranking(encoded, settings.top)
            return _json_line(category_json(label, ranked if settings.top else None))
        if settings.format != "json":
            return self._tagger.tag(text).encode("utf-8")
        tags = self._tagger.word_tags(text)
        return _json_line({"entities": [e.as_dict() for e in entities_from_tags(text, tags)]})

    def close(self):
        for held in (self._tagger, self._classifier):
            if held is not None:
                held.close()


_cache = {}
_cache_lock = threading.Lock()


def converter_for(settings):
    """This thread's converter for settings, made once and kept: the libraries' resources
    are loaded once per process, each thread gets its own recogniser, and classifier calls
    are serialised by the Classifier itself."""
    with _cache_lock:
        local = _cache.setdefault(settings, threading.local())
    converter = getattr(local, "converter", None)
    if converter is None:
        converter = local.converter = LineConverter(settings)
    return converter
