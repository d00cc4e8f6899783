#!/usr/bin/python3
"""The benchmark table of `./run bench`: tagging speed and memory, the parse-and-format
floor, model load times and classification latency, side by side in one table.

Every measurement runs in its own process; peak memory is that process's maximum resident
set (wait4). Times are the best of several runs. Each timed row shows wall-clock and CPU
figures: on a machine shared with other jobs the wall clock also counts time spent waiting
for a core, so the CPU figure is the one to compare between rows of one process.
"""
import argparse
import json
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run_measured(cmd, stdin_path=None, stdout_devnull=False, env=None):
    """Runs cmd under fork/exec and wait4: (stdout text, wall s, cpu s, peak RSS KiB); env
    replaces the environment when given."""
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    out_file = tempfile.TemporaryFile()
    err_file = tempfile.TemporaryFile()
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        try:
            os.dup2(stdin.fileno() if stdin_path else os.open(os.devnull, os.O_RDONLY), 0)
            if stdout_devnull:
                os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
            else:
                os.dup2(out_file.fileno(), 1)
            os.dup2(err_file.fileno(), 2)
            os.execve(cmd[0], cmd, os.environ if env is None else env)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    wall = time.monotonic() - start
    if stdin_path:
        stdin.close()
    out_file.seek(0)
    err_file.seek(0)
    out = out_file.read().decode("utf-8", "replace")
    err = err_file.read().decode("utf-8", "replace")
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("bench: %s failed:\n%s" % (" ".join(cmd), err))
    return out, wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def keyvalues(text):
    values = {}
    for line in text.splitlines():
        parts = line.split()
        if len(parts) == 2:
            try:
                values[parts[0]] = float(parts[1])
            except ValueError:
                values[parts[0]] = parts[1]
    return values


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    load = os.getloadavg()[0]
    return "%s, nproc %d, %s, load average %.1f" % (model, os.cpu_count(), platform.machine(), load)


class Table:
    def __init__(self):
        self.rows = []

    def add(self, what, wall, cpu, rss, note=""):
        self.rows.append((what, wall, cpu, "%.0f MB" % (rss / 1024) if rss else "", note))

    def section(self, title):
        self.rows.append((title, None, None, None, None))

    def print(self):
        head = ("measurement", "wall", "CPU", "peak RSS", "note")
        widths = [len(h) for h in head]
        for r in self.rows:
            if r[1] is None and r[2] is None and r[3] is None:
                continue
            for k, v in enumerate(r):
                widths[k] = max(widths[k], len(v or ""))
        line = "| " + " | ".join("%-*s" % (w, h) for w, h in zip(widths, head)) + " |"
        print(line)
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for r in self.rows:
            if r[1] is None and r[2] is None and r[3] is None:
                print("| **%s**%s |" % (r[0], " " * max(0, widths[0] - len(r[0]) - 4)) + "|".join(
                    " " * (w + 2) for w in widths[1:]) + "|")
                continue
            print("| " + " | ".join("%-*s" % (w, v or "") for w, v in zip(widths, r)) + " |")


def words_per_s(words, seconds):
    return "%s words/s" % format(int(round(words / seconds)), ",") if seconds > 0 else "-"


def ms(seconds):
    return "%.1f ms" % (seconds * 1000)


def development_headlines(data, corpus_dir, scheme):
    """The development split of the classifier's training script (MD5 bucket 0 of 10),
    segmented as it segments for the term scheme of the resources (jieba), as its DOCS
    file. Cached in `data` until the corpus changes."""
    train = os.path.join(corpus_dir, "train.txt")
    docs_path = os.path.join(data, "clf-dev-%s.docs" % ("search" if not scheme.with_chars else "default"))
    if os.path.exists(docs_path) and os.path.getmtime(docs_path) >= os.path.getmtime(train):
        return docs_path
    sys.path.insert(0, os.path.join(ROOT, "training"))
    from classifier import corpus
    print("segmenting the development headlines (once)", file=sys.stderr, flush=True)
    dev = [(text, label) for text, label in corpus.read_corpus(train) if corpus.is_dev(text)]
    words = corpus.segment([text for text, _ in dev], scheme)
    corpus.write_docs(docs_path + ".tmp", [(w, label) for w, (_, label) in zip(words, dev)])
    os.replace(docs_path + ".tmp", docs_path)
    return docs_path


