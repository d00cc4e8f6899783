"""The raw-text C interface of the client layer (client/orvek_text.h) through ctypes: the
native segmenter, entities and categories of raw text, the program's line conversions,
and the classifier's term schemes. Handles are opened once per process and shared; every
call is safe from any number of threads."""
import array
import ctypes
import itertools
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


MAX_LENGTH_DIVISORS = 4     # ORVEK_MAX_LENGTH_DIVISORS
TERMS_UTF8, TERMS_GBK = 0, 1


class _TermScheme(ctypes.Structure):
    _fields_ = [("char_min", ctypes.c_int), ("char_max", ctypes.c_int), ("ends", ctypes.c_int),
                ("length_count", ctypes.c_int), ("lengths", ctypes.c_int * MAX_LENGTH_DIVISORS)]


class _Terms(ctypes.Structure):
    _fields_ = [("documents", ctypes.c_size_t), ("term_counts", ctypes.c_void_p), ("count", ctypes.c_size_t),
                ("term_lengths", ctypes.c_void_p), ("text", ctypes.c_void_p), ("length", ctypes.c_size_t)]


# The array type code of size_t, for handing and taking lists of sizes in one piece.
_SIZE_CODE = next(code for code in "LQI" if array.array(code).itemsize == ctypes.sizeof(ctypes.c_size_t))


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
    scheme_p = ctypes.POINTER(_TermScheme)
    lib.orvek_term_scheme_parse.argtypes = [ctypes.c_char_p, ctypes.c_size_t, scheme_p] + msg
    lib.orvek_term_scheme_load.argtypes = [ctypes.c_char_p, scheme_p] + msg
    lib.orvek_term_scheme_text.argtypes = [scheme_p, ctypes.POINTER(ctypes.c_void_p)] + msg
    lib.orvek_term_scheme_terms.argtypes = [scheme_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p,
                                            ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t,
                                            ctypes.POINTER(ctypes.POINTER(_Terms))] + msg
    lib.orvek_free.argtypes = [ctypes.c_void_p]
    lib.orvek_free.restype = None
    for name in ("orvek_text_tagger_open", "orvek_text_entities", "orvek_text_tag", "orvek_text_segment", "orvek_segmenter_open",
                 "orvek_segmenter_segment", "orvek_text_classifier_open", "orvek_text_classify",
                 "orvek_lines_open_tag", "orvek_lines_open_classify", "orvek_lines_convert", "orvek_text_words",
                 "orvek_segmenter_frequency", "orvek_segmenter_words", "orvek_term_scheme_parse",
                 "orvek_term_scheme_load", "orvek_term_scheme_text", "orvek_term_scheme_terms"):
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


# ---------------------------------------------------------------- term schemes
# A scheme crosses as its fields (char_min, char_max, ends, lengths); the C++ code
# (client/term_scheme.h) reads, checks, writes and builds, these calls only convert.

def _scheme_struct(fields):
    char_min, char_max, ends, lengths = fields
    lengths = tuple(lengths)
    scheme = _TermScheme(char_min, char_max, ends, len(lengths))
    for k, divisor in enumerate(lengths[:MAX_LENGTH_DIVISORS]):
        scheme.lengths[k] = divisor
    return scheme


def _scheme_fields(scheme):
    return scheme.char_min, scheme.char_max, scheme.ends, tuple(scheme.lengths[:scheme.length_count])


def parse_term_scheme(text):
    """The fields of the scheme that the text of a scheme file declares; ValueError with
    the C++ reader's message for text that declares none."""
    if not isinstance(text, str):
        raise TypeError("a term scheme's text must be str, not %s" % type(text).__name__)
    lib = _library()
    data = _utf8(text)
    scheme = _TermScheme()
    message = ctypes.create_string_buffer(_MESSAGE_SIZE)
    code = lib.orvek_term_scheme_parse(data, len(data), ctypes.byref(scheme), message, len(message))
    if code != OK:
        raise ValueError(message.value.decode("utf-8", errors="replace") or "no term scheme")
    return _scheme_fields(scheme)


