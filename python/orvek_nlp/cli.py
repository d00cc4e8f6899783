"""The `orvek-nlp` command (also `python3 -m orvek_nlp`): tag or classify UTF-8 text line
by line, one output line per input line, in one process or, with --output, as a bulk run
over files on a Dask cluster (orvek_nlp.bulk).

Exit statuses as ner-tag's: 0 success, 1 an input file could not be read (the others were
processed) or the output could not be written, 2 bad options or missing or broken
resources (or a failed bulk run).
"""
import argparse
import os
import sys

from . import lines as linemod
from ._version import __version__
from ._native import OrvekError

PROGRAM = "orvek-nlp"
EXIT_OK, EXIT_INPUT, EXIT_USAGE = 0, 1, 2

DESCRIPTION = {
    "tag": "Marks named entities in Chinese text, one output line per input line.",
    "classify": "Assigns a category to each line (a headline or a document).",
}
EPILOG = {
    "tag": """\
entity classes: Nh persons, Ns places, Ni organisations, Nz other names, Nr dates,
  Nt times, Nm numbers.
input and output:
  raw (default)   UTF-8 text; json writes {"entities": [{"start": 0, "end": 2, "text":
                  "李明", "class": "Nh"}, ...]} (character offsets into the line, end
                  exclusive), bracketed writes the line as [李明]Nh到[上海]Ns参加会议。
  segmented       word/pos tokens (李明/nh 到/v); json offsets count the words joined
                  without blanks; bracketed, tagged and merged are ner-tag's formats.
""",
    "classify": """\
input and output:
  raw (default)   UTF-8 text, segmented with jieba as the bundled model was trained
  words           the document's words separated by blanks (as doc-classify reads)
  json writes {"class": "体育"}, {"class": ["体育", "娱乐"]} when the two best are close,
  {"class": null, "reason": ...} when no word of the line is known; with --top K also
  "top": [{"class": "体育", "probability": 0.93}, ...]. plain writes the category alone
  (as doc-classify): one name, two joined by " or ", or the classifier's message.
""",
}
BAD_LINES = {
    "tag": """
A line that is not valid in the input encoding (or, for segmented input, has a character
without a GBK form) or holds a NUL byte is reported on standard error with its line
number and replaced by {"error": ...} in json output or copied unchanged in
bracketed/tagged/merged output; a line over --max-line-bytes gives {"error": ...} or an
empty line.""",
    "classify": """
A line that is not valid in the input encoding, holds a NUL byte or is longer than
--max-line-bytes is reported on standard error with its line number and replaced by
{"error": ...} in json output or an empty line in plain output.""",
}
COMMON_EPILOG = """
Reads the FILEs in turn, or standard input when there are none ("-" also means standard
input). With standard error on a terminal a progress line counts the lines done.

bulk runs (--output DIR, on Dask): the FILEs are cut into partitions of about
--partition-size bytes at line ends, and each partition becomes one file in DIR named
NNNN-FILE.PPPPP.EXT; `cat DIR/*.EXT` gives exactly what the single-process command prints.
Without --scheduler a local cluster with --workers processes (default: one per core) is
started. A rerun into the same DIR skips the partitions already written. The resources
are read by path on every worker: give --resources a path that all workers see.

Exit status: 0 success, 1 an input file could not be read, 2 bad options, missing or
broken resources, or a failed bulk run.
"""


class _Parser(argparse.ArgumentParser):
    """argparse with messages in the form of the other programs: "orvek-nlp tag: ..." and
    a pointer to --help, exit status 2."""

    def error(self, message):
        self.exit(EXIT_USAGE, "%s: %s\nTry '%s --help' for more information.\n" % (self.prog, message, self.prog))


def _size(text):
    units = {"k": 1 << 10, "m": 1 << 20, "g": 1 << 30}
    value = text.strip().lower().rstrip("b")
    scale = units.get(value[-1:], 1)
    if value[-1:] in units:
        value = value[:-1]
    try:
        size = int(value) * scale
    except ValueError:
        raise argparse.ArgumentTypeError("a size like 16M, 512k or 100000, not %r" % text) from None
    if size < 1:
        raise argparse.ArgumentTypeError("must be at least 1 byte")
    return size


def _workers(text):
    try:
        count = int(text)
    except ValueError:
        count = 0
    if not 1 <= count <= 1024:
        raise argparse.ArgumentTypeError("a number from 1 to 1024, not %r" % text)
    return count


def _directory(text):
    if not text:
        raise argparse.ArgumentTypeError("needs a directory")
    return text


def _groups(text):
    groups = tuple(group for group in text.split(",") if group)
    for group in groups:
        if group not in linemod.GROUPS:
            raise argparse.ArgumentTypeError("unknown group %r (names, times, numbers)" % group)
    return groups


