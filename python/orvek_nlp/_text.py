"""The raw-text C interface of the client layer (client/orvek_text.h) through ctypes: the
native segmenter, entities and categories of raw text, and the program's line
conversions. Handles are opened once per process and shared; every call is safe from any
number of threads."""
import ctypes
import re
import threading

from ._native import BROKEN, ERROR, MISSING, OK, OrvekError, ResourceError, client_library, to_path

_MESSAGE_SIZE = 8192


class _Entity(ctypes.Structure):
    _fields_ = [("start", ctypes.c_size_t), ("end", ctypes.c_size_t), ("byte_start", ctypes.c_size_t),
                ("byte_end", ctypes.c_size_t), ("label", ctypes.c_char * 4)]


class _Token(ctypes.Structure):
    _fields_ = [("sentence", ctypes.c_size_t), ("start", ctypes.c_size_t), ("end", ctypes.c_size_t),
                ("byte_start", ctypes.c_size_t), ("byte_end", ctypes.c_size_t), ("word", ctypes.c_void_p),
                ("word_bytes", ctypes.c_size_t), ("pos", ctypes.c_char_p)]


class _Class(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("probability", ctypes.c_double)]


def _library():
    lib = client_library()
    if getattr(lib, "_orvek_text_bound", False):
        return lib
    handle_p = ctypes.POINTER(ctypes.c_void_p)
    size_p = ctypes.POINTER(ctypes.c_size_t)
    msg = [ctypes.c_char_p, ctypes.c_size_t]
    lib.orvek_text_tagger_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, handle_p] + msg
    lib.orvek_text_entities.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                        ctypes.POINTER(ctypes.POINTER(_Entity)), size_p] + msg
    lib.orvek_text_tag.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int,
                                   ctypes.POINTER(ctypes.c_void_p), size_p] + msg
    lib.orvek_text_segment.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                       ctypes.POINTER(ctypes.POINTER(_Token)), size_p] + msg
    lib.orvek_segmenter_open.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p,
                                         ctypes.c_char_p, handle_p] + msg
    lib.orvek_segmenter_segment.argtypes = lib.orvek_text_segment.argtypes
    lib.orvek_text_classifier_open.argtypes = [ctypes.c_char_p, handle_p] + msg
    lib.orvek_text_classify.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int,
                                        ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.POINTER(_Class)),
                                        size_p] + msg
    lib.orvek_lines_open_tag.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                         handle_p] + msg
    lib.orvek_lines_open_classify.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_int, handle_p] + msg
    lib.orvek_lines_convert.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int,
                                        ctypes.POINTER(ctypes.c_void_p), size_p, ctypes.POINTER(ctypes.c_void_p)] + msg
    lib.orvek_text_words.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t,
                                     ctypes.POINTER(ctypes.POINTER(ctypes.c_char_p)), size_p] + msg
    lib.orvek_segmenter_frequency.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                              ctypes.POINTER(ctypes.c_ulonglong)]
    lib.orvek_segmenter_words.argtypes = [ctypes.POINTER(ctypes.c_void_p), size_p] + msg
    lib.orvek_free.argtypes = [ctypes.c_void_p]
    lib.orvek_free.restype = None
    for name in ("orvek_text_tagger_open", "orvek_text_entities", "orvek_text_tag", "orvek_text_segment", "orvek_segmenter_open",
                 "orvek_segmenter_segment", "orvek_text_classifier_open", "orvek_text_classify",
                 "orvek_lines_open_tag", "orvek_lines_open_classify", "orvek_lines_convert", "orvek_text_words",
                 "orvek_segmenter_frequency", "orvek_segmenter_words"):
        getattr(lib, name).restype = ctypes.c_int
    lib._orvek_text_bound = True
    return lib


def _fail(code, message, what):
    text = message.value.decode("utf-8", errors="replace") or what
    if code == ERROR:
        if "NUL character" in text:
            raise ValueError(text)
        raise OrvekError(text)
    raise ResourceError(text)


_handles = {}
_handles_lock = threading.Lock()