def classification_rows(table, args, data, clf_dev, clf_vectors, bundled):
    """Classification against a bare in-memory prediction and against svm-predict, all on
    the vectors the library's own weighting gives the development headlines."""
    sys.path.insert(0, os.path.join(ROOT, "python"))
    from orvek_nlp import terms
    scheme = terms.load_scheme(bundled)
    docs = development_headlines(data, args.thucnews, scheme)
    # A copy of the resources: the calls write their hand-off files next to them. The
    # programs build the terms of the scheme from the words of `docs`.
    resources = os.path.join(data, "clf-resources")
    shutil.rmtree(resources, ignore_errors=True)
    os.makedirs(resources)
    for name in ("Source.dat", "SVMModel", terms.SCHEME_FILE):
        if name != terms.SCHEME_FILE or os.path.exists(os.path.join(bundled, name)):
            shutil.copyfile(os.path.join(bundled, name), os.path.join(resources, name))
    vectors = os.path.join(data, "clf-dev.svm")
    run_measured([clf_vectors, "vectors", resources + os.sep, docs, vectors])
    # svm-predict gets the headlines that reach the prediction step (a known word).
    predicted = os.path.join(data, "clf-dev-predicted.svm")
    with open(vectors) as f, open(predicted, "w") as out:
        lines = [line for line in f if ":" in line]
        out.writelines(lines)
    one = os.path.join(data, "clf-dev-one.svm")
    with open(one, "w") as out:
        out.write(lines[0])

    # One pass over four thousand headlines is already a mean of thousands of calls.
    out, _, _, rss = run_measured([clf_dev, resources + os.sep, docs, vectors, str(args.clf_repeat)])
    r = keyvalues(out)
    table.section("Classification, development headlines, bundled resources/classifier (%d headlines, "
                  "%d with a known word; %d support vectors), mean per headline"
                  % (r["headlines"], r["predicted"], r["support_vectors"]))
    n = r["predicted"]
    bare = (r["bare_s"], r["bare_cpu_s"])
    us = lambda seconds: "%.1f us" % (seconds * 1e6)
    table.add("bare svm_predict_probability, model in memory", us(bare[0]), us(bare[1]), "",
              "one pass" if args.clf_repeat == 1 else "best of %d passes" % args.clf_repeat)
    table.add("Classification (exported call, linear fast path)", us(r["classification_s"]),
              us(r["classification_cpu_s"]), rss,
              "%.1f x faster than bare (CPU), %.1f x (wall)" % (bare[1] / r["classification_cpu_s"],
                                                                  bare[0] / r["classification_s"]))
    if "fast_s" in r:
        table.add("linear fast path alone, model in memory", us(r["fast_s"]), us(r["fast_cpu_s"]), "",
                  "%.0f x faster than bare (CPU); %d label mismatches, largest probability difference %s"
                  % (bare[1] / r["fast_cpu_s"], r["label_mismatches"], r["largest_probability_difference"]))
    svm_predict = shutil.which("svm-predict")
    if not svm_predict:
        table.add("svm-predict -b 1", "-", "-", "", "not installed (libsvm-tools)")
        return
    model = os.path.join(resources, "SVMModel")
    result = os.path.join(data, "clf-dev-predicted.out")
    best = None
    for _ in range(args.clf_repeat):
        _, w, c, rss = run_measured([svm_predict, "-b", "1", predicted, model, result], stdout_devnull=True)
        best = (w, c, rss) if best is None or w < best[0] else best
    table.add("svm-predict -b 1, one process for all", us(best[0] / n), us(best[1] / n), best[2],
              "%.2f x bare (CPU); model load shared by %d" % (best[1] / n / bare[1], n))
    best = None
    for _ in range(args.repeat):
        _, w, c, rss = run_measured([svm_predict, "-b", "1", one, model, result], stdout_devnull=True)
        best = (w, c, rss) if best is None or w < best[0] else best
    table.add("svm-predict -b 1, one process per headline", us(best[0]), us(best[1]), best[2],
              "%.0f x bare (CPU); model load each time" % (best[1] / bare[1]))