def build_parser():
    parser = _Parser(prog=PROGRAM, description="Chinese named entities and document categories over "
                     "UTF-8 text, line by line; in one process or on a Dask cluster.",
                     epilog="Run '%s tag --help' or '%s classify --help' for the options." % (PROGRAM, PROGRAM))
    parser.add_argument("--version", action="version", version="%s (orvek_nlp) %s" % (PROGRAM, __version__))
    commands = parser.add_subparsers(dest="task", metavar="tag|classify|serve", parser_class=_Parser)
    commands.required = True
    for task in ("tag", "classify"):
        sub = commands.add_parser(task, help=DESCRIPTION[task], description=DESCRIPTION[task],
                                  epilog=EPILOG[task] + BAD_LINES[task] + "\n" + COMMON_EPILOG, formatter_class=argparse.RawDescriptionHelpFormatter)
        if task == "tag":
            sub.add_argument("--input", choices=("raw", "segmented"), default="raw", help="kind of input (default raw)")
            sub.add_argument("--format", choices=("json", "bracketed", "tagged", "merged"), default="json",
                             help="output format (default json; tagged and merged need segmented input)")
            sub.add_argument("--groups", type=_groups, default=linemod.GROUPS, metavar="LIST",
                             help="entity groups to mark, comma-separated from names, times, numbers (default all)")
            sub.add_argument("--tagset", choices=("platform", "pku", "jieba"), default="platform",
                             help="with --input segmented: the input's part-of-speech tags, platform (default: the "
                                  "1998 People's Daily tags with nh persons, ni organisations, nt time words), pku "
                                  "(the corpus's own nr, nt, t) or jieba (nr, nrfg, nt, t, uj, eng ...)")
        else:
            sub.add_argument("--input", choices=("raw", "words"), default="raw", help="kind of input (default raw)")
            sub.add_argument("--format", choices=("json", "plain"), default="json", help="output format (default json)")
            sub.add_argument("--top", type=_workers, default=0, metavar="K",
                             help="json: also the K most probable classes with their probabilities")
        sub.add_argument("--version", action="version", version="%s (orvek_nlp) %s" % (PROGRAM, __version__))
        sub.add_argument("--encoding", choices=("utf8", "gbk"), default="utf8",
                         help="of the input and the output (default utf8), as ner-tag's")
        sub.add_argument("--resources", metavar="DIR", type=_directory,
                         help="resource directory (default: the bundled resources)")
        sub.add_argument("--threads", type=_workers, default=1, metavar="N",
                         help="convert raw text on N threads of this process (default 1); the output stays in "
                              "input order")
        sub.add_argument("--max-line-bytes", type=_size, default=linemod.DEFAULT_MAX_LINE_BYTES, metavar="N",
                         help="longest line to convert, in bytes (default %d); a longer line is reported and "
                              "replaced by an error object (json) or an empty line" % linemod.DEFAULT_MAX_LINE_BYTES)
        bulk = sub.add_argument_group("bulk runs on Dask")
        bulk.add_argument("--output", metavar="DIR", help="write one file per input partition into DIR")
        where = bulk.add_mutually_exclusive_group()
        where.add_argument("--workers", type=_workers, metavar="N",
                           help="start a local cluster of N worker processes (default: one per core)")
        where.add_argument("--scheduler", metavar="ADDRESS", help="use the cluster of this scheduler (tcp://host:8786)")
        bulk.add_argument("--partition-size", type=_size, default=None, metavar="SIZE",
                          help="bytes per partition, cut at line ends (default: four partitions per worker, "
                               "within 256k and 16M; a rerun keeps the size of the run it continues)")
        sub.add_argument("files", nargs="*", metavar="FILE")
    serve = commands.add_parser("serve", help="Serves entities and categories over HTTP (orvek-server).",
                                description="Runs orvek-server: POST /v1/entities and /v1/classify, GET /v1/health "
                                            "and a page at /; see docs/server.md. Unset options take the "
                                            "program's defaults.")
    serve.add_argument("--host", help="address to listen on (default 127.0.0.1)")
    serve.add_argument("--port", help="port (default 8080; 0: any free port, printed on standard output)")
    serve.add_argument("--threads", type=_workers, metavar="N", help="requests served at once (default: the cores)")
    serve.add_argument("--max-bytes", type=_size, metavar="SIZE", help="largest request body (default 4M)")
    serve.add_argument("--resources", metavar="DIR", type=_directory,
                       help="raw-text tagger resources (default: the bundled resources/ner-raw)")
    serve.add_argument("--classifier-resources", metavar="DIR", type=_directory,
                       help="classifier resources (default: the bundled resources/classifier)")
    return parser


