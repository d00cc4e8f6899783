#!/usr/bin/python3
"""End to end through liborvek_pybridge.so as a Python host uses it (ctypes only): build a
document from a two-sentence GBK text, run entity recognition, and read the words and entity
tags back through the count and list exports.

Usage: e2e_test.py LIBRARY  (ORVEK_NER_RESOURCES names the tagger resources to use)
"""
import ctypes
import os
import sys
import tempfile

# Two sentences in one paragraph and a third in a paragraph of its own.
TEXT = ("李明/nh 到/v 上海/ns 参加/v 会议/n 。/wp 李明/nh 到/v 上海/ns 参加/v 会议/n\n"
        "李明/nh 到/v 上海/ns 参加/v 会议/n\n")
WORDS = ["李明", "到", "上海", "参加", "会议"]
TAGS = ["S-Nh", "O", "S-Ns", "O", "O"]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, flush=True)


def bind(lib):
    c_int, c_char_p = ctypes.c_int, ctypes.c_char_p
    strings = ctypes.POINTER(c_char_p)
    lib.CreateDOMFromString.argtypes, lib.CreateDOMFromString.restype = [c_char_p], c_int
    lib.NER.argtypes, lib.NER.restype = [], c_int
    lib.CountSentenceInDocument.argtypes, lib.CountSentenceInDocument.restype = [], c_int
    lib.CountWordInSentence.argtypes, lib.CountWordInSentence.restype = [c_int], c_int
    lib.CountWordInSentence_p.argtypes, lib.CountWordInSentence_p.restype = [c_int, c_int], c_int
    for name in ("GetWordsFromSentence", "GetNEsFromSentence"):
        getattr(lib, name).argtypes, getattr(lib, name).restype = [strings, c_int, c_int], c_int
    lib.GetNEsFromSentence_p.argtypes, lib.GetNEsFromSentence_p.restype = [strings, c_int, c_int, c_int], c_int
    lib.GetNE_s.argtypes, lib.GetNE_s.restype = [c_int, c_int], c_char_p
    lib.GetWSD.argtypes, lib.GetWSD.restype = [strings, strings, c_int], c_int


def with_stderr_captured(call):
    """Runs call() with file descriptor 2 sent to a file; returns (result, text written)."""
    sys.stderr.flush()
    saved = os.dup(2)
    with tempfile.TemporaryFile() as capture:
        os.dup2(capture.fileno(), 2)
        try:
            result = call()
        finally:
            os.dup2(saved, 2)
            os.close(saved)
        capture.seek(0)
        return result, capture.read().decode("ascii", "replace")


def main():
    lib = ctypes.CDLL(sys.argv[1])
    bind(lib)
    check(lib.CreateDOMFromString(TEXT.encode("gbk")) == 0, "CreateDOMFromString")
    check(lib.CountSentenceInDocument() == 3, "three sentences")
    check(lib.NER() == 0, "NER succeeds")

    for sentence, expected_words in ((0, WORDS + ["。"]), (1, WORDS), (2, WORDS)):
        count = lib.CountWordInSentence(sentence)
        check(count == len(expected_words), f"sentence {sentence}: {count} words")
        if count <= 0:
            continue
        words = (ctypes.c_char_p * count)()
        tags = (ctypes.c_char_p * count)()
        if lib.GetWordsFromSentence(words, count, sentence) == 0:
            got_words = [w.decode("gbk") for w in words]
            check(got_words == expected_words, f"sentence {sentence}: words {got_words}")
        else:
            check(False, f"sentence {sentence}: GetWordsFromSentence")
        if lib.GetNEsFromSentence(tags, count, sentence) == 0:
            got_tags = [t.decode("ascii") for t in tags]
            check(got_tags[:5] == TAGS, f"sentence {sentence}: tags {got_tags}")
        else:
            check(False, f"sentence {sentence}: GetNEsFromSentence")
        check(lib.GetNE_s(sentence, 2) == TAGS[2].encode(), f"sentence {sentence}: GetNE_s")

    # The paragraph form addresses the same sentence as the document-wide index 2.
    count = lib.CountWordInSentence_p(1, 0)
    tags = (ctypes.c_char_p * count)()
    if lib.GetNEsFromSentence_p(tags, count, 1, 0) == 0:
        check([t.decode() for t in tags] == TAGS, "paragraph form tags")
    else:
        check(False, "GetNEsFromSentence_p")

    # A wrong array size fails with -1, names the export and leaves the array alone.
    tags = (ctypes.c_char_p * 6)(*([b"untouched"] * 6))
    result, message = with_stderr_captured(lambda: lib.GetNEsFromSentence(tags, 6, 1))
    check(result == -1, "size mismatch gives -1")
    check(message == "vecNE.size() != arr_size in GetNEsFromSentence()\n", f"size message {message!r}")
    check(all(t == b"untouched" for t in tags), "array untouched on mismatch")

    # Word sense disambiguation is not available: the out-parameters keep their values.
    sense, explanation = ctypes.c_char_p(b"mine"), ctypes.c_char_p(b"mine")
    check(lib.GetWSD(ctypes.byref(sense), ctypes.byref(explanation), 0) == -1, "GetWSD fails")
    check(sense.value == b"mine" and explanation.value == b"mine", "GetWSD out-parameters untouched")

    print("end-to-end checks:", "all passed" if not failures else f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
