"""Broken resource directories for the tests, made in one place: a copy of a fixture with
one damage, named the way the tests name their cases. The test suites of the package and
of the programs take them from here instead of breaking their own copies."""
import os
import shutil


def _write(name, data):
    def damage(directory):
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
    return damage


def _remove(name):
    return lambda directory: os.remove(os.path.join(directory, name))


def _truncate(name, size):
    def damage(directory):
        path = os.path.join(directory, name)
        with open(path, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(data[:size(len(data))])
    return damage


def _replace(name, old, new):
    def damage(directory):
        path = os.path.join(directory, name)
        with open(path, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(data.replace(old, new))
    return damage


# Damages of a tagger directory (the generated fixture: Template.dic, MEneBIO,
# rulefilelist.txt naming patterns.txt and ni_end.txt).
TAGGER = {
    "no model": _remove("MEneBIO"),
    "garbage model": _write("MEneBIO", b"\x00\x01 not a model\n"),
    "truncated model": _truncate("MEneBIO", lambda size: 20),
    "missing rule file": _remove("patterns.txt"),
    "missing word file": _remove("ni_end.txt"),
    "no rule list": _remove("rulefilelist.txt"),
    "empty templates": _write("Template.dic", b"\n\r\n"),
    "garbage templates": _write("Template.dic", b"W0\nthis is not/a template\n"),
    "garbage search file": _write("Search.txt", b"direction sideways\n"),
}

# Damages of a classifier directory (the committed fixture: Source.dat, SVMModel).
CLASSIFIER = {
    "no model": _remove("SVMModel"),
    "short source": _truncate("Source.dat", lambda size: 50),
    "garbage model": _write("SVMModel", b"no model here\n"),
    "truncated model": _truncate("SVMModel", lambda size: size * 2 // 3),
    "huge support vector count": _replace("SVMModel", b"total_sv 57", b"total_sv 999999999"),
}


def broken_copy(fixture, parent, how, damages):
    """A copy of `fixture` under `parent` with the damage `how` (a key of `damages`, or
    "missing directory" for a path that does not exist); its path as str."""
    target = os.path.join(str(parent), how.replace(" ", "_"))
    if how == "missing directory":
        return target
    shutil.copytree(fixture, target)
    damages[how](target)
    return target


def broken_tagger(fixture, parent, how):
    return broken_copy(fixture, parent, how, TAGGER)


def broken_classifier(fixture, parent, how):
    return broken_copy(fixture, parent, how, CLASSIFIER)