def bulk_rows(table, args, data, dev, resources, words):
    """orvek_nlp.bulk on a LocalCluster of 1 and 2 worker processes (bench/bulk_bench.py),
    beside ner-tag: segmented input in the tagged format, then raw text (segmentation and
    JSON included); CPU is the workers' own."""
    try:
        import distributed  # noqa: F401
    except ImportError:
        table.add("bulk runs on Dask", "-", "-", "", "python3-distributed not installed")
        return
    env = dict(os.environ, PYTHONPATH=os.path.join(ROOT, "python"),
               ORVEK_NLP_LIB_DIR=os.path.join(args.build, "lib"))
    script = [sys.executable, os.path.join(ROOT, "bench", "bulk_bench.py"), dev, resources, data]
    done = subprocess.run(script + ([] if args.no_bulk_raw else ["--raw"]), capture_output=True, env=env)
    if done.returncode != 0:
        sys.exit("bench: bulk_bench.py failed:\n%s" % done.stderr.decode("utf-8", "replace"))
    r = keyvalues(done.stdout.decode())
    for workers in (1, 2):
        for name, what in (("segmented", "tagged format"), ("raw", "raw text, JSON")):
            key = "w%d_%s" % (workers, name)
            if key + "_s" not in r:
                continue
            table.add("orvek-nlp bulk, %d worker%s, %s" % (workers, "s" if workers > 1 else "", what),
                      words_per_s(words, r[key + "_s"]), words_per_s(words, r[key + "_cpu_s"]), "",
                      "%d tasks; cluster start %s, resource load %s (not counted)"
                      % (r[key + "_tasks"], ms(r["w%d_start_s" % workers]), ms(r[key + "_load_s"])))
    table.add("bulk per-task overhead (200 one-line partitions, 1 worker)", ms(r["task_overhead_s"]),
              ms(r["task_overhead_cpu_s"]), "", "per partition: scheduling, read, temporary file, rename")


def raw_text_input(corpus, data, count):
    """The first `count` sentences of the 1998 corpus as raw UTF-8 text (the words joined,
    without their tags, the sentence ids and the brackets of compound names), cached."""
    path = os.path.join(data, "raw-text-%d.txt" % count)
    if os.path.exists(path) and os.path.getmtime(path) >= os.path.getmtime(corpus):
        return path
    lines = []
    with open(corpus, "rb") as f:
        for line in f:
            words = [token.lstrip("[").rpartition("/")[0] for token in line.decode("gbk").split()[1:]]
            if words:
                lines.append("".join(words) + "\n")
            if len(lines) == count:
                break
    with open(path + ".tmp", "w", encoding="utf-8") as out:
        out.writelines(lines)
    os.replace(path + ".tmp", path)
    return path


