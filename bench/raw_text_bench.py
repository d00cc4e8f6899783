#!/usr/bin/python3
"""Whole-process helpers of bench.py's raw-text rows, each over a file of raw UTF-8 lines.
Prints "key value" lines.

Usage:
  raw_text_bench.py jieba RAW            jieba.posseg.lcut over every line (HMM on, as the
                                         previous Python path called it): load_s, cut_s
  raw_text_bench.py previous RAW N       the previous Python path (jieba and the package's
                                         code of that time, on PYTHONPATH) converting every
                                         line as `orvek-nlp tag` did, in N processes of a
                                         pool (chunks of lines, output in input order, to
                                         nowhere): rss_sum_kib, the peaks of every process
"""
import multiprocessing
import os
import resource
import sys
import time

CHUNK = 64  # lines per pool task

_converter = None


def _start_worker():
    global _converter
    from orvek_nlp import lines
    _converter = lines.LineConverter(lines.Settings(task="tag"))


def _convert(chunk):
    out = [_converter.convert(line)[0] for line in chunk]
    return os.getpid(), resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, len(b"\n".join(out))


def read_lines(path):
    with open(path, "rb") as f:
        return f.read().splitlines()


def jieba_alone(path):
    start = time.monotonic()
    import jieba
    import jieba.posseg
    jieba.setLogLevel(60)
    jieba.initialize()
    jieba.posseg.lcut("李明到上海参加会议。")
    loaded = time.monotonic()
    tokens = 0
    for line in read_lines(path):
        tokens += len(jieba.posseg.lcut(line.decode("utf-8")))
    print("load_s %.6f" % (loaded - start))
    print("cut_s %.6f" % (time.monotonic() - loaded))
    print("tokens %d" % tokens)


def previous(path, processes):
    data = read_lines(path)
    chunks = [data[k:k + CHUNK] for k in range(0, len(data), CHUNK)]
    peaks = {}
    written = 0
    with multiprocessing.get_context("fork").Pool(processes, _start_worker) as pool:
        for pid, peak, size in pool.imap(_convert, chunks):
            peaks[pid] = max(peaks.get(pid, 0), peak)
            written += size
        pool.close()
        pool.join()
    print("processes %d" % len(peaks))
    print("bytes_out %d" % written)
    print("rss_sum_kib %d" % (sum(peaks.values()) + resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "jieba":
        jieba_alone(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "previous":
        previous(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
