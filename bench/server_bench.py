#!/usr/bin/python3
"""The load rows of bench.py: POST /v1/entities of orvek-server under wrk, one sentence per
request, at several numbers of concurrent clients, beside the same sentences converted to
the same JSON in-process by the client layer on 8 threads. Prints "key value" lines.

Usage: server_bench.py SERVER RAW [--seconds S] [--sentences N]
  SERVER  the orvek-server program; RAW  raw UTF-8 text, one sentence per line.
Needs wrk (Debian's package) and the Python package on PYTHONPATH (ORVEK_NLP_LIB_DIR set).

Keys, for each run NAME (c1, c8, c64 on a server with one thread per core, c64_t64 on one
with 64 threads): NAME_rps (requests/s), NAME_p50_ms NAME_p90_ms NAME_p99_ms (latency),
NAME_cpu_us (server CPU per request), NAME_errors (failed or non-200 requests),
NAME_threads; c8_batch_* the same for 8 clients whose requests carry BATCH sentences each
({"texts": [...]}); server_rss_kib (the peak of the server); inprocess_sps (sentences/s of the
client layer on 8 threads), inprocess1_sps (on 1 thread); sentences, mean_chars.
"""
import argparse
import json
import os
import selectors
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Sentences a request of the batched row carries.
BATCH = 16

# The bodies are read in Lua from a file, one JSON body a line; each wrk thread walks
# through them from its own starting point, and done() prints the figures of the run.
LUA = r"""
local bodies = {}
for line in io.lines("%(bodies)s") do bodies[#bodies + 1] = line end
local counter = 0
local threads = {}

function setup(thread)
  thread:set("start", #threads * 997)
  threads[#threads + 1] = thread
end

function init(args)
  counter = start
end

function request()
  counter = counter + 1
  local body = bodies[counter %% #bodies + 1]
  return wrk.format("POST", "/v1/entities", {["Content-Type"] = "application/json"}, body)
end

function done(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("requests %%d\nduration_us %%d\nerrors %%d\n", summary.requests, summary.duration,
    e.connect + e.read + e.write + e.status + e.timeout))
  for _, p in ipairs({50, 90, 99}) do
    io.write(string.format("p%%d_us %%d\n", p, latency:percentile(p)))
  end
end
"""


def keyvalues(text):
    values = {}
    for line in text.splitlines():
        fields = line.split()
        if len(fields) == 2:
            try:
                values[fields[0]] = float(fields[1])
            except ValueError:
                pass
    return values


class Server:
    def __init__(self, program, threads):
        self.process = subprocess.Popen([program, "--port", "0", "--threads", str(threads)], stdout=subprocess.PIPE)
        selector = selectors.DefaultSelector()
        selector.register(self.process.stdout, selectors.EVENT_READ)
        if not selector.select(120):
            self.process.kill()
            sys.exit("server_bench: the server printed no address")
        line = self.process.stdout.readline().decode().strip()
        if not line.startswith("listening on "):
            sys.exit("server_bench: unexpected first line %r" % line)
        self.url = line[len("listening on "):]

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def peak_rss_kib(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        status = self.process.wait(60)
        if status != 0:
            sys.exit("server_bench: the server ended with status %d" % status)


def run_wrk(wrk, server, script, clients, seconds):
    threads = min(clients, 4)
    before = server.cpu_seconds()
    done = subprocess.run([wrk, "-t", str(threads), "-c", str(clients), "-d", "%ds" % seconds, "--timeout", "30s",
                           "-s", script, server.url], capture_output=True, text=True)
    cpu = server.cpu_seconds() - before
    if done.returncode != 0:
        sys.exit("server_bench: wrk failed:\n%s%s" % (done.stdout, done.stderr))
    r = keyvalues(done.stdout)
    requests = max(r["requests"], 1)
    return {"rps": requests / (r["duration_us"] / 1e6), "p50_ms": r["p50_us"] / 1000, "p90_ms": r["p90_us"] / 1000,
            "p99_ms": r["p99_us"] / 1000, "cpu_us": cpu / requests * 1e6, "errors": r["errors"]}


def in_process(sentences, threads, seconds):
    """Sentences per second of the client layer's JSON conversion on `threads` threads,
    the best of three passes over the sentences repeated to about `seconds`."""
    from orvek_nlp import lines
    converter = lines.LineConverter(lines.Settings(task="tag"))
    data = [s.encode("utf-8") for s in sentences]
    converter.convert_many(data[:100], threads)  # resources loaded, threads warm
    start = time.monotonic()
    converter.convert_many(data, threads)
    repeat = max(1, int(seconds / max(time.monotonic() - start, 1e-3)))
    batch = data * repeat
    best = None
    for _ in range(3):
        start = time.monotonic()
        converter.convert_many(batch, threads)
        elapsed = time.monotonic() - start
        best = elapsed if best is None or elapsed < best else best
    return len(batch) / best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("server")
    parser.add_argument("raw")
    parser.add_argument("--seconds", type=int, default=5, help="length of each wrk run")
    parser.add_argument("--sentences", type=int, default=3000)
    args = parser.parse_args()
    wrk = shutil.which("wrk")
    if not wrk:
        sys.exit("server_bench: wrk is not installed (Debian's package wrk)")
    with open(args.raw, encoding="utf-8") as f:
        sentences = [line.strip() for line in f if line.strip()][:args.sentences]
    print("sentences %d" % len(sentences))
    print("mean_chars %.1f" % (sum(map(len, sentences)) / len(sentences)))

    with tempfile.TemporaryDirectory() as scratch:
        bodies = os.path.join(scratch, "bodies.jsonl")
        with open(bodies, "w") as out:
            for sentence in sentences:
                out.write(json.dumps({"text": sentence}) + "\n")
        script = os.path.join(scratch, "entities.lua")
        with open(script, "w") as out:
            out.write(LUA % {"bodies": bodies})
        # The same sentences BATCH to a request ({"texts": [...]}), for the batched row.
        batched = os.path.join(scratch, "batched.jsonl")
        with open(batched, "w") as out:
            for k in range(0, len(sentences) - BATCH + 1, BATCH):
                out.write(json.dumps({"texts": sentences[k:k + BATCH]}) + "\n")
        batched_script = os.path.join(scratch, "batched.lua")
        with open(batched_script, "w") as out:
            out.write(LUA % {"bodies": batched})
        cores = os.cpu_count() or 1
        peak = 0
        for threads, runs in ((cores, (("c1", 1), ("c8", 8), ("c64", 64))), (64, (("c64_t64", 64),))):
            server = Server(args.server, threads)
            try:
                run_wrk(wrk, server, script, 8, 1)  # warm: every pool thread's working storage
                for name, clients in runs:
                    for key, value in run_wrk(wrk, server, script, clients, args.seconds).items():
                        print("%s_%s %.6g" % (name, key, value))
                    print("%s_threads %d" % (name, threads))
                if threads == cores:
                    for key, value in run_wrk(wrk, server, batched_script, 8, args.seconds).items():
                        print("c8_batch_%s %.6g" % (key, value))
                peak = max(peak, server.peak_rss_kib())
            finally:
                server.stop()
        print("server_rss_kib %d" % peak)

    print("inprocess_sps %.1f" % in_process(sentences, 8, 1.0))
    print("inprocess1_sps %.1f" % in_process(sentences, 1, 1.0))


if __name__ == "__main__":
    main()
