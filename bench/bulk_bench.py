#!/usr/bin/python3
"""Bulk runs (orvek_nlp.bulk) on a LocalCluster of 1 and 2 worker processes over the
development days, for bench.py: cluster start, resource load per worker, words per second
for segmented input (comparable with ner-tag) and for raw text (segmentation included),
and the per-task overhead (many one-line partitions). Prints "key value" lines.

Usage: bulk_bench.py DEV_GBK RESOURCES WORK_DIR [--raw]
  DEV_GBK: the development sentences as ner_bench prepare writes them (GBK word/pos).
"""
import logging
import os
import resource
import shutil
import sys
import time


def worker_cpu():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def inputs(dev, work):
    """The development days as UTF-8 word/pos lines and as raw text (words joined)."""
    segmented = os.path.join(work, "bulk-dev-segmented.txt")
    raw = os.path.join(work, "bulk-dev-raw.txt")
    if not (os.path.exists(raw) and os.path.getmtime(raw) >= os.path.getmtime(dev)):
        with open(dev, "rb") as f:
            lines = f.read().decode("gbk").splitlines()
        with open(segmented + ".tmp", "w", encoding="utf-8") as out:
            out.write("".join(line + "\n" for line in lines))
        with open(raw + ".tmp", "w", encoding="utf-8") as out:
            out.write("".join("".join(token.rpartition("/")[0] for token in line.split()) + "\n" for line in lines))
        os.replace(segmented + ".tmp", segmented)
        os.replace(raw + ".tmp", raw)
    return segmented, raw


def timed_run(client, settings, files, out, partition_size):
    from orvek_nlp import bulk
    shutil.rmtree(out, ignore_errors=True)
    before = sum(client.run(worker_cpu).values())
    start = time.monotonic()
    result = bulk.run(settings, files, out, client=client, partition_size=partition_size)
    wall = time.monotonic() - start
    cpu = sum(client.run(worker_cpu).values()) - before
    shutil.rmtree(out, ignore_errors=True)
    return result, wall, cpu


def main():
    import distributed
    from orvek_nlp import bulk
    from orvek_nlp.lines import Settings

    dev, resources, work = sys.argv[1:4]
    with_raw = "--raw" in sys.argv[4:]
    segmented, raw = inputs(dev, work)
    words = sum(len(line.split()) for line in open(segmented, encoding="utf-8"))
    print("words %d" % words)
    tiny = os.path.join(work, "bulk-tiny")
    os.makedirs(tiny, exist_ok=True)
    tiny_files = []
    for k in range(200):
        path = os.path.join(tiny, "%03d.txt" % k)
        with open(path, "w") as f:
            f.write("李明/nh\n")
        tiny_files.append(path)
    jobs = [("segmented", Settings("tag", input="segmented", format="tagged", resources=resources), segmented)]
    if with_raw:
        jobs.append(("raw", Settings("tag", format="json"), raw))
    for workers in (1, 2):
        start = time.monotonic()
        cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                           dashboard_address="127.0.0.1:0", silence_logs=logging.ERROR)
        client = distributed.Client(cluster)
        print("w%d_start_s %.3f" % (workers, time.monotonic() - start))
        for name, settings, path in jobs:
            start = time.monotonic()
            client.run(bulk.preload, settings)
            print("w%d_%s_load_s %.3f" % (workers, name, time.monotonic() - start))
            # About four partitions per worker, as a large job keeps every worker busy.
            size = max(1, os.path.getsize(path) // (4 * workers) + 1)
            result, wall, cpu = timed_run(client, settings, [path], os.path.join(work, "bulk-out"), size)
            assert result.lines_in == result.lines_out
            print("w%d_%s_s %.3f" % (workers, name, wall))
            print("w%d_%s_cpu_s %.3f" % (workers, name, cpu))
            print("w%d_%s_tasks %d" % (workers, name, result.partitions))
        if workers == 1:
            result, wall, cpu = timed_run(client, jobs[0][1], tiny_files, os.path.join(work, "bulk-out"), 1 << 20)
            print("task_overhead_s %.5f" % (wall / result.partitions))
            print("task_overhead_cpu_s %.5f" % (cpu / result.partitions))
        client.close()
        cluster.close()


if __name__ == "__main__":
    main()
