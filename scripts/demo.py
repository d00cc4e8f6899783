"""Tags the README's example sentences with the bundled resources through the C exports."""
import ctypes
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = [
    "李明/nh 到/v 上海/ns 参加/v 会议/n",
    "东方/nz 公司/n 举行/v 会议/n",
]


def main():
    lib = ctypes.CDLL(os.path.join(ROOT, "build", "lib", "libne_tagger.so"))
    lib.CreateNErecoger.restype = ctypes.c_void_p
    lib.NERtestingN.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int]
    resources = os.path.join(ROOT, "resources", "ner")
    if lib.loadResource(resources.encode()) != 1:
        print("no tagger resources could be loaded from %s" % resources, file=sys.stderr)
    recogniser = ctypes.c_void_p(lib.CreateNErecoger())
    for sentence in EXAMPLES:
        text = sentence.encode("gbk")
        size = lib.NERtestingN(recogniser, text, None, 0, 1) + 1
        out = ctypes.create_string_buffer(size)
        lib.NERtestingN(recogniser, text, out, size, 1)
        print(sentence)
        print("  -> " + (out.value.decode("gbk") or "(no output)"))
    lib.ReleaseNErecoger(recogniser)


if __name__ == "__main__":
    main()