def load_term_scheme(directory):
    """The fields of the scheme of a resource directory (the words only without
    TermScheme.txt); ValueError with a message naming the file when it cannot be read or
    declares no scheme."""
    lib = _library()
    scheme = _TermScheme()
    message = ctypes.create_string_buffer(_MESSAGE_SIZE)
    code = lib.orvek_term_scheme_load(to_path(directory, "the resource directory"), ctypes.byref(scheme), message,
                                      len(message))
    text = message.value.decode("utf-8", errors="replace")
    if code == BROKEN:
        raise ValueError(text)
    if code != OK:
        raise OrvekError(text or "cannot read the term scheme of %s" % (directory,))
    return _scheme_fields(scheme)


def term_scheme_line(fields):
    """The line TermScheme.txt writes for the scheme's fields; ValueError for fields that
    make no scheme."""
    lib = _library()
    scheme = _scheme_struct(fields)
    line = ctypes.c_void_p()
    message = ctypes.create_string_buffer(_MESSAGE_SIZE)
    code = lib.orvek_term_scheme_text(ctypes.byref(scheme), ctypes.byref(line), message, len(message))
    if code != OK:
        raise ValueError(message.value.decode("utf-8", errors="replace") or "no term scheme")
    try:
        return ctypes.string_at(line.value).decode("utf-8")
    finally:
        lib.orvek_free(line)


def _sizes(values):
    """An array of size_t holding `values` and a pointer to it (None when empty)."""
    sizes = array.array(_SIZE_CODE, values)
    return sizes, (sizes.buffer_info()[0] if sizes else None)


def build_terms(fields, documents, gbk=False):
    """The terms of each document (a list of str words) under the scheme's fields, in one
    call: a list of term lists. The words go as UTF-8 (a character is a code point; lone
    surrogates pass as themselves) and the terms come back as str; with gbk, the words go
    as GBK (Python's codec; UnicodeEncodeError for a word without a GBK form) and the terms
    come back as GBK bytes. ValueError for fields that make no scheme."""
    lib = _library()
    documents = [list(words) for words in documents]
    words = [word for document in documents for word in document]
    if not all(isinstance(word, str) for word in words):
        raise TypeError("a document's words must be str")
    codec, errors = ("gbk", "strict") if gbk else ("utf-8", "surrogatepass")
    # Words without a NUL (all a segmenter gives) cross in one encoding and come back in
    # one split at the NULs that end the terms; others one by one, by their lengths.
    joined = "\0".join(words)
    plain = joined.count("\0") == len(words) - 1 if words else True
    if plain:
        encoded = joined.encode(codec, errors).split(b"\0") if words else []
    else:
        encoded = [word.encode(codec, errors) for word in words]
    data = b"".join(encoded)
    lengths, lengths_p = _sizes(map(len, encoded))
    document_words, counts_p = _sizes(map(len, documents))
    scheme = _scheme_struct(fields)
    result = ctypes.POINTER(_Terms)()
    message = ctypes.create_string_buffer(_MESSAGE_SIZE)
    code = lib.orvek_term_scheme_terms(ctypes.byref(scheme), TERMS_GBK if gbk else TERMS_UTF8, data, len(data),
                                       lengths_p, len(encoded), counts_p, len(documents), ctypes.byref(result),
                                       message, len(message))
    text = message.value.decode("utf-8", errors="replace")
    if code != OK:
        if code == ERROR and text.startswith("no term scheme has"):
            raise ValueError(text)
        raise OrvekError(text or "cannot build the terms")
    try:
        out = result.contents
        size = ctypes.sizeof(ctypes.c_size_t)
        term_counts = array.array(_SIZE_CODE, ctypes.string_at(out.term_counts, out.documents * size)) \
            if out.documents else ()
        term_lengths = array.array(_SIZE_CODE, ctypes.string_at(out.term_lengths, out.count * size)) \
            if out.count else ()
        block = ctypes.string_at(out.text, out.length) if out.length else b""
    finally:
        lib.orvek_free(result)
    if plain:
        terms = (block if gbk else block.decode(codec, errors)).split(b"\0" if gbk else "\0")
        terms.pop()     # after the last NUL
    else:
        ends = list(itertools.accumulate(n + 1 for n in term_lengths))
        terms = [block[end - n - 1:end - 1] for n, end in zip(term_lengths, ends)]
        if not gbk:
            terms = [term.decode(codec, errors) for term in terms]
    documents_terms, start = [], 0
    for n in term_counts:
        documents_terms.append(terms[start:start + n])
        start += n
    return documents_terms