def raw_text_rows(table, args, data):
    """Raw text in, entities out: `orvek-nlp tag` as whole processes on the native path
    (1 and N threads) and on the previous Python path (jieba and the package of the commit
    before the native segmenter; 1 and N processes), jieba's cut alone, and ner-tag alone on
    the native segmenter's tokens of the same text; characters per second of the text."""
    if not os.path.exists(args.corpus):
        table.section("Raw text")
        table.add("raw-text rows", "-", "-", "", "skipped: no corpus at %s" % args.corpus)
        return
    raw = raw_text_input(args.corpus, data, args.raw_lines)
    with open(raw, encoding="utf-8") as f:
        text = f.read()
    chars = len(text) - text.count("\n")
    n = min(os.cpu_count() or 1, 8)
    table.section("Raw text, 1998 corpus: first %d sentences, %s characters; orvek-nlp tag (JSON), whole process"
                  % (text.count("\n"), format(chars, ",")))
    cps = lambda seconds: "%s chars/s" % format(int(round(chars / seconds)), ",") if seconds > 0 else "-"
    python_dir = os.path.join(ROOT, "python")
    lib_dir = os.path.join(args.build, "lib")
    env = dict(os.environ, PYTHONPATH=python_dir, ORVEK_NLP_LIB_DIR=lib_dir,
               ORVEK_NLP_RESOURCES=os.path.join(ROOT, "resources"), PYTHONDONTWRITEBYTECODE="1")

    def best(cmd, stdin_path=None, environ=env):
        found = None
        for _ in range(args.repeat):
            out, w, c, r = run_measured(cmd, stdin_path=stdin_path, env=environ)
            found = (out, w, c, r) if found is None or w < found[1] else found
        return found

    rates = {}
    for threads in sorted({1, n}):
        _, w, c, r = best([sys.executable, "-m", "orvek_nlp", "tag", "--threads", str(threads)], raw)
        rates[threads] = w
        table.add("native path, orvek-nlp tag --threads %d" % threads, cps(w), cps(c), r,
                  "best of %d" % args.repeat if threads == 1 else "%.1f x 1 thread (wall)" % (rates[1] / w))

    # The previous Python path: the package as it was before the native segmenter came.
    added = subprocess.run(["git", "-C", ROOT, "log", "--diff-filter=A", "--format=%H", "--", "client/orvek_text.h"],
                           capture_output=True, text=True).stdout.split()
    previous_dir = os.path.join(data, "previous-python")
    if not added:
        table.add("previous Python path (jieba)", "-", "-", "", "not found in git history")
    else:
        commit = added[-1] + "^"
        if not os.path.exists(os.path.join(previous_dir, "orvek_nlp", "lines.py")):
            shutil.rmtree(previous_dir, ignore_errors=True)
            os.makedirs(previous_dir)
            archive = subprocess.run(["git", "-C", ROOT, "archive", commit, "python/orvek_nlp"], capture_output=True,
                                     check=True).stdout
            subprocess.run(["tar", "-x", "--strip-components=1", "-C", previous_dir], input=archive, check=True)
        old_env = dict(env, PYTHONPATH=previous_dir)
        _, w, c, r = best([sys.executable, "-m", "orvek_nlp", "tag"], raw, old_env)
        table.add("previous Python path (jieba), orvek-nlp tag", cps(w), cps(c), r,
                  "native --threads 1 is %.1f x faster (wall)" % (w / rates[1]))
        helper = os.path.join(ROOT, "bench", "raw_text_bench.py")
        out, w, c, r = best([sys.executable, helper, "previous", raw, str(n)], None, old_env)
        table.add("previous Python path (jieba), %d processes" % n, cps(w), cps(c),
                  keyvalues(out)["rss_sum_kib"],
                  "a pool of %d as in bulk runs; peak RSS summed over them; native --threads %d is %.1f x faster "
                  "(wall)" % (n, n, w / rates[n]))

    out, w, c, r = best([sys.executable, os.path.join(ROOT, "bench", "raw_text_bench.py"), "jieba", raw])
    j = keyvalues(out)
    table.add("jieba.posseg.lcut alone, whole process", cps(w), cps(c), r,
              "cut alone %s, dictionary load %s" % (cps(j["cut_s"]), ms(j["load_s"])))

    ner_tag = args.ner_tag or os.path.join(args.build, "bin", "ner-tag")
    raw_resources = os.path.join(ROOT, "resources", "ner-raw")
    if not (os.path.exists(ner_tag) and os.path.exists(os.path.join(raw_resources, "MEneBIO"))):
        table.add("ner-tag alone on the segmenter's tokens", "-", "-", "", "no ner-tag or no resources/ner-raw")
        return
    tokens = raw + ".tokens.gbk"
    if not os.path.exists(tokens) or os.path.getmtime(tokens) < os.path.getmtime(raw):
        sys.path.insert(0, python_dir)
        os.environ.setdefault("ORVEK_NLP_LIB_DIR", lib_dir)
        from orvek_nlp import segment
        with open(tokens + ".tmp", "wb") as out:
            for line in text.splitlines():
                out.write("".join(sentence + "\n" for sentence in segment(line)).encode("gbk"))
        os.replace(tokens + ".tmp", tokens)
    # ner-tag refuses resources made for raw text: the same files, with a Search.txt
    # without its "input raw-text" line.
    as_segmented = os.path.join(data, "ner-raw-as-segmented")
    shutil.rmtree(as_segmented, ignore_errors=True)
    os.makedirs(as_segmented)
    for name in os.listdir(raw_resources):
        if name != "Search.txt":
            os.symlink(os.path.join(raw_resources, name), os.path.join(as_segmented, name))
    with open(os.path.join(raw_resources, "Search.txt"), "rb") as f, \
            open(os.path.join(as_segmented, "Search.txt"), "wb") as out:
        out.writelines(line for line in f if line.split()[:1] != [b"input"])
    for threads in sorted({1, n}):
        _, w, c, r = best([ner_tag, "--encoding", "gbk", "--resources", as_segmented, "--threads", str(threads)],
                          tokens)
        table.add("ner-tag --threads %d alone, the same tokens (GBK word/pos)" % threads, cps(w), cps(c), r,
                  "resources/ner-raw's model and rules; whole process")


