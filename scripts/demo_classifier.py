"""Classifies example headlines with the bundled classifier resources through the C exports.

The headlines are segmented with jieba and turned into the terms of the resources' term
scheme (TermScheme.txt: the words and their character n-grams) by orvek_nlp.terms, as the
model was trained, and passed to the library as GBK strings; answers are printed in UTF-8.
"""
import ctypes
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "python"))
from orvek_nlp import terms  # noqa: E402
# Example headlines with the category a reader gives them (the README's test checks the
# bundled resources against these).
HEADLINES = [
    ("国足客场两球击败对手 晋级世界杯预选赛下一阶段", "体育"),
    ("央行宣布下调存款准备金率0.5个百分点", "财经"),
    ("新款智能手机发布 搭载自主研发芯片", "科技"),
    ("二手房成交量连续三周上涨 房价企稳", "房产"),
    ("教育部：明年起高考取消部分加分项目", "教育"),
    ("网络游戏新版本今日公测 玩家突破百万", "游戏"),
    ("影星新片票房破十亿 导演发文感谢观众", "娱乐"),
]


def main():
    lib = ctypes.CDLL(os.path.join(ROOT, "build", "lib", "libdoc_classifier.so"))
    lib.LoadSource.restype = ctypes.c_bool
    lib.LoadSource.argtypes = [ctypes.c_char_p]
    lib.CreateClassifier.restype = ctypes.c_void_p
    lib.releaseClassifier.argtypes = [ctypes.c_void_p]
    lib.ClassificationN.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.c_int,
                                    ctypes.c_char_p, ctypes.c_size_t]
    resources = os.path.join(ROOT, "resources", "classifier") + os.sep
    scheme = terms.load_scheme(resources)
    print("\nHeadline categories (resources/classifier, jieba words, terms: %s):" % scheme.text())
    sys.stdout.flush()
    if not lib.LoadSource(resources.encode()):
        print("no classifier resources could be loaded from %s (./run train-classifier makes them)" % resources)
        return 0
    classifier = ctypes.c_void_p(lib.CreateClassifier())
    for headline, _ in HEADLINES:
        words = [term.encode("gbk") for term in terms.build_terms(terms.segment(headline, scheme), scheme)]
        array = (ctypes.c_char_p * len(words))(*words)
        out = ctypes.create_string_buffer(64)
        lib.ClassificationN(classifier, array, len(words), out, len(out))
        print(headline)
        print("  -> " + (out.value.decode("gbk") or "(no answer)"))
    lib.releaseClassifier(classifier)
    lib.releasesource()
    return 0


if __name__ == "__main__":
    sys.exit(main())