class Progress:
    """"orvek-nlp: [####      ] 40% 12000 lines" on standard error, rewritten in place, only
    when standard error is a terminal (the percentage when every input is a regular file);
    messages start on a line of their own."""
    STEP = 1000

    def __init__(self, total_bytes=None):
        self.enabled = sys.stderr.isatty()
        self.total = total_bytes
        self.lines = 0
        self.bytes = 0
        self.open = False

    def advance(self, nbytes):
        self.lines += 1
        self.bytes += nbytes
        if self.enabled and self.lines % self.STEP == 0:
            self._draw("")

    def _draw(self, end):
        if self.total:
            share = min(1.0, self.bytes / self.total)
            text = "[%-20s] %3d%% %d lines" % ("#" * int(20 * share), int(100 * share), self.lines)
        else:
            text = "%d lines" % self.lines
        sys.stderr.write("\r%s: %s%s" % (PROGRAM, text, end))
        sys.stderr.flush()
        self.open = not end

    def finish(self):
        if self.enabled and (self.open or self.lines >= self.STEP):
            self._draw(", done\n")

    def complain(self, message):
        complain(message, self)


def complain(message, progress=None):
    try:
        if sys.stdout is not None:
            sys.stdout.flush()
    except (OSError, ValueError):
        pass
    if progress is not None and progress.open:
        sys.stderr.write("\n")
        progress.open = False
    sys.stderr.write("%s: %s\n" % (PROGRAM, message))
    sys.stderr.flush()


def input_lines(files, progress, max_line_bytes):
    """(name, line number, line bytes without its end, or None for a line longer than
    max_line_bytes, which is read past but not kept) over the files in turn; a file that
    cannot be opened is reported and skipped. Returns through StopIteration's value whether
    a file failed."""
    failed = False
    for name in files or ["-"]:
        if name == "-":
            stream, shown = sys.stdin.buffer, "standard input"
        else:
            try:
                stream, shown = open(name, "rb"), name
            except OSError as error:
                progress.complain("cannot read %s: %s" % (name, error.strerror))
                failed = True
                continue
        try:
            number = 0
            while True:
                try:
                    raw = stream.readline(max_line_bytes + 2)
                    if len(raw) == max_line_bytes + 2 and not raw.endswith(b"\n"):
                        # Too long: the rest of the line is read in pieces and dropped.
                        while raw and not raw.endswith(b"\n"):
                            raw = stream.readline(1 << 20)
                        number += 1
                        yield shown, number, None
                        continue
                except OSError as error:
                    progress.complain("error while reading %s: %s" % (shown, error.strerror))
                    failed = True
                    break
                if not raw:
                    break
                number += 1
                if number == 1 and raw.startswith(b"\xef\xbb\xbf"):
                    raw = raw[3:]  # a UTF-8 byte-order mark: no text, as ner-tag skips it
                yield shown, number, raw
        finally:
            if stream is not sys.stdin.buffer:
                stream.close()
    return failed


def settings_from(args):
    resources = os.path.abspath(args.resources) if args.resources else None
    groups = getattr(args, "groups", linemod.GROUPS)
    return linemod.Settings(task=args.task, input=args.input, format=args.format, resources=resources,
                            groups=tuple(groups), max_line_bytes=args.max_line_bytes,
                            tagset=getattr(args, "tagset", "platform"), top=getattr(args, "top", 0),
                            encoding=args.encoding).check()


# Lines converted in one call of the client layer: a batch is converted, then written.
BATCH_LINES = 2048
BATCH_BYTES = 1 << 20


def run_single(args, settings):
    converter = linemod.LineConverter(settings)
    total = None
    if args.files and all(name != "-" and os.path.isfile(name) for name in args.files):
        total = sum(os.path.getsize(name) for name in args.files)
    progress = Progress(total)
    interactive = any(name == "-" for name in args.files or ["-"]) and sys.stdin.isatty()
    out = sys.stdout.buffer
    reader = input_lines(args.files, progress, settings.max_line_bytes)
    threads = getattr(args, "threads", 1) or 1
    failed = False
    batch = []  # (name, number, line or None, bytes read)

    def flush():
        results = converter.convert_many([line for _, _, line, _ in batch], threads)
        for (name, number, _, size), (result, problem) in zip(batch, results):
            if problem:
                progress.complain("%s, line %d: %s" % (name, number, problem))
            out.write(result + b"\n")
            progress.advance(size)
        if interactive:
            out.flush()
        batch.clear()

    batched = 0
    while True:
        try:
            name, number, raw = next(reader)
        except StopIteration as end:
            failed = bool(end.value)
            break
        line = None if raw is None else linemod.strip_line_end(raw)
        batch.append((name, number, line, 0 if raw is None else len(raw)))
        batched += 0 if raw is None else len(raw)
        if interactive or len(batch) >= BATCH_LINES or batched >= BATCH_BYTES:
            flush()
            batched = 0
    if batch:
        flush()
    progress.finish()
    converter.close()
    out.flush()
    return EXIT_INPUT if failed else EXIT_OK


