"""Bulk tagging and classification on a Dask cluster: input files are cut into partitions
at line ends, each partition is converted on a worker by the same LineConverter the
`orvek-nlp` command uses, and written to its own output file.

    from orvek_nlp.bulk import run
    from orvek_nlp.lines import Settings
    result = run(Settings("tag"), ["news1.txt", "news2.txt"], "out", workers=2)

- Workers: given a scheduler address the run uses that cluster; otherwise it starts a
  LocalCluster with one single-threaded worker process per core (or `workers`). Each worker
  process loads the resources once (lines.converter_for keeps them per process, a
  recogniser per thread) and keeps them for all its tasks; they are loaded on every worker
  before the first partition is handed out, so resources that cannot be loaded fail the
  run at once with the library's message.
- Resources travel by path: every worker must see the same directory (a shared file
  system, or the same installation on every machine).
- Output: DIR/NNNN-NAME.PPPPP.EXT per partition (file number, input file name, partition
  number; EXT jsonl for json output, txt otherwise), so `cat DIR/*.EXT` lists every line
  in input order. A partition is written to a hidden temporary name and renamed when
  complete; its counts go to DIR/.orvek-bulk/. A rerun into the same DIR skips the
  partitions already there, so a worker killed mid-run loses and duplicates nothing.
"""
import hashlib
import json
import logging
import os
import signal
import sys
import uuid
from contextlib import redirect_stdout
from dataclasses import asdict, dataclass, field

from . import lines as linemod
from ._native import OrvekError

DEFAULT_PARTITION_SIZE = 16 << 20  # the largest default; see default_partition_size()
SMALLEST_DEFAULT_PARTITION = 256 << 10
# Partitions per worker by default: enough that workers finishing early take more work.
PARTITIONS_PER_WORKER = 4
STATE_DIR = ".orvek-bulk"
# Bad lines kept per partition for the report (all of them are counted).
BAD_LINES_KEPT = 100


@dataclass(frozen=True)
class Partition:
    """Bytes [start, end) of an input file, cut at line ends; name is its output file;
    digest the SHA-256 of those bytes when the run was planned, checked when the partition
    is read, so an input changed meanwhile fails the run instead of giving wrong lines."""
    file_index: int
    part_index: int
    path: str
    start: int
    end: int
    name: str
    digest: str = ""


@dataclass
class BulkResult:
    """What a run did. bad_lines: (file, line number, problem) of the lines that could not
    be converted (at most BAD_LINES_KEPT per partition; bad_count counts all)."""
    output: str
    partitions: int = 0
    written: int = 0
    skipped: int = 0
    lines_in: int = 0
    lines_out: int = 0
    bad_count: int = 0
    bad_lines: list = field(default_factory=list)


def partition_bounds(path, partition_size):
    """[(start, end)] of the file cut after the first line end at or past every
    partition_size bytes; an empty file is one empty partition."""
    return [(start, end) for start, end, _ in scan_file(path, partition_size)[0]]


def scan_file(path, partition_size):
    """([(start, end, SHA-256 of the bytes)], SHA-256 of the whole file, its size): the
    partitions of partition_bounds and the digests, read in one pass."""
    whole = hashlib.sha256()
    parts = []
    start = 0
    part = hashlib.sha256()
    pos = 0
    with open(path, "rb") as f:
        while True:
            chunk = f.read(1 << 20)
            if not chunk:
                break
            whole.update(chunk)
            offset = 0
            while offset < len(chunk):
                target = start + partition_size
                if pos + offset < target - 1:
                    # The cut cannot come before target - 1: take bytes up to there.
                    step = min(len(chunk) - offset, target - 1 - (pos + offset))
                    part.update(chunk[offset:offset + step])
                    offset += step
                    continue
                newline = chunk.find(b"\n", offset)
                if newline < 0:
                    part.update(chunk[offset:])
                    offset = len(chunk)
                    continue
                part.update(chunk[offset:newline + 1])
                end = pos + newline + 1
                parts.append((start, end, part.hexdigest()))
                start, part = end, hashlib.sha256()
                offset = newline + 1
            pos += len(chunk)
    if start < pos or not parts:
        parts.append((start, pos, part.hexdigest()))
    return parts, whole.hexdigest(), pos


def default_partition_size(total_bytes, workers):
    """The partition size of a run not given one: the input cut into PARTITIONS_PER_WORKER
    partitions per worker (so that no worker waits for one long task), within 256 kB and
    16 MB."""
    share = total_bytes // max(1, workers * PARTITIONS_PER_WORKER) + 1
    return max(SMALLEST_DEFAULT_PARTITION, min(DEFAULT_PARTITION_SIZE, share))