def server_rows(table, args, data):
    """orvek-server under wrk (bench/server_bench.py): POST /v1/entities, one corpus
    sentence per request, at 1, 8 and 64 concurrent clients, beside the same sentences
    converted to the same JSON in-process by the client layer."""
    table.section("orvek-server, POST /v1/entities, one corpus sentence per request (wrk on the same machine); "
                  "CPU: the server's per request")
    server = os.path.join(args.build, "bin", "orvek-server")
    if not os.path.exists(args.corpus):
        table.add("server rows", "-", "-", "", "skipped: no corpus at %s" % args.corpus)
        return
    if not os.path.exists(server) or not shutil.which("wrk"):
        table.add("server rows", "-", "-", "", "orvek-server not built" if not os.path.exists(server)
                  else "wrk not installed")
        return
    raw = raw_text_input(args.corpus, data, args.raw_lines)
    env = dict(os.environ, PYTHONPATH=os.path.join(ROOT, "python"), ORVEK_NLP_LIB_DIR=os.path.join(args.build, "lib"),
               ORVEK_NLP_RESOURCES=os.path.join(ROOT, "resources"), PYTHONDONTWRITEBYTECODE="1")
    done = subprocess.run([sys.executable, os.path.join(ROOT, "bench", "server_bench.py"), server, raw],
                          capture_output=True, env=env)
    if done.returncode != 0:
        sys.exit("bench: server_bench.py failed:\n%s" % done.stderr.decode("utf-8", "replace"))
    r = keyvalues(done.stdout.decode())
    rate = lambda n, unit: "%s %s" % (format(int(round(n)), ","), unit)
    for name, clients in (("c1", 1), ("c8", 8), ("c64", 64), ("c64_t64", 64)):
        errors = int(r[name + "_errors"])
        table.add("orvek-server, %d client%s, --threads %d" % (clients, "s" if clients > 1 else "", r[name + "_threads"]),
                  rate(r[name + "_rps"], "req/s"), "%.0f us/req" % r[name + "_cpu_us"],
                  r["server_rss_kib"] if name == "c1" else "",
                  "latency p50 %.2f ms, p90 %.2f ms, p99 %.2f ms%s" % (
                      r[name + "_p50_ms"], r[name + "_p90_ms"], r[name + "_p99_ms"],
                      "; %d failed requests" % errors if errors else ""))
    table.add("orvek-server, 8 clients, 16 sentences a request ({\"texts\": [...]})",
              rate(r["c8_batch_rps"] * 16, "sentences/s"), "%.0f us/req" % r["c8_batch_cpu_us"], "",
              "%.2f x in-process on 8 threads; latency p50 %.2f ms, p99 %.2f ms"
              % (r["c8_batch_rps"] * 16 / r["inprocess_sps"], r["c8_batch_p50_ms"], r["c8_batch_p99_ms"]))
    best = max(r[name + "_rps"] for name in ("c1", "c8", "c64", "c64_t64"))
    table.add("in-process, client layer on 8 threads (the same sentences to the same JSON)",
              rate(r["inprocess_sps"], "sentences/s"), "", "",
              "%.2f x the server's best rate; %d sentences of %.0f characters on average"
              % (r["inprocess_sps"] / best, r["sentences"], r["mean_chars"]))
    table.add("in-process, client layer on 1 thread", rate(r["inprocess1_sps"], "sentences/s"), "", "", "")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--corpus", default=os.path.join(ROOT, "..", "shared", "corpora", "pd1998", "199801-train.txt"))
    parser.add_argument("--thucnews", default=os.path.join(ROOT, "..", "shared", "corpora", "thucnews"),
                        help="headline corpus (train.txt) of the classifier")
    parser.add_argument("--clf-repeat", type=int, default=1,
                        help="passes over the development headlines per classification timing (the best counts)")
    parser.add_argument("--repeat", type=int, default=3, help="runs per timing (the best counts)")
    parser.add_argument("--ner-tag", help="ner-tag program (default: BUILD/bin/ner-tag when present)")
    parser.add_argument("--no-bulk", action="store_true", help="skip the bulk rows (Dask LocalCluster, about a minute)")
    parser.add_argument("--raw-lines", type=int, default=3000, help="corpus sentences of the raw-text rows")
    parser.add_argument("--no-raw", action="store_true", help="skip the raw-text rows")
    parser.add_argument("--no-bulk-raw", action="store_true", help="bulk rows for segmented input only")
    parser.add_argument("--no-server", action="store_true", help="skip the orvek-server rows (wrk, about 30 s)")
    args = parser.parse_args()

    bin_dir = os.path.join(args.build, "bin")
    data = os.path.join(args.build, "bench-data")
    os.makedirs(data, exist_ok=True)
    ner_bench = os.path.join(bin_dir, "ner_bench")
    table = Table()
    print("machine: %s" % machine(), flush=True)

    # ---- inputs -------------------------------------------------------------------------
    dev = os.path.join(data, "ner-dev-21-24.txt")
    if not os.path.exists(dev):
        run_measured([ner_bench, "prepare", args.corpus, dev])
    bundled = os.path.join(ROOT, "resources", "ner")
    if os.path.exists(os.path.join(bundled, "MEneBIO")):
        resources, origin = bundled, "bundled resources/ner"
        text_model = os.path.join(data, "MEneBIO-bundled.txt")
        if not os.path.exists(text_model) or os.path.getmtime(text_model) < os.path.getmtime(
                os.path.join(bundled, "MEneBIO")):
            run_measured([ner_bench, "totext", os.path.join(bundled, "MEneBIO"), text_model])
    else:
        resources = os.path.join(data, "ner-synth")
        origin = "stand-in model (no resources/ner yet)"
        if not os.path.exists(os.path.join(resources, "MEneBIO")):
            print("building the stand-in model from days 01-20 (once)", file=sys.stderr, flush=True)
            run_measured([ner_bench, "synth", args.corpus, resources])
        text_model = os.path.join(resources, "MEneBIO.txt")
    binary_model = os.path.join(resources, "MEneBIO")
    print("tagger resources: %s (%s)" % (resources, origin), flush=True)

    # ---- tagging ------------------------------------------------------------------------
    rep = str(args.repeat)
    out, wall, cpu, rss = run_measured([ner_bench, "tag", resources, dev, rep])
    tag = keyvalues(out)
    words = tag["words"]
    table.section("Tagging, days 21-24: %d sentences, %d words, tagged format" % (tag["sentences"], words))
    table.add("NERtesting, 1 thread, model loaded", words_per_s(words, tag["tag_s"]),
              words_per_s(words, tag["tag_cpu_s"]), rss, "best of %s passes" % rep)
    out, wall, cpu, rss = run_measured([ner_bench, "tag", resources, dev, "1"])
    table.add("NERtesting, 1 thread, whole process", words_per_s(words, wall), words_per_s(words, cpu), rss,
              "load %s + tag, one pass" % ms(keyvalues(out)["load_s"]))

    ner_tag = args.ner_tag or os.path.join(bin_dir, "ner-tag")
    if os.path.exists(ner_tag):
        empty = os.path.join(data, "empty.txt")
        open(empty, "w").close()
        base = [ner_tag, "--encoding", "gbk", "--resources", resources]
        best_start = None
        for _ in range(args.repeat):
            _, w, c, _ = run_measured(base, stdin_path=empty, stdout_devnull=True)
            best_start = (w, c) if best_start is None or w < best_start[0] else best_start
        for threads in ("1", "2"):
            best = None
            for _ in range(args.repeat):
                _, w, c, r = run_measured(base + ["--threads", threads], stdin_path=dev, stdout_devnull=True)
                best = (w, c, r) if best is None or w < best[0] else best
            w, c, r = best
            table.add("ner-tag --threads %s, whole process" % threads, words_per_s(words, w), words_per_s(words, c), r,
                      "goal 700,000 words/s (3 x a CRF toolkit's 228 k)" if threads == "1" else "")
            if threads == "1":
                # What a user runs by default: UTF-8 in and out, converted around the library.
                dev_utf8 = dev + ".utf8"
                if not os.path.exists(dev_utf8) or os.path.getmtime(dev_utf8) < os.path.getmtime(dev):
                    with open(dev, encoding="gb18030") as f, open(dev_utf8, "w", encoding="utf-8") as out:
                        out.write(f.read())
                best_utf8 = None
                for _ in range(args.repeat):
                    _, wu, cu, ru = run_measured([ner_tag, "--resources", resources, "--threads", "1"],
                                                 stdin_path=dev_utf8, stdout_devnull=True)
                    best_utf8 = (wu, cu, ru) if best_utf8 is None or wu < best_utf8[0] else best_utf8
                table.add("ner-tag --threads 1, UTF-8 in and out", words_per_s(words, best_utf8[0]),
                          words_per_s(words, best_utf8[1]), best_utf8[2],
                          "CPU time %+.1f %% against GBK (the conversion)" % (100 * (best_utf8[1] / c - 1)))
            table.add("ner-tag --threads %s, model loaded" % threads, words_per_s(words, w - best_start[0]),
                      words_per_s(words, c - best_start[1]), "",
                      "minus a run on empty input (%s)" % ms(best_start[0]))
        # One long line (the development sentences joined): under the default limit it is
        # copied unchanged (peak: resources and the text); 1 MB tagged with no limit shows the
        # recogniser's working memory per input byte.
        sentences = open(dev, "rb").read().replace(b"\r", b"").split(b"\n")
        for size, extra, what in ((10 << 20, [], "one 10 MB line, over the limit: replaced"),
                                  (1 << 20, ["--max-line-bytes", "0"], "one 1 MB line, tagged (no limit)")):
            line = bytearray()
            while len(line) < size:
                for sentence in sentences:
                    if sentence.strip() and len(line) < size:
                        line += sentence.strip() + b" "
            line = bytes(line[:size])
            path = os.path.join(data, "long_line.txt")
            with open(path, "wb") as out:
                out.write(line[:line.rindex(b" ")] + b"\n")
            _, w, c, r = run_measured(base + extra, stdin_path=path, stdout_devnull=True)
            table.add("ner-tag, " + what, "%.2f s" % w, "%.2f s" % c, r, "peak memory of the whole process")
    else:
        table.add("ner-tag --threads 2", "-", "-", "", "not built (build/bin/ner-tag missing)")
    if args.no_bulk:
        table.add("bulk runs on Dask", "-", "-", "", "skipped (--no-bulk)")
    else:
        bulk_rows(table, args, data, dev, resources, words)

    out, wall, cpu, rss = run_measured([ner_bench, "floor", dev, rep])
    floor = keyvalues(out)
    table.add("floor: parse + format, every word O", words_per_s(words, floor["tag_s"]),
              words_per_s(words, floor["tag_cpu_s"]), rss, "no model")
    table.add("model share above the floor", "%.1f x floor" % (tag["tag_s"] / floor["tag_s"]),
              "%.1f x floor" % (tag["tag_cpu_s"] / floor["tag_cpu_s"]), "", "time per word, tagging / floor")

    # ---- raw text ----------------------------------------------------------------------
    if args.no_raw:
        table.section("Raw text")
        table.add("raw-text rows", "-", "-", "", "skipped (--no-raw)")
    else:
        raw_text_rows(table, args, data)

    if not args.no_server:
        server_rows(table, args, data)

    # ---- model loading ------------------------------------------------------------------
    table.section("Model loading (%s)" % origin)
    out, _, _, rss_b = run_measured([ner_bench, "load", binary_model, str(max(5, args.repeat))])
    b = keyvalues(out)
    out, _, _, rss_t = run_measured([ner_bench, "load", text_model, rep])
    t = keyvalues(out)
    table.add("plain read of binary MEneBIO (%.1f MB)" % (b["bytes"] / 1e6), ms(b["read_s"]), ms(b["read_cpu_s"]), "")
    table.add("load, binary form", ms(b["load_s"]), ms(b["load_cpu_s"]), rss_b,
              "%.1f x plain read (CPU)" % (b["load_cpu_s"] / max(b["read_cpu_s"], 1e-9)))
    table.add("plain read of text MEneBIO (%.1f MB)" % (t["bytes"] / 1e6), ms(t["read_s"]), ms(t["read_cpu_s"]), "")
    table.add("load, text form", ms(t["load_s"]), ms(t["load_cpu_s"]), rss_t,
              "%.1f x plain read (CPU)" % (t["load_cpu_s"] / max(t["read_cpu_s"], 1e-9)))

    # ---- classification -----------------------------------------------------------------
    clf = os.path.join(bin_dir, "classifier_bench")
    if os.path.exists(clf):
        out, _, _, rss = run_measured([clf, "--benchmark_format=json", "--benchmark_min_time=0.5"])
        results = {r["name"]: r for r in json.loads(out)["benchmarks"]}
        origin = results.get("BM_BarePredictProbability", {}).get("label", "") or "classifier_bench's generated RBF model: the LIBSVM path"
        table.section("Classification, mean latency per call (%s)" % origin)

        def latency(name):
            r = results.get(name)
            if not r:
                return None
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[r["time_unit"]]
            return r["real_time"] * scale, r["cpu_time"] * scale

        bare = latency("BM_BarePredictProbability")
        for name, what in (("BM_BarePredictProbability", "bare svm_predict_probability, model in memory"),
                           ("BM_Classification_Kept", "Classification (exported call)"),
                           ("BM_SvmPredictProgram", "svm-predict program, per vector"),
                           ("BM_Classification_LoadPerCall", "classification with a model load per call")):
            value = latency(name)
            if value is None:
                continue
            note = "%.2f x bare" % (value[1] / bare[1]) if bare and name != "BM_BarePredictProbability" else ""
            table.add(what, "%.1f us" % (value[0] * 1e6), "%.1f us" % (value[1] * 1e6), "", note)

    # ---- classification of the development headlines with the bundled classifier -------
    clf_dev = os.path.join(bin_dir, "clf_dev_bench")
    clf_vectors = os.path.join(bin_dir, "clf-vectors")
    bundled_clf = os.path.join(ROOT, "resources", "classifier")
    if not (os.path.exists(clf_dev) and os.path.exists(clf_vectors)):
        table.section("Classification, development headlines")
        table.add("Classification", "-", "-", "", "not built (clf_dev_bench or clf-vectors missing)")
    elif not os.path.exists(os.path.join(bundled_clf, "SVMModel")):
        table.section("Classification, development headlines")
        table.add("Classification", "-", "-", "", "no resources/classifier")
    else:
        classification_rows(table, args, data, clf_dev, clf_vectors, bundled_clf)

    # ---- the other Google Benchmark programs (rule pass, ...) ------------------------------
    for name in sorted(os.listdir(bin_dir)):
        if not name.endswith("_bench") or name in ("ner_bench", "classifier_bench", "clf_dev_bench"):
            continue
        out, _, _, _ = run_measured([os.path.join(bin_dir, name), "--benchmark_format=json"])
        table.section(name)
        for r in json.loads(out)["benchmarks"]:
            unit = r["time_unit"]
            counters = ", ".join("%s %g" % (k, v) for k, v in r.items()
                                 if k not in ("name", "family_index", "per_family_instance_index", "run_name",
                                              "run_type", "repetitions", "repetition_index", "threads",
                                              "iterations", "real_time", "cpu_time", "time_unit", "label")
                                 and isinstance(v, (int, float)))
            table.add(r["name"], "%.2f %s" % (r["real_time"], unit), "%.2f %s" % (r["cpu_time"], unit), "", counters)

    print(flush=True)
    table.print()
    print("\nmachine at the end: load average %.1f" % os.getloadavg()[0])


if __name__ == "__main__":
    main()
