"""The check our tools make of a tagger resource directory before the library loads it: the
library would run with the rules off when rulefilelist.txt is missing, and mark nothing with
an empty or garbage Template.dic, so such a directory is refused, naming the file."""
import os
import re

# Template item codes the library's feature code gives a value to (any other code always
# fails, so a Template.dic made of them tags every word O); the lines it reads.
_ITEM_CODES = "WPSENTHhiszFLBRCYK"
_TEMPLATE_ITEM = re.compile(r"[%s](?:[+-]?[0-9]+)?\Z" % _ITEM_CODES)
_TEMPLATE_LINES = 23


def _template_problem(path):
    """Why Template.dic would give a tagger that marks nothing, or None."""
    try:
        with open(path, "rb") as handle:
            lines = handle.read().split(b"\n")[:_TEMPLATE_LINES]
    except OSError as error:
        return "%s cannot be read: %s" % (path, error.strerror)
    templates = 0
    for number, line in enumerate(lines, 1):
        line = line.rstrip(b"\r").decode("latin-1")
        if not line:
            continue
        for item in line.split("/"):
            if not _TEMPLATE_ITEM.match(item):
                return "%s line %d: %r is not a template item (an item code such as W, P or L and an " \
                       "optional offset, as in W-1/P0)" % (path, number, item[:40])
        templates += 1
    return None if templates else "%s holds no template" % path


def _rule_list_problem(directory):
    """The first rule file named in rulefilelist.txt that cannot be read, or None. Names carry
    their own leading '/' and are appended to the directory as written."""
    list_path = os.path.join(directory, "rulefilelist.txt")
    with open(list_path, "rb") as handle:
        fields = handle.read().split()
    for name in fields[0::2]:
        path = os.fsencode(directory) + name
        if not os.path.isfile(path) or not os.access(path, os.R_OK):
            return "rule file %s (named in rulefilelist.txt) cannot be read" % os.fsdecode(path)
    return None


def tagger_resource_problem(directory):
    """(missing files as text, or "", the first problem found, or None)."""
    missing = [name for name in ("Template.dic", "MEneBIO", "rulefilelist.txt")
               if not os.path.isfile(os.path.join(directory, name))]
    if missing:
        return ", ".join(missing), None
    return "", _template_problem(os.path.join(directory, "Template.dic")) or _rule_list_problem(directory)
