#!/usr/bin/python3
"""Converts the dictionary and model tables of the installed jieba package (Debian's
python3-jieba 0.42.1, MIT licence) into the segmenter's own table file, which the C++
segmenter (segmenter/segmenter_tables.h) reads with no Python at run time.

The tables are read as data: dict.txt as text, the probability tables of jieba's HMMs
(prob_*.py, char_state_tab.py) with ast.literal_eval, so none of jieba's code runs.

Usage: make_tables.py OUT_FILE [JIEBA_DIR]

The file: "ORVSEGT1", then sections, each a little-endian u32 id, u32 0, u64 byte length
and the data padded to 8 bytes (see segmenter_tables.cpp for each section's layout).
"""
import ast
import os
import struct
import sys

SECTION_TAGS, SECTION_NODES, SECTION_TOTAL = 1, 2, 3
SECTION_POS_STATES, SECTION_POS_START, SECTION_POS_TRANS, SECTION_POS_EMIT, SECTION_POS_CHAR_STATES = 4, 5, 6, 7, 8
SECTION_WORD_START, SECTION_WORD_TRANS, SECTION_WORD_EMIT, SECTION_GBK, SECTION_CHAR_CLASSES = 9, 10, 11, 12, 13
# Character classes: Python's str.isspace and str.isdigit, which the package's steps use.
CLASS_SPACE, CLASS_DIGIT = 1, 2
NO_NODE_TAG = 0xFF  # a node's tag byte when it is no word with a tag
WORD_STATES = "BEMS"  # the word HMM's states, in the order of their names


def jieba_dir():
    import importlib.util
    found = importlib.util.find_spec("jieba")
    if found is None or not found.origin:
        sys.exit("make_tables.py: jieba is not installed (Debian: python3-jieba)")
    return os.path.dirname(found.origin)


