"""orvek_nlp.bulk on a LocalCluster of two worker processes: the partitions hold exactly the
lines of a single-process run, a worker killed in the middle of a run loses and duplicates
nothing (the run finishes, or a rerun completes it), and resources that cannot be loaded
fail the run with one clear message."""
import logging
import os
import signal
import subprocess
import sys

import pytest

distributed = pytest.importorskip("distributed")
# Dask 2022.12 on Debian's tornado warns about its own event loop handling.
pytestmark = pytest.mark.filterwarnings("ignore::DeprecationWarning")

from conftest import CLASSIFIER_FIXTURE, NER_FIXTURE, needs_jieba  # noqa: E402
from orvek_nlp import OrvekError, ResourceError  # noqa: E402
from orvek_nlp import bulk  # noqa: E402
from orvek_nlp.lines import LineConverter, Settings, strip_line_end  # noqa: E402


class KillWhenStarting(distributed.WorkerPlugin):
    """Kills the worker process (SIGKILL, as the OOM killer or a lost machine would) as soon
    as it starts a task whose key contains `target`, while the file `switch` exists; with
    once=True the switch is removed first, so only the first attempt dies."""

    def __init__(self, target, switch, once):
        self.target, self.switch, self.once = target, switch, once

    def transition(self, key, start, finish, **kwargs):
        if finish == "executing" and self.target in str(key) and os.path.exists(self.switch):
            if self.once:
                os.remove(self.switch)
            os.kill(os.getpid(), signal.SIGKILL)


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address="127.0.0.1:0",
                                       silence_logs=logging.CRITICAL)
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


def write_inputs(directory):
    """Three inputs: segmented sentences with a bad line and CR LF ends, an empty file, and
    one without a line end after its last line."""
    words = ["李明/nh", "到/v", "上海/ns", "东方/nz", "公司/n", "2008年/nt", "会议/n", "王芳/nh", "北京/ns"]
    first = ["".join(" ".join(words[(i * 7 + k * 3) % len(words)] for k in range(1 + i % 9)))
             for i in range(400)]
    paths = [directory / "first.txt", directory / "empty.txt", directory / "last.txt"]
    body = "\n".join(first).encode() + b"\n\xff\xfe/n\r\n" + "😀/n\n".encode()
    paths[0].write_bytes(body)
    paths[1].write_bytes(b"")
    paths[2].write_bytes("上海/ns 东方/nz\r\n\n北京/ns".encode())
    return [str(p) for p in paths]


def single_process(settings, files):
    """What orvek-nlp prints for the files in one process: (output bytes, [(file, line, problem)])."""
    converter = LineConverter(settings)
    out, bad = [], []
    for name in files:
        with open(name, "rb") as f:
            for number, raw in enumerate(f, 1):
                line, problem = converter.convert(strip_line_end(raw))
                out.append(line + b"\n")
                if problem:
                    bad.append((name, number, problem))
    return b"".join(out), bad


def bulk_output(directory):
    names = sorted(n for n in os.listdir(directory) if not n.startswith("."))
    return b"".join(open(os.path.join(directory, n), "rb").read() for n in names), names


SEGMENTED = Settings("tag", input="segmented", format="bracketed", resources=NER_FIXTURE)


@pytest.mark.parametrize("settings", [
    SEGMENTED,
    Settings("tag", input="segmented", format="json", resources=NER_FIXTURE, groups=("names",)),
    pytest.param(Settings("tag", resources=NER_FIXTURE), marks=needs_jieba),
    pytest.param(Settings("classify", format="plain", resources=CLASSIFIER_FIXTURE), marks=needs_jieba),
], ids=["segmented-bracketed", "segmented-json", "raw-json", "classify-plain"])
def test_bulk_output_equals_single_process_output(client, tmp_path, settings):
    files = write_inputs(tmp_path)
    expected, bad = single_process(settings, files)
    result = bulk.run(settings, files, tmp_path / "out", client=client, partition_size=700)
    got, names = bulk_output(tmp_path / "out")
    assert got == expected
    assert len(names) == result.partitions > 5 and result.written == result.partitions
    assert (result.lines_in, result.lines_out) == (expected.count(b"\n"),) * 2
    assert result.bad_lines == bad and result.bad_count == len(bad) >= 1