def run_bulk(args, settings):
    from . import bulk
    if not args.files or "-" in args.files:
        raise _UsageError("a bulk run (--output) reads FILEs, not standard input")
    missing = [name for name in args.files if not os.path.isfile(name)]
    for name in missing:
        complain("cannot read %s: %s" % (name, "not a regular file" if os.path.exists(name)
                                         else "No such file or directory"))
    files = [name for name in args.files if name not in missing]
    if not files:
        return EXIT_INPUT
    try:
        result = bulk.run(settings, files, args.output, scheduler=args.scheduler, workers=args.workers,
                          partition_size=args.partition_size,
                          progress=sys.stderr.isatty())
    except OSError as error:
        # Not the output of this process: the run's own files or the cluster.
        raise OrvekError("the bulk run failed: %s" % (error.strerror or error)) from None
    for name, number, problem in result.bad_lines:
        complain("%s, line %d: %s" % (name, number, problem))
    if result.bad_count > len(result.bad_lines):
        complain("%d more lines could not be converted" % (result.bad_count - len(result.bad_lines)))
    print("%s: %d lines in, %d lines out, %d could not be converted; %s written, %d already done, in %s"
          % (PROGRAM, result.lines_in, result.lines_out, result.bad_count,
             "1 partition" if result.written == 1 else "%d partitions" % result.written, result.skipped,
             args.output), flush=True)
    return EXIT_INPUT if missing else EXIT_OK


class _UsageError(Exception):
    pass


def serve(args):
    """`orvek-nlp serve`: orvek-server in place of this process, with the options given.
    The program is in the bin/ directory beside the libraries' (build/bin for build/lib;
    <prefix>/bin for <prefix>/lib or <prefix>/lib/<multiarch>), else on PATH."""
    import shutil
    from ._native import library_dir
    try:
        places = [os.path.normpath(os.path.join(library_dir(), up, "bin", "orvek-server"))
                  for up in ("..", os.path.join("..", ".."))]
    except OrvekError:
        places = []
    program = next((p for p in places if os.access(p, os.X_OK)), None) or shutil.which("orvek-server")
    if program is None:
        where = " or ".join(sorted({os.path.dirname(p) for p in places}))
        complain("serve: orvek-server was not found%s nor on PATH; build the project (./run build)"
                 % (" in " + where if where else ""))
        return EXIT_USAGE
    command = [program]
    for option, value in (("--host", args.host), ("--port", args.port), ("--threads", args.threads),
                          ("--max-bytes", args.max_bytes), ("--tagger-resources", args.resources),
                          ("--classifier-resources", args.classifier_resources)):
        if value is not None:
            command += [option, str(value)]
    sys.stdout.flush()
    os.execv(program, command)


def main(argv=None):
    if sys.stderr is None:
        # Standard error is closed: the messages have nowhere to go, the work goes on.
        sys.stderr = open(os.devnull, "w")
    parser = build_parser()
    args = parser.parse_args(argv)
    if args.task == "serve":
        return serve(args)
    if sys.stdout is None:
        complain("cannot write the output: standard output is closed")
        return EXIT_INPUT
    prog = "%s %s" % (PROGRAM, args.task)
    if (args.workers or args.scheduler or args.partition_size) and not args.output:
        parser.exit(EXIT_USAGE, "%s: --workers, --scheduler and --partition-size go with --output DIR\n"
                    "Try '%s --help' for more information.\n" % (prog, prog))
    try:
        settings = settings_from(args)
    except ValueError as error:
        parser.exit(EXIT_USAGE, "%s: %s\nTry '%s --help' for more information.\n" % (prog, error, prog))
    try:
        if args.output:
            return run_bulk(args, settings)
        return run_single(args, settings)
    except _UsageError as error:
        parser.exit(EXIT_USAGE, "%s: %s\nTry '%s --help' for more information.\n" % (prog, error, prog))
    except OrvekError as error:
        complain(str(error))
        return EXIT_USAGE
    except KeyboardInterrupt:
        complain("interrupted")
        return 130
    except BrokenPipeError:
        # The reader went away (`| head`): end at once by SIGPIPE, as ner-tag and
        # doc-classify do, so a shell sees the same status (141) from every program and no
        # flush of the dead pipe is tried at exit.
        import signal
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
        os.kill(os.getpid(), signal.SIGPIPE)
        return EXIT_INPUT  # where SIGPIPE does not end the process
    except OSError as error:
        what = "the output" if error.filename is None else error.filename
        complain("cannot write %s: %s" % (what, error.strerror or error))
        return EXIT_INPUT