def read_table(path):
    """The dict literal P of one of jieba's table modules."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    at = text.index("P=")
    return ast.literal_eval(text[at + 2:])


def read_dictionary(path):
    """(frequencies with every prefix of a word at 0 unless it is a word, total, word tags)
    as jieba builds them from its dictionary file."""
    freq, total, tags = {}, 0, {}
    with open(path, "rb") as f:
        for line in f:
            line = line.strip().decode("utf-8")
            if not line:
                continue
            fields = line.split(" ")
            word, count = fields[0], int(fields[1])
            freq[word] = count
            total += count
            for k in range(1, len(word)):
                freq.setdefault(word[:k], 0)
            if len(fields) == 3:
                tags[word] = fields[2]
    return freq, total, tags


class Tags:
    def __init__(self):
        self.names, self.ids = [], {}

    def id(self, name):
        if name not in self.ids:
            self.ids[name] = len(self.names)
            self.names.append(name)
        return self.ids[name]


def build_trie(freq, tags, tag_ids):
    """Nodes (code point, frequency, first child, child count << 8 | tag id) of the trie of every
    entry of `freq`, breadth first, so that the children of a node are contiguous and in
    code point order; node 0 is the root."""
    children = {"": set()}
    for word in freq:
        for k in range(1, len(word) + 1):
            children.setdefault(word[:k], set())
            children[word[:k - 1]].add(word[k - 1])
    nodes = [[0, 0, 0, NO_NODE_TAG]]
    order = [""]
    k = 0
    while k < len(order):
        prefix = order[k]
        kids = sorted(children[prefix], key=ord)
        nodes[k][2] = len(order)
        nodes[k][3] = len(kids) << 8 | (nodes[k][3] & 0xFF)
        for ch in kids:
            word = prefix + ch
            tag = tags.get(word)
            nodes.append([ord(ch), freq.get(word, 0), 0, NO_NODE_TAG if tag is None else tag_ids.id(tag)])
            order.append(word)
        k += 1
    return nodes


def section(out, ident, data):
    out.write(struct.pack("<IIQ", ident, 0, len(data)))
    out.write(data)
    out.write(b"\0" * (-len(data) % 8))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: make_tables.py OUT_FILE [JIEBA_DIR]")
    out_path = sys.argv[1]
    base = sys.argv[2] if len(sys.argv) == 3 else jieba_dir()
    freq, total, word_tags = read_dictionary(os.path.join(base, "dict.txt"))
    tag_ids = Tags()
    for name in ("x", "m", "eng", "q"):  # the tags the cuts give without the dictionary
        tag_ids.id(name)
    nodes = build_trie(freq, word_tags, tag_ids)

    pos_start = read_table(os.path.join(base, "posseg", "prob_start.py"))
    pos_trans = read_table(os.path.join(base, "posseg", "prob_trans.py"))
    pos_emit = read_table(os.path.join(base, "posseg", "prob_emit.py"))
    char_states = read_table(os.path.join(base, "posseg", "char_state_tab.py"))
    states = sorted(pos_trans)  # ids in the order in which jieba compares states
    state_ids = {s: k for k, s in enumerate(states)}
    word_start = read_table(os.path.join(base, "finalseg", "prob_start.py"))
    word_trans = read_table(os.path.join(base, "finalseg", "prob_trans.py"))
    word_emit = read_table(os.path.join(base, "finalseg", "prob_emit.py"))

    tmp = out_path + ".tmp"
    with open(tmp, "wb") as out:
        out.write(b"ORVSEGT1")
        for state in states:
            tag_ids.id(state[1])
        section(out, SECTION_TAGS, "\n".join(tag_ids.names).encode("ascii"))
        section(out, SECTION_NODES, b"".join(struct.pack("<IIII", *node) for node in nodes))
        section(out, SECTION_TOTAL, struct.pack("<Q", total))
        section(out, SECTION_POS_STATES,
                b"".join(struct.pack("<II", ord(s[0]), tag_ids.id(s[1])) for s in states))
        section(out, SECTION_POS_START, b"".join(struct.pack("<d", pos_start[s]) for s in states))
        section(out, SECTION_POS_TRANS, b"".join(
            struct.pack("<IId", state_ids[a], state_ids[b], p)
            for a in states for b, p in sorted(pos_trans[a].items(), key=lambda item: state_ids[item[0]])))
        section(out, SECTION_POS_EMIT, b"".join(
            struct.pack("<IId", ord(ch), state_ids[s], p)
            for ch, s, p in sorted(((ch, s, p) for s in states for ch, p in pos_emit[s].items()),
                                   key=lambda e: (ord(e[0]), state_ids[e[1]]))))
        section(out, SECTION_POS_CHAR_STATES, b"".join(
            struct.pack("<II", ord(ch), state_ids[s])
            for ch in sorted(char_states, key=ord) for s in char_states[ch]))
        section(out, SECTION_WORD_START, b"".join(struct.pack("<d", word_start[s]) for s in WORD_STATES))
        section(out, SECTION_WORD_TRANS, b"".join(
            struct.pack("<IId", WORD_STATES.index(a), WORD_STATES.index(b), p)
            for a in WORD_STATES for b, p in sorted(word_trans[a].items())))
        section(out, SECTION_WORD_EMIT, b"".join(
            struct.pack("<IId", ord(ch), WORD_STATES.index(s), p)
            for ch, s, p in sorted(((ch, s, p) for s in WORD_STATES for ch, p in word_emit[s].items()),
                                   key=lambda e: (ord(e[0]), e[1]))))
        # The GBK code of every code point of the basic plane (0xFFFF: none), as Python's
        # codec has it; the euro sign's single byte of code page 936 counts as none.
        codes = []
        for cp in range(0x10000):
            try:
                code = chr(cp).encode("gbk") if not 0xD800 <= cp < 0xE000 else b""
            except UnicodeEncodeError:
                code = b""
            if len(code) == 1 and cp < 0x80:
                codes.append(cp)
            elif len(code) == 2:
                codes.append(code[0] << 8 | code[1])
            else:
                codes.append(0xFFFF)
        section(out, SECTION_GBK, struct.pack("<%dH" % len(codes), *codes))
        classes = bytes((CLASS_SPACE if chr(cp).isspace() else 0) | (CLASS_DIGIT if chr(cp).isdigit() else 0)
                        for cp in range(0x10000))
        section(out, SECTION_CHAR_CLASSES, classes)
    os.replace(tmp, out_path)


if __name__ == "__main__":
    main()