def test_rerun_skips_finished_partitions_and_refuses_another_job(client, tmp_path):
    files = write_inputs(tmp_path)
    out = tmp_path / "out"
    first = bulk.run(SEGMENTED, files, out, client=client, partition_size=700)
    names = bulk_output(out)[1]
    os.remove(out / names[2])
    (out / (".%s.tmp-0123" % names[3])).write_bytes(b"half a partit")  # left by a killed worker
    again = bulk.run(SEGMENTED, files, out, client=client, partition_size=700)
    assert (again.written, again.skipped) == (1, first.partitions - 1)
    assert (again.lines_in, again.bad_lines) == (first.lines_in, first.bad_lines)
    assert bulk_output(out)[0] == single_process(SEGMENTED, files)[0]
    assert not [n for n in os.listdir(out) if ".tmp-" in n]
    for changed, why in (({"partition_size": 900}, "another partition size"), ({"files": files[:2]}, "other input")):
        arguments = {"partition_size": 700, "files": files, **changed}
        with pytest.raises(OrvekError, match="holds the output of another run \\(%s" % why):
            bulk.run(SEGMENTED, arguments["files"], out, client=client, partition_size=arguments["partition_size"])
    # The same bytes written again (a new modification time) are the same job; other
    # bytes are not, and the message names the file.
    data = open(files[0], "rb").read()
    open(files[0], "wb").write(data)
    assert bulk.run(SEGMENTED, files, out, client=client, partition_size=700).skipped == first.partitions
    open(files[0], "wb").write(data.replace("李明".encode(), "王芳".encode()))
    with pytest.raises(OrvekError, match="other contents of %s" % files[0]):
        bulk.run(SEGMENTED, files, out, client=client, partition_size=700)


