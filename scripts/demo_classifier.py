"""Classifies example headlines with the bundled classifier resources through the C exports.

The headlines are segmented with jieba in its search-engine mode, as the resources were trained,
and passed to the library as GBK words; answers are printed in UTF-8.
"""
import ctypes
import logging
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HEADLINES = [
    "国足客场两球击败对手 晋级世界杯预选赛下一阶段",
    "央行宣布下调存款准备金率0.5个百分点",
    "新款智能手机发布 搭载自主研发芯片",
    "二手房成交量连续三周上涨 房价企稳",
    "教育部：明年起高考取消部分加分项目",
    "网络游戏新版本今日公测 玩家突破百万",
    "影星新片票房破十亿 导演发文感谢观众",
]


def main():
    import jieba
    jieba.setLogLevel(logging.WARNING)
    lib = ctypes.CDLL(os.path.join(ROOT, "build", "lib", "libdoc_classifier.so"))
    lib.LoadSource.restype = ctypes.c_bool
    lib.LoadSource.argtypes = [ctypes.c_char_p]
    lib.CreateClassifier.restype = ctypes.c_void_p
    lib.releaseClassifier.argtypes = [ctypes.c_void_p]
    lib.ClassificationN.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.c_int,
                                    ctypes.c_char_p, ctypes.c_size_t]
    resources = os.path.join(ROOT, "resources", "classifier") + os.sep
    print("\nHeadline categories (resources/classifier, jieba words):")
    sys.stdout.flush()
    if not lib.LoadSource(resources.encode()):
        print("no classifier resources could be loaded from %s (./run train-classifier makes them)" % resources)
        return 0
    classifier = ctypes.c_void_p(lib.CreateClassifier())
    for headline in HEADLINES:
        words = []
        for token in jieba.lcut_for_search(headline):
            token = token.strip()
            if token:
                try:
                    words.append(token.encode("gbk"))
                except UnicodeEncodeError:
                    pass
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
