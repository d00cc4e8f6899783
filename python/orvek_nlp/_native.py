"""Finding and loading the shared libraries, GBK conversion, and the client layer's
handles (liborvek_client.so): each set of resources is opened once per process and shared
by the objects that use it; loads give their message as a value, nothing is captured."""
import ctypes
import os
import threading


class OrvekError(Exception):
    """An error reported by the libraries or by this package."""


class ResourceError(OrvekError):
    """Resources are missing or broken; the message says which and why."""


class EncodingError(OrvekError, ValueError):
    """Text with characters that have no GBK form."""


_HERE = os.path.dirname(os.path.abspath(__file__))


def _layout():
    """Paths of an installed tree relative to this package (written at install time)."""
    try:
        from . import _layout as layout
    except ImportError:
        return None
    return layout


def _candidate_lib_dirs():
    env = os.environ.get("ORVEK_NLP_LIB_DIR")
    if env:
        return [env]
    layout = _layout()
    if layout is not None:
        return [os.path.normpath(os.path.join(_HERE, layout.LIB_DIR))]
    # A source checkout: python/orvek_nlp next to build/lib.
    return [os.path.normpath(os.path.join(_HERE, "..", "..", "build", "lib"))]


def library_dir():
    """The directory the shared libraries are loaded from."""
    for directory in _candidate_lib_dirs():
        if os.path.exists(os.path.join(directory, "libne_tagger.so")):
            return directory
    raise OrvekError("the orvek_nlp libraries were not found in %s; build the project (./run build) "
                     "or set ORVEK_NLP_LIB_DIR" % " or ".join(_candidate_lib_dirs()))


def default_resources(kind):
    """The bundled resource directory of kind "ner" or "classifier"."""
    env = os.environ.get("ORVEK_NLP_RESOURCES")
    if env:
        return os.path.join(env, kind)
    layout = _layout()
    if layout is not None:
        return os.path.normpath(os.path.join(_HERE, layout.RESOURCES_DIR, kind))
    return os.path.normpath(os.path.join(_HERE, "..", "..", "resources", kind))


_libraries = {}
_load_lock = threading.Lock()


def load_library(name):
    with _load_lock:
        if name not in _libraries:
            path = os.path.join(library_dir(), "lib%s.so" % name)
            try:
                _libraries[name] = ctypes.CDLL(path)
            except OSError as error:
                raise OrvekError("cannot load %s: %s" % (path, error)) from None
        return _libraries[name]




def jieba_missing(what, instead):
    """The message for jieba missing from the running interpreter, which need not be
    Debian's (a venv does not see python3-jieba)."""
    import sys
    return ("%s needs jieba, which %s cannot import: for Debian's /usr/bin/python3 install the package "
            "python3-jieba, for another Python install jieba into it; or %s" % (what, sys.executable, instead))


def jieba_cache_dir():
    """Where jieba keeps the cache of its prefix dictionary: the user's cache directory
    ($XDG_CACHE_HOME/orvek_nlp or ~/.cache/orvek_nlp) when it can be made, else jieba's
    own choice (the temporary directory). A user who cannot write /tmp/jieba.cache thus
    gets a cache of their own instead of a warning on every run."""
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    directory = os.path.join(base, "orvek_nlp")
    try:
        os.makedirs(directory, exist_ok=True)
    except OSError:
        return None
    return directory if os.access(directory, os.W_OK) else None


def quiet_jieba(jieba, tokenizer):
    """jieba without its start-up lines and cache warnings, caching where the user can."""
    jieba.setLogLevel(60)
    directory = jieba_cache_dir()
    if directory and tokenizer.tmp_dir is None:
        tokenizer.tmp_dir = directory
    return tokenizer

# Result codes of the client layer's C interface (client/orvek_client.h).
OK, MISSING, BROKEN, ERROR = 0, 1, 2, 3
_MESSAGE_SIZE = 8192


