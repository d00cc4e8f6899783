"""Finding and loading the shared libraries, GBK conversion, capturing what a library
prints on its standard streams, and the process-wide state the libraries keep.

The libraries hold their resources per process, not per object: one set of tagger
resources, one set of classifier tables. _State records what is loaded so that objects
with different resource directories can take turns; every call into a library holds
the lock of that library.
"""
import ctypes
import os
import re
import shutil
import sys
import tempfile
import threading
import atexit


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


_libc = ctypes.CDLL(None)


def to_gbk(text, what="text"):
    """Text for the libraries: GBK bytes. The libraries take C strings, which end at a NUL,
    so text holding one is refused instead of being cut short there."""
    if not isinstance(text, str):
        raise TypeError("%s must be str, not %s" % (what, type(text).__name__))
    if "\0" in text:
        raise ValueError("%s holds a NUL character (at %d); the libraries would see only the text before it"
                         % (what, text.index("\0")))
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


def with_user_paths(text, private, user):
    """A library message with a private directory (a link or working copy the package
    made) named by the user's directory instead."""
    private, user = private.rstrip("/"), user.rstrip("/")
    return re.sub(re.escape(private) + r"(?=/|$|[\s;:,])", lambda match: user, text)


def from_gbk(data):
    return data.decode("gbk", errors="replace")


class Captured:
    """Runs calls with file descriptors 1 and 2 sent to a private file, so what a library
    prints ends up in .text (GBK decoded, one line per message) instead of on the terminal."""

    def __init__(self):
        self.text = ""

    def __enter__(self):
        for stream in (sys.stdout, sys.stderr):
            try:
                stream.flush()
            except (AttributeError, ValueError):
                pass
        _libc.fflush(None)
        self._file = tempfile.TemporaryFile()
        self._saved = (os.dup(1), os.dup(2))
        os.dup2(self._file.fileno(), 1)
        os.dup2(self._file.fileno(), 2)
        return self

    def __exit__(self, *exc):
        _libc.fflush(None)
        os.dup2(self._saved[0], 1)
        os.dup2(self._saved[1], 2)
        os.close(self._saved[0])
        os.close(self._saved[1])
        self._file.seek(0)
        self.text = "; ".join(line for line in from_gbk(self._file.read()).splitlines() if line.strip())
        self._file.close()
        return False


class _State:
    """What the libraries hold for this process."""
    tagger_lock = threading.RLock()
    classifier_lock = threading.RLock()
    ner_dir = None          # tagger resources loaded by this package (None: unknown)
    switches = None         # switches last set
    ner_generation = 0      # counts tagger loads by this package
    classifier_dir = None   # working directory whose tables are loaded
    classifier_generation = 0


state = _State()

_work_dirs = {}


def classifier_work_dir(resources):
    """A private directory of links to the classifier's resource files, where the library
    may write its hand-off files: the resources themselves may be read-only, and runs
    must not share those files. One per resource directory, removed at exit."""
    resources = os.path.abspath(resources)
    with state.classifier_lock:
        if resources in _work_dirs:
            return _work_dirs[resources]
        if not os.path.isdir(resources):
            raise ResourceError("no classifier resources: %s is not a directory" % resources)
        missing = [name for name in ("Source.dat", "SVMModel")
                   if not os.path.isfile(os.path.join(resources, name))]
        if missing:
            raise ResourceError("no classifier resources in %s: missing %s" % (resources, ", ".join(missing)))
        work = tempfile.mkdtemp(prefix="orvek_nlp-classifier.")
        # The term scheme too, for orvek_core, which reads it from the directory it is given.
        for name in ("Source.dat", "SVMModel", "TermScheme.txt"):
            if name != "TermScheme.txt" or os.path.lexists(os.path.join(resources, name)):
                os.symlink(os.path.join(resources, name), os.path.join(work, name))
        _work_dirs[resources] = work
        return work


@atexit.register
def _remove_work_dirs():
    for work in _work_dirs.values():
        shutil.rmtree(work, ignore_errors=True)