def _open(key, opener):
    with _handles_lock:
        if key in _handles:
            return _handles[key]
        handle = ctypes.c_void_p()
        message = ctypes.create_string_buffer(_MESSAGE_SIZE)
        code = opener(ctypes.byref(handle), message, len(message))
        if code != OK:
            _fail(code, message, "cannot open %s" % (key,))
        _handles[key] = handle
        return handle


def text_tagger(directory, groups=(1, 1, 1)):
    """The handle of raw-text tagger resources with the entity groups names, times, numbers."""
    lib = _library()
    return _open(("tagger", directory, tuple(groups)), lambda h, m, n: lib.orvek_text_tagger_open(
        to_path(directory, "the resource directory"), *groups, h, m, n))


def text_classifier(directory):
    lib = _library()
    return _open(("classifier", directory), lambda h, m, n: lib.orvek_text_classifier_open(
        to_path(directory, "the resource directory"), h, m, n))


def segmenter(hmm=True, user_dict=None, pos_lexicon=None, unknown_tags=(), new_word_tags=()):
    """A native segmenter with these settings (see segmenter.segment_spans)."""
    lib = _library()
    key = ("segmenter", bool(hmm), user_dict, pos_lexicon, tuple(sorted(unknown_tags)), tuple(sorted(new_word_tags)))
    return _open(key, lambda h, m, n: lib.orvek_segmenter_open(
        int(bool(hmm)), to_path(user_dict) if user_dict else None, to_path(pos_lexicon) if pos_lexicon else None,
        ",".join(key[4]).encode(), ",".join(key[5]).encode(), h, m, n))


def lines_job(task, directory, fmt, groups=(1, 1, 1), top=0):
    """The handle of the program's line conversion of raw text: task "tag" (fmt "json" or
    "bracketed") or "classify" (fmt "json" or "plain", top classes in json)."""
    lib = _library()
    path = to_path(directory, "the resource directory")
    if task == "tag":
        code = {"json": 0, "bracketed": 1}[fmt]
        return _open(("lines", task, directory, fmt, tuple(groups)),
                     lambda h, m, n: lib.orvek_lines_open_tag(path, *groups, code, h, m, n))
    code = {"json": 0, "plain": 2}[fmt]
    return _open(("lines", task, directory, fmt, top),
                 lambda h, m, n: lib.orvek_lines_open_classify(path, code, top, h, m, n))


_SURROGATES = re.compile("[\ud800-\udfff]")

def _utf8(text):
    """UTF-8 bytes of str; lone surrogates (no characters, and no GBK form) as U+FFFD, one
    for one, so offsets stay."""
    if not isinstance(text, str):
        raise TypeError("the text must be str, not %s" % type(text).__name__)
    try:
        return text.encode("utf-8")
    except UnicodeEncodeError:
        return _SURROGATES.sub("\ufffd", text).encode("utf-8")


def entities(handle, text):
    """[(start, end, class)] of the entities of str, character offsets."""
    lib = _library()
    data = _utf8(text)
    found = ctypes.POINTER(_Entity)()
    count = ctypes.c_size_t()
    message = ctypes.create_string_buffer(1024)
    code = lib.orvek_text_entities(handle, data, len(data), ctypes.byref(found), ctypes.byref(count), message,
                                   len(message))
    if code != OK:
        _fail(code, message, "the tagger failed")
    try:
        return [(found[k].start, found[k].end, found[k].label.decode("ascii")) for k in range(count.value)]
    finally:
        lib.orvek_free(found)


def tag_text(handle, text, format_code):
    """str tagged in the tagger's format `format_code`, one line per line of the text."""
    lib = _library()
    data = _utf8(text)
    output = ctypes.c_void_p()
    length = ctypes.c_size_t()
    message = ctypes.create_string_buffer(1024)
    code = lib.orvek_text_tag(handle, data, len(data), format_code, ctypes.byref(output), ctypes.byref(length),
                              message, len(message))
    if code != OK:
        _fail(code, message, "the tagger failed")
    try:
        return ctypes.string_at(output, length.value).decode("utf-8")
    finally:
        lib.orvek_free(output)