def client_library():
    """liborvek_client.so, the client layer: handles with resources of their own, loads that
    return their message, and calls that are safe from any number of threads."""
    lib = load_library("orvek_client")
    if not getattr(lib, "_orvek_bound", False):
        handle_p = ctypes.POINTER(ctypes.c_void_p)
        lib.orvek_tagger_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, handle_p,
                                          ctypes.c_char_p, ctypes.c_size_t]
        lib.orvek_tagger_open.restype = ctypes.c_int
        lib.orvek_tagger_close.argtypes = [ctypes.c_void_p]
        lib.orvek_map_tags.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t]
        lib.orvek_map_tags.restype = ctypes.c_long
        lib.orvek_tagger_input_kind.argtypes = [ctypes.c_void_p]
        lib.orvek_tagger_input_kind.restype = ctypes.c_int
        lib.orvek_tagger_tag.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p,
                                         ctypes.c_size_t]
        lib.orvek_tagger_tag.restype = ctypes.c_long
        lib.orvek_tagger_tags.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
        lib.orvek_tagger_tags.restype = ctypes.c_long
        lib.orvek_classifier_open.argtypes = [ctypes.c_char_p, handle_p, ctypes.c_char_p, ctypes.c_size_t]
        lib.orvek_classifier_open.restype = ctypes.c_int
        lib.orvek_classifier_close.argtypes = [ctypes.c_void_p]
        lib.orvek_classify.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.c_int,
                                       ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t]
        lib.orvek_classify.restype = ctypes.c_int
        lib.orvek_classify_ranked.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.c_int,
                                              ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p,
                                              ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t]
        lib.orvek_classify_ranked.restype = ctypes.c_int
        lib._orvek_bound = True
    return lib


_engines = {}
_engines_lock = threading.Lock()


def open_engine(kind, directory, groups=(1, 1, 1)):
    """The client-layer handle of the tagger ("tagger", with the entity groups names, times,
    numbers) or classifier ("classifier") resources in `directory`, opened once per process
    and shared by all objects that use the same ones. A failed open raises ResourceError
    with the layer's message."""
    key = (kind, directory, tuple(groups) if kind == "tagger" else None)
    with _engines_lock:
        if key in _engines:
            return _engines[key]
        lib = client_library()
        handle = ctypes.c_void_p()
        message = ctypes.create_string_buffer(_MESSAGE_SIZE)
        path = to_path(directory, "the resource directory")
        if kind == "tagger":
            code = lib.orvek_tagger_open(path, *key[2], ctypes.byref(handle), message, len(message))
        else:
            code = lib.orvek_classifier_open(path, ctypes.byref(handle), message, len(message))
        if code != OK:
            text = message.value.decode("utf-8", errors="replace")
            if code == ERROR:
                raise OrvekError(text or "cannot open the %s resources in %s" % (kind, directory))
            raise ResourceError(text)
        _engines[key] = handle
        return handle


# What tagger resources say they were trained on (orvek_tagger_input_kind).
INPUT_UNSTATED, INPUT_SEGMENTED, INPUT_RAW_TEXT = 0, 1, 2


def input_kind(handle):
    return client_library().orvek_tagger_input_kind(handle)


_buffers = threading.local()


def _sized(name, call, initial=4096):
    """The bytes a client-layer call writes with the size protocol of orvek_tagger_tag
    (the whole length returned, the text cut at the buffer's size): into this thread's
    buffer `name`, grown when the result is longer; None when the call fails."""
    buffer = getattr(_buffers, name, None)
    if buffer is None:
        buffer = ctypes.create_string_buffer(initial)
        setattr(_buffers, name, buffer)
    length = call(buffer, len(buffer))
    if length >= len(buffer):
        buffer = ctypes.create_string_buffer(length + 1)
        setattr(_buffers, name, buffer)
        length = call(buffer, len(buffer))
    return None if length < 0 else buffer.raw[:length]


def tag_with(handle, data, code):
    """The tagger output (GBK bytes) of one GBK sentence through a client-layer handle."""
    lib = client_library()
    out = _sized("tagged", lambda buffer, size: lib.orvek_tagger_tag(handle, data, code, buffer, size))
    if out is None:
        raise OrvekError("the tagger refused the sentence")
    return out