def _recorded_partition_size(output):
    """The partition size of the job whose partitions `output` holds, or None."""
    try:
        with open(os.path.join(output, STATE_DIR, "job.json")) as f:
            size = json.load(f).get("partition_size")
    except (OSError, ValueError, AttributeError):
        return None
    return size if isinstance(size, int) and size > 0 else None


def plan(files, partition_size, extension, scans=None):
    """The partitions of the files, in input order, with their output names (`scans`: the
    files' scan_file results, when the caller has them)."""
    scans = scans or [scan_file(path, partition_size) for path in files]
    all_bounds = [scan[0] for scan in scans]
    file_width = max(4, len(str(len(files) - 1)))
    part_width = max(5, len(str(max(len(b) for b in all_bounds) - 1))) if files else 5
    parts = []
    for file_index, (path, bounds) in enumerate(zip(files, all_bounds)):
        base = os.path.basename(path)
        for part_index, (start, end, digest) in enumerate(bounds):
            name = "%0*d-%s.%0*d.%s" % (file_width, file_index, base, part_width, part_index, extension)
            parts.append(Partition(file_index, part_index, os.path.abspath(path), start, end, name, digest))
    return parts


def _stats_path(output, name):
    return os.path.join(output, STATE_DIR, name + ".json")


def _write_atomically(path, data):
    temp = "%s.tmp-%s" % (path, uuid.uuid4().hex)
    with open(temp, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.replace(temp, path)


def preload(settings):
    """Loads the resources of settings into this worker process (kept for its tasks)."""
    linemod.converter_for(settings)
    return os.getpid()


class InputChanged(OrvekError):
    """An input file changed while the run read it."""


def _partition_lines(partition, max_line_bytes):
    """The lines of a partition as read from its file (None in the place of a line longer
    than max_line_bytes, which is read past but not kept), checking its bytes against the
    digest of the plan."""
    digest = hashlib.sha256()
    remaining = partition.end - partition.start
    with open(partition.path, "rb") as f:
        f.seek(partition.start)
        while remaining > 0:
            raw = f.readline(min(remaining, max_line_bytes + 2))
            if not raw:
                break
            digest.update(raw)
            remaining -= len(raw)
            if len(raw) == max_line_bytes + 2 and not raw.endswith(b"\n"):
                while raw and not raw.endswith(b"\n") and remaining > 0:
                    raw = f.readline(min(remaining, 1 << 20))
                    digest.update(raw)
                    remaining -= len(raw)
                yield None
                continue
            yield raw
    if remaining != 0 or (partition.digest and digest.hexdigest() != partition.digest):
        raise InputChanged("%s changed while the run read it (partition %d): run again once it no longer changes"
                           % (partition.path, partition.part_index))


# Lines a worker converts in one call of the client layer.
BATCH_LINES = 2048


def process_partition(settings, partition, output):
    """Converts one partition on a worker; returns its counts. The output goes to a hidden
    temporary file renamed into place when complete (its counts are stored first)."""
    converter = linemod.converter_for(settings)
    final = os.path.join(output, partition.name)
    temp = os.path.join(output, ".%s.tmp-%s" % (partition.name, uuid.uuid4().hex))
    lines_in = bad_count = 0
    bad = []
    try:
        with open(temp, "wb") as out:
            batch = []

            def flush():
                nonlocal lines_in, bad_count
                for result, problem in converter.convert_many(batch):
                    lines_in += 1
                    if problem:
                        bad_count += 1
                        if len(bad) < BAD_LINES_KEPT:
                            bad.append((lines_in, problem))
                    out.write(result)
                    out.write(b"\n")
                batch.clear()

            for raw in _partition_lines(partition, settings.max_line_bytes):
                batch.append(None if raw is None else linemod.strip_line_end(raw))
                if len(batch) >= BATCH_LINES:
                    flush()
            flush()
            out.flush()
            os.fsync(out.fileno())
    except BaseException:
        try:
            os.remove(temp)
        except OSError:
            pass
        raise
    stats = {"lines_in": lines_in, "lines_out": lines_in, "bad_count": bad_count, "bad": bad}
    _write_atomically(_stats_path(output, partition.name), json.dumps(stats).encode())
    os.replace(temp, final)
    return stats


def _finished(output, partition):
    """The stored counts of a partition already written, else None."""
    if not os.path.exists(os.path.join(output, partition.name)):
        return None
    try:
        with open(_stats_path(output, partition.name)) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def _check_job(output, settings, files, partition_size, scans):
    """Records what this output directory is for; a directory holding partitions of another
    job (other files or contents, options or partition size) is refused, so no run mixes
    two jobs' partitions. The files are compared by size and content (SHA-256), so input
    rewritten with the same bytes is the same job."""
    job = {"settings": asdict(settings), "partition_size": partition_size,
           "files": [{"path": os.path.abspath(p), "size": size, "sha256": digest}
                     for p, (_, digest, size) in zip(files, scans)]}
    job["settings"]["groups"] = list(settings.groups)
    path = os.path.join(output, STATE_DIR, "job.json")
    if os.path.exists(path):
        try:
            with open(path) as f:
                previous = json.load(f)
        except (OSError, ValueError):
            previous = None
        written = [name for name in os.listdir(output) if not name.startswith(".")]
        if previous != job and written:
            raise OrvekError("%s holds the output of another run (%s): give another --output directory, or empty "
                             "this one" % (output, _job_difference(previous, job)))
        if previous == job:
            return
    # New, or nothing written yet (say a run whose resources could not be loaded).
    _write_atomically(path, json.dumps(job, indent=1).encode())


def _job_difference(previous, job):
    """What differs between two job records, in words."""
    if not isinstance(previous, dict):
        return "its job record cannot be read"
    if previous.get("settings") != job["settings"]:
        keys = sorted(k for k in job["settings"] if (previous.get("settings") or {}).get(k) != job["settings"][k])
        return "other options: %s" % ", ".join(keys or ["settings"])
    if previous.get("partition_size") != job["partition_size"]:
        return "another partition size: %s, not %s" % (previous.get("partition_size"), job["partition_size"])
    before = previous.get("files") or []
    if [f.get("path") for f in before] != [f["path"] for f in job["files"]]:
        return "other input files: %s" % ", ".join(str(f.get("path")) for f in before)
    changed = [f["path"] for f, old in zip(job["files"], before) if old != f]
    return "other contents of %s" % ", ".join(changed)


class _OutputLock:
    """An exclusive lock on DIR/.orvek-bulk/lock while a run writes into DIR: a second run
    into the same directory is refused while the first one lives."""

    def __init__(self, output):
        import fcntl
        self._file = open(os.path.join(output, STATE_DIR, "lock"), "a+")
        try:
            fcntl.flock(self._file.fileno(), fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            self._file.close()
            raise OrvekError("%s is being written by another run: wait for it to end, or give another --output "
                             "directory" % output) from None

    def release(self):
        self._file.close()


def _remove_temporaries(output):
    for directory in (output, os.path.join(output, STATE_DIR)):
        for name in os.listdir(directory):
            if ".tmp-" in name:
                try:
                    os.remove(os.path.join(directory, name))
                except OSError:
                    pass


def _quiet_dask():
    """Dask's own log lines (a worker lost and restarted, connections closed at the end)
    are no messages of this run's: its failures are reported as one line each."""
    for name in ("distributed", "tornado", "asyncio"):
        logging.getLogger(name).setLevel(logging.CRITICAL)


def _connect(scheduler, workers):
    """(client, cluster): a client of the scheduler at `scheduler`, or of a new LocalCluster
    with `workers` single-threaded worker processes (default one per core)."""
    try:
        from distributed import Client, LocalCluster
    except ImportError:
        raise OrvekError("bulk runs need Dask: install the Debian packages python3-dask and "
                         "python3-distributed") from None
    _quiet_dask()
    if scheduler:
        try:
            client = Client(scheduler, timeout="30s")
        except Exception as error:
            # Unreachable, or no address at all ("tcp//host", "host:port:x").
            raise OrvekError("cannot reach the Dask scheduler at %s: %s" % (scheduler, error)) from None
        try:
            client.wait_for_workers(1, timeout=60)
        except Exception:
            client.close()
            raise OrvekError("no worker joined the Dask scheduler at %s within 60 s" % scheduler) from None
        return client, None
    # The scheduler's HTTP server on a free loopback port: its default, 8787, may be taken
    # by another cluster on the machine (which would only give a warning on standard error).
    # The worker processes start with SIGINT ignored (they inherit it): Ctrl-C at the
    # terminal reaches the whole process group, and it is this process that stops the run
    # and closes the cluster, with one line; the workers would each print a traceback.
    try:
        previous = signal.signal(signal.SIGINT, signal.SIG_IGN)
    except ValueError:  # not the main thread: signals are not ours to set
        previous = None
    try:
        cluster = LocalCluster(n_workers=workers or os.cpu_count() or 1, threads_per_worker=1, processes=True,
                               dashboard_address="127.0.0.1:0", silence_logs=logging.CRITICAL)
    finally:
        if previous is not None:
            signal.signal(signal.SIGINT, previous)
    return Client(cluster), cluster


def run(settings, files, output, *, scheduler=None, workers=None, client=None,
        partition_size=None, progress=False):
    """Converts the files into the directory output (made if needed) on a Dask cluster:
    `client` when given, else the scheduler at `scheduler`, else a new LocalCluster of
    `workers` processes. progress: show Dask's progress bar on standard error. Returns a
    BulkResult; raises OrvekError (ResourceError for resources that cannot be loaded) when
    the run fails, keeping the partitions finished so far for a rerun."""
    settings = settings.check()
    if settings.resources:
        settings = linemod.Settings(**{**asdict(settings), "resources": os.path.abspath(settings.resources),
                                       "groups": tuple(settings.groups)})
    output = os.path.abspath(output)
    os.makedirs(os.path.join(output, STATE_DIR), exist_ok=True)
    names = list(files)  # as the caller gave them, for the report
    files = [os.path.abspath(path) for path in files]
    if partition_size is None:
        # A rerun keeps the partitions of the run it continues; a new run sizes them from
        # the input and the number of workers.
        partition_size = _recorded_partition_size(output)
    if partition_size is None:
        count = workers or (len(client.scheduler_info()["workers"]) if client is not None else 0) or \
            os.cpu_count() or 1
        partition_size = default_partition_size(sum(os.path.getsize(path) for path in files), count)
    lock = _OutputLock(output)
    try:
        return _run_locked(settings, files, names, output, scheduler, workers, client, partition_size, progress)
    finally:
        lock.release()


def _run_locked(settings, files, names, output, scheduler, workers, client, partition_size, progress):
    scans = [scan_file(path, partition_size) for path in files]
    _check_job(output, settings, files, partition_size, scans)
    _remove_temporaries(output)
    extension = "jsonl" if settings.format == "json" else "txt"
    partitions = plan(files, partition_size, extension, scans)
    stats = {p.name: _finished(output, p) for p in partitions}
    todo = [p for p in partitions if stats[p.name] is None]
    result = BulkResult(output=output, partitions=len(partitions), written=len(todo),
                        skipped=len(partitions) - len(todo))
    if todo:
        own = client is None
        cluster = None
        if own:
            client, cluster = _connect(scheduler, workers)
        try:
            for name, value in _run_on(client, settings, todo, output, progress).items():
                stats[name] = value
        finally:
            if own:
                _close_quietly(client, cluster)
        _remove_temporaries(output)
    first_line = {}
    for p in partitions:
        s = stats[p.name]
        base = first_line.get(p.file_index, 0)
        first_line[p.file_index] = base + s["lines_in"]
        result.lines_in += s["lines_in"]
        result.lines_out += s["lines_out"]
        result.bad_count += s["bad_count"]
        result.bad_lines.extend((names[p.file_index], base + number, problem) for number, problem in s["bad"])
    return result


def _close_quietly(client, cluster):
    """Closes the client and the local cluster; a scheduler that is already gone is no
    error of the run's."""
    for closing in (client, cluster):
        if closing is None:
            continue
        try:
            closing.close()
        except Exception:
            pass


def _run_on(client, settings, todo, output, progress):
    """Runs the partitions on the client's cluster: {partition name: counts}."""
    from distributed import progress as dask_progress
    token = uuid.uuid4().hex[:8]
    # Every worker loads the resources first, as a task of its own on its task thread (one
    # that dies meanwhile lets another worker take its load task).
    loads = [client.submit(preload, settings, key="orvek-bulk-load-%s-%s" % (token, k), workers=[address],
                           allow_other_workers=True, pure=False)
             for k, address in enumerate(client.scheduler_info()["workers"])]
    try:
        client.gather(loads)
    except OrvekError:
        raise
    except Exception as error:
        hint = (" (the workers' python3 must find the orvek_nlp package: install it on every worker, or set "
                "PYTHONPATH for them)" if isinstance(error, ImportError) else "")
        raise OrvekError("the workers could not load the resources: %s: %s%s"
                         % (type(error).__name__, error, hint)) from None
    futures = [client.submit(process_partition, settings, p, output, key="orvek-bulk-%s-%s" % (p.name, token),
                             pure=False) for p in todo]
    try:
        if progress:
            with redirect_stdout(sys.stderr):
                dask_progress(futures)
        values = client.gather(futures)
    except OrvekError:
        client.cancel(futures)
        raise
    except Exception as error:
        client.cancel(futures)
        raise OrvekError("the bulk run failed (%s: %s); the partitions finished so far are kept, a rerun does the "
                         "rest" % (type(error).__name__, error)) from None
    return {p.name: value for p, value in zip(todo, values)}