def tokens(handle, text, own_segmenter=False):
    """The sentences of str as lists of (start, end, word, pos)."""
    lib = _library()
    data = _utf8(text)
    found = ctypes.POINTER(_Token)()
    count = ctypes.c_size_t()
    message = ctypes.create_string_buffer(1024)
    call = lib.orvek_segmenter_segment if own_segmenter else lib.orvek_text_segment
    code = call(handle, data, len(data), ctypes.byref(found), ctypes.byref(count), message, len(message))
    if code != OK:
        _fail(code, message, "the segmenter failed")
    try:
        sentences = []
        for k in range(count.value):
            t = found[k]
            if t.sentence == len(sentences):
                sentences.append([])
            word = ctypes.string_at(t.word, t.word_bytes).decode("utf-8")
            sentences[-1].append((t.start, t.end, word, t.pos.decode("utf-8")))
        return sentences
    finally:
        lib.orvek_free(found)


def words(text, search=False):
    """The words of str as a classifier takes them (jieba's default cut, or its cut for
    search engines), blanks and words without a GBK form left out."""
    lib = _library()
    data = _utf8(text)
    found = ctypes.POINTER(ctypes.c_char_p)()
    count = ctypes.c_size_t()
    message = ctypes.create_string_buffer(1024)
    code = lib.orvek_text_words(int(bool(search)), data, len(data), ctypes.byref(found), ctypes.byref(count),
                                message, len(message))
    if code != OK:
        _fail(code, message, "the segmenter failed")
    try:
        return [found[k].decode("utf-8") for k in range(count.value)]
    finally:
        lib.orvek_free(found)


def frequency(handle, word):
    """The frequency a segmenter's dictionary gives `word` (0: none)."""
    data = _utf8(word)
    value = ctypes.c_ulonglong()
    if _library().orvek_segmenter_frequency(handle, data, len(data), ctypes.byref(value)) != OK:
        raise OrvekError("cannot look up %r in the segmenter's dictionary" % word[:40])
    return value.value


def dictionary_words():
    """Every word of the segmenter's own dictionary."""
    lib = _library()
    block = ctypes.c_void_p()
    length = ctypes.c_size_t()
    message = ctypes.create_string_buffer(1024)
    code = lib.orvek_segmenter_words(ctypes.byref(block), ctypes.byref(length), message, len(message))
    if code != OK:
        _fail(code, message, "cannot read the segmenter's dictionary")
    try:
        return ctypes.string_at(block.value, length.value).decode("utf-8").splitlines()
    finally:
        lib.orvek_free(block)


def classify(handle, text, k=0):
    """(category, [(class, probability)] of the k most probable classes) of str."""
    lib = _library()
    data = _utf8(text)
    label = ctypes.c_void_p()
    ranked = ctypes.POINTER(_Class)()
    count = ctypes.c_size_t()
    message = ctypes.create_string_buffer(_MESSAGE_SIZE)
    code = lib.orvek_text_classify(handle, data, len(data), k, ctypes.byref(label), ctypes.byref(ranked),
                                   ctypes.byref(count), message, len(message))
    if code != OK:
        _fail(code, message, "the classifier failed")
    try:
        name = ctypes.string_at(label.value).decode("utf-8")
        return name, [(ranked[j].name.decode("utf-8"), ranked[j].probability) for j in range(count.value)]
    finally:
        lib.orvek_free(label)
        lib.orvek_free(ranked)


def convert_lines(handle, lines, threads=1):
    """(output bytes, [(index, problem)]) of `lines`: bytes of '\\n'-ended UTF-8 lines."""
    lib = _library()
    output = ctypes.c_void_p()
    length = ctypes.c_size_t()
    problems = ctypes.c_void_p()
    message = ctypes.create_string_buffer(_MESSAGE_SIZE)
    code = lib.orvek_lines_convert(handle, lines, len(lines), threads, ctypes.byref(output), ctypes.byref(length),
                                   ctypes.byref(problems), message, len(message))
    if code != OK:
        _fail(code, message, "the conversion failed")
    try:
        out = ctypes.string_at(output.value, length.value)
        found = []
        if problems.value:
            for line in ctypes.string_at(problems.value).decode("utf-8").splitlines():
                index, _, why = line.partition("\t")
                found.append((int(index), why))
        return out, found
    finally:
        lib.orvek_free(output)
        lib.orvek_free(problems)
