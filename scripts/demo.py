"""Tags example sentences with the bundled resources (resources/ner, trained on the People's
Daily corpus by ./run train-ner) through the C exports and prints them in UTF-8."""
import ctypes
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = [
    "李明/nh 到/v 上海/ns 参加/v 会议/n",
    "东方/nz 公司/n 举行/v 会议/n",
    "国家/n 主席/n 江/nh 泽民/nh 今天/nt 在/p 北京/ns 会见/v 了/u 美国/ns 总统/n 克林顿/nh 。/w",
    "中国/ns 科学院/n 物理/n 研究所/n 与/p 清华/nz 大学/n 签订/v 了/u 合作/vn 协议/n 。/w",
    "１９９８年/nt １月/nt ５日/nt 上午/nt ９时/nt ，/w 三/m 百/m 名/q 代表/n 抵达/v 上海/ns 浦东/ns 国际/n 机场/n 。/w",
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