@pytest.mark.parametrize("total, workers, size", [
    (21 << 20, 2, (21 << 20) // 8 + 1),   # a 21 MB file on two workers: eight equal tasks
    (1 << 30, 4, 16 << 20),               # at most 16 MB
    (1000, 8, 256 << 10),                 # at least 256 kB
])
def test_default_partition_size(total, workers, size):
    assert bulk.default_partition_size(total, workers) == size


def test_a_rerun_without_a_size_keeps_the_recorded_one(client, tmp_path):
    files = write_inputs(tmp_path)
    out = tmp_path / "out"
    first = bulk.run(SEGMENTED, files, out, client=client, partition_size=700)
    again = bulk.run(SEGMENTED, files, out, client=client)
    assert (again.written, again.skipped) == (0, first.partitions)


def test_partition_cuts_as_planned(tmp_path):
    # Cut after the first line end at or past every partition size, whatever the reads.
    path = tmp_path / "in.txt"
    data = b"".join(b"x" * (k % 23) + b"\n" for k in range(5000)) + b"tail"
    path.write_bytes(data)
    for size in (1, 7, 700, 1 << 20):
        parts, digest, length = bulk.scan_file(str(path), size)
        assert length == len(data) and parts[0][0] == 0 and parts[-1][1] == len(data)
        expected = []
        start = 0
        while True:
            if start + size >= len(data):
                expected.append((start, len(data)))
                break
            newline = data.find(b"\n", start + size - 1)
            end = len(data) if newline < 0 else newline + 1
            expected.append((start, end))
            if end >= len(data):
                break
            start = end
        assert [(a, b) for a, b, _ in parts] == expected, size


def test_an_input_changed_during_the_run_fails_it(tmp_path):
    files = write_inputs(tmp_path)
    out = tmp_path / "out"
    os.makedirs(out / bulk.STATE_DIR)
    partitions = bulk.plan(files, 700, "txt")
    data = open(files[0], "rb").read()
    open(files[0], "wb").write(data[:300] + b"edited" + data[306:])
    with pytest.raises(bulk.InputChanged, match="%s changed while the run read it" % files[0]):
        bulk.process_partition(SEGMENTED, partitions[0], str(out))
    assert not [n for n in os.listdir(out) if not n.startswith(".")]
    assert not [n for n in os.listdir(out) if ".tmp-" in n]


def test_a_line_over_the_limit_takes_no_more_memory_in_a_partition(tmp_path):
    # Read past without being kept, an error object in its place, the lines after it done.
    path = tmp_path / "in.txt"
    path.write_bytes("李明/nh\n".encode() + b"x/n " * 5000 + "\n上海/ns\n".encode())
    settings = Settings("tag", input="segmented", format="json", resources=NER_FIXTURE, max_line_bytes=100)
    out = tmp_path / "out"
    os.makedirs(out / bulk.STATE_DIR)
    [partition] = bulk.plan([str(path)], 1 << 20, "jsonl")
    stats = bulk.process_partition(settings, partition, str(out))
    lines = (out / partition.name).read_text().splitlines()
    assert lines[1] == '{"error": "longer than 100 bytes (--max-line-bytes)"}'
    assert '"Nh"' in lines[0] and '"Ns"' in lines[2]
    assert stats["bad_count"] == 1 and stats["lines_in"] == 3


def test_a_second_run_into_a_directory_in_use_is_refused(client, tmp_path):
    files = write_inputs(tmp_path)
    out = tmp_path / "out"
    os.makedirs(out / bulk.STATE_DIR)
    holder = bulk._OutputLock(str(out))
    try:
        with pytest.raises(OrvekError, match="is being written by another run"):
            bulk.run(SEGMENTED, files, out, client=client, partition_size=700)
    finally:
        holder.release()
    assert bulk.run(SEGMENTED, files, out, client=client, partition_size=700).written > 0


def test_a_worker_killed_during_the_run(client, tmp_path):
    files = write_inputs(tmp_path)
    expected = single_process(SEGMENTED, files)[0]
    out = tmp_path / "out"
    switch = tmp_path / "kill"
    # The run goes on: the partition of the killed worker is done again on a live one.
    switch.write_text("")
    client.register_worker_plugin(KillWhenStarting("first.txt.00003", str(switch), once=True), name="killer")
    pids = set(client.run(os.getpid).values())
    result = bulk.run(SEGMENTED, files, out, client=client, partition_size=700)
    assert not switch.exists()  # a worker did die
    assert bulk_output(out)[0] == expected and result.lines_in == expected.count(b"\n")
    assert not [n for n in os.listdir(out) if ".tmp-" in n]
    client.wait_for_workers(2, timeout=120)
    assert set(client.run(os.getpid).values()) != pids

    # A partition that kills every worker it reaches fails the run; what was done is kept
    # and a rerun completes it.
    out = tmp_path / "out2"
    switch.write_text("")
    client.register_worker_plugin(KillWhenStarting("first.txt.00004", str(switch), once=False), name="killer")
    scheduler = client.cluster.scheduler
    allowed, scheduler.allowed_failures = scheduler.allowed_failures, 0
    try:
        with pytest.raises(OrvekError, match="KilledWorker.*a rerun does the rest"):
            bulk.run(SEGMENTED, files, out, client=client, partition_size=700)
    finally:
        scheduler.allowed_failures = allowed
        os.remove(switch)
    client.wait_for_workers(2, timeout=120)
    kept = [n for n in os.listdir(out) if not n.startswith(".")]
    assert not any("first.txt.00004" in n for n in kept)
    rerun = bulk.run(SEGMENTED, files, out, client=client, partition_size=700)
    assert rerun.skipped == len([n for n in kept if n.endswith(".txt")]) and rerun.written >= 1
    assert bulk_output(out)[0] == expected and rerun.lines_in == expected.count(b"\n")


def test_resources_that_cannot_be_loaded_fail_the_run_with_the_message(client, tmp_path):
    files = write_inputs(tmp_path)
    from broken_resources import broken_tagger
    garbage = broken_tagger(NER_FIXTURE, tmp_path, "garbage model")
    for directory, message in [(tmp_path / "nowhere", "no tagger resources: %s is not a directory"),
                               (garbage, "broken tagger resources in %s")]:
        settings = Settings("tag", input="segmented", resources=str(directory))
        with pytest.raises(ResourceError) as caught:
            bulk.run(settings, files, tmp_path / "out", client=client)
        assert str(caught.value).startswith(message % directory)
        assert "Traceback" not in str(caught.value) and "\n" not in str(caught.value)
    # Nothing was written: the same directory takes the run with good resources.
    assert [n for n in os.listdir(tmp_path / "out") if not n.startswith(".")] == []
    result = bulk.run(SEGMENTED, files, tmp_path / "out", client=client)
    assert bulk_output(tmp_path / "out")[0] == single_process(SEGMENTED, files)[0] and result.written == 3


def test_progress_bar_when_asked(client, tmp_path, capfd):
    files = write_inputs(tmp_path)
    bulk.run(SEGMENTED, files, tmp_path / "out", client=client, partition_size=2000, progress=True)
    captured = capfd.readouterr()
    assert "100% Completed" in captured.err and captured.out == ""


def test_the_command_on_a_running_cluster(client, tmp_path):
    """orvek-nlp --scheduler ADDRESS: the cluster is used and left running."""
    files = write_inputs(tmp_path)
    program = os.environ.get("ORVEK_NLP_PROGRAM")
    command = [program] if program else [sys.executable, "-m", "orvek_nlp"]
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    args = ["tag", "--input", "segmented", "--format", "bracketed", "--resources", NER_FIXTURE]
    done = subprocess.run(command + args + ["--scheduler", client.scheduler.address, "--partition-size", "2k",
                                            "--output", str(tmp_path / "out")] + files,
                          capture_output=True, env=env, timeout=300)
    assert done.returncode == 0, done.stderr.decode()
    single = subprocess.run(command + args + files, capture_output=True, env=env, timeout=300)
    assert bulk_output(tmp_path / "out")[0] == single.stdout and done.stderr == single.stderr
    assert client.run(os.getpid)  # still running