def tags_with(handle, data):
    """The tagged-form tag of every word of one GBK sentence ("" for a word of a class
    switched off), in sentence order, through a client-layer handle."""
    lib = client_library()
    out = _sized("tags", lambda buffer, size: lib.orvek_tagger_tags(handle, data, buffer, size), 1024)
    if out is None:
        raise OrvekError("the tagger refused the sentence")
    return ["" if tag == "-" else tag for tag in out.decode("gbk", errors="replace").split(" ")] if out else []


def map_tags(data, tagset):
    """A GBK word/pos sentence with the tags of `tagset` (client/orvek_client.h) mapped to
    the platform's."""
    lib = client_library()
    out = _sized("mapped", lambda buffer, size: lib.orvek_map_tags(data, tagset, buffer, size))
    if out is None:
        raise OrvekError("cannot map the tags of the sentence")
    return out


def classify_ranked_with(handle, words, k):
    """(the category, [(class, probability)] of the k most probable classes, all for k <= 0)
    of a document given as its GBK words; GBK bytes."""
    lib = client_library()
    array = (ctypes.c_char_p * max(len(words), 1))(*words)
    label = ctypes.create_string_buffer(1024)
    ranked = ctypes.create_string_buffer(1 << 16)
    message = ctypes.create_string_buffer(_MESSAGE_SIZE)
    code = lib.orvek_classify_ranked(handle, array, len(words), k, label, len(label), ranked, len(ranked), message,
                                     len(message))
    if code != OK:
        text = message.value.decode("utf-8", errors="replace")
        raise (ResourceError if code == BROKEN else OrvekError)(text or "the classifier failed")
    pairs = [line.split(b"\t") for line in ranked.value.split(b"\n") if line]
    return label.value, [(name, float(probability)) for name, probability in pairs]


def classify_with(handle, words):
    """The category (GBK bytes) of a document given as its GBK words."""
    lib = client_library()
    array = (ctypes.c_char_p * max(len(words), 1))(*words)
    label = ctypes.create_string_buffer(1024)
    message = ctypes.create_string_buffer(_MESSAGE_SIZE)
    code = lib.orvek_classify(handle, array, len(words), label, len(label), message, len(message))
    if code != OK:
        text = message.value.decode("utf-8", errors="replace")
        raise (ResourceError if code == BROKEN else OrvekError)(text or "the classifier failed")
    return label.value


# Look-alikes of GBK characters that GBK lacks, each replaced by the character it stands
# for (one for one, so offsets stay): the middle dots of Japanese and of typesetting, as in
# 比尔・盖茨, by GBK's U+00B7 (common/gbk.h has the same table for the C++ programs).
GBK_LOOK_ALIKES = {0x30FB: 0xB7, 0xFF65: 0xB7, 0x2027: 0xB7, 0x22C5: 0xB7, 0x2219: 0xB7}


def to_gbk(text, what="text"):
    """Text for the libraries: GBK bytes. The libraries take C strings, which end at a NUL,
    so text holding one is refused instead of being cut short there."""
    if not isinstance(text, str):
        raise TypeError("%s must be str, not %s" % (what, type(text).__name__))
    if "\0" in text:
        raise ValueError("%s holds a NUL character (at %d); the libraries would see only the text before it"
                         % (what, text.index("\0")))
    text = text.translate(GBK_LOOK_ALIKES)
    if "\u20ac" in text:
        # Python's GBK codec gives the euro sign code page 936's single byte 0x80, which the
        # libraries would read as the lead byte of the next character.
        at = text.index("\u20ac")
        raise EncodingError("%s has a character with no GBK form: %r at %d" % (what, text[at], at))
    try:
        return text.encode("gbk")
    except UnicodeEncodeError as error:
        raise EncodingError("%s has a character with no GBK form: %r at %d"
                            % (what, text[error.start:error.end], error.start)) from None


def to_path(path, what="the path"):
    """A path for the libraries: the file-system bytes of str, bytes or path-like objects
    (never GBK: only texts are GBK)."""
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError("%s holds a NUL character" % what)
    return encoded


def from_gbk(data):
    return data.decode("gbk", errors="replace")
