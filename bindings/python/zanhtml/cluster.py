"""A corpus on a Dask cluster: as a dask.bag for your own computation, or scanned by the
command-line tool into one JSON line per document, in input order.

    import zanhtml, zanhtml.cluster
    bag = zanhtml.cluster.documents(["crawl/"])        # (name, body) pairs
    bag.map(lambda doc: zanhtml.summary(doc[1])["events"]["OnTag"]).sum().compute()

    python3 -m zanhtml.cluster [--scheduler ADDRESS] [--workers N] [--serial] [-o OUT] PATH...

PATH is a file, a folder or a glob pattern ('**' goes down folders). A folder gives its
files as qzscan -r picks them: at every level below it, the files whose names end in .html,
.htm, .xhtml, .warc or .warc.gz in any case of letters, in byte order of their whole paths;
links to folders are not followed. A .warc or
.warc.gz file gives one document per HTML document in it, named by its WARC-Target-URI.
Each line is

    {"file": NAME, "bytes": N, "events": {KIND: COUNT}, "errors": {NUMBER: COUNT},
     "tags": {NAME: COUNT}}

counted over the text the component scans (lines end in CR LF), tag names in lower case.
Names are written as qzscan --format=jsonl writes them: each byte of a path or URI as its
ISO 8859-1 character, so every line is valid UTF-8 JSON whatever the bytes. A document that
cannot be scanned (unreadable, damaged, undecodable, a block over 2 GiB) gives
{"file": NAME, "error": TEXT} and the run goes on. Workers read every file in pieces.

Without --scheduler a LocalCluster of N worker processes (one thread each) runs on this
machine; with it, the scheduler at ADDRESS is used, and every worker must be able to import
zanhtml and read the paths. --serial computes the same lines in this process, without Dask.

Exit status: 0 every document scanned; 1 at least one error line; 2 bad usage; 3 the
scheduler could not be reached or the cluster failed; 4 the output could not be written
(an unwritable OUT, a closed pipe); 130 interrupted. Each failure is one line on stderr.
"""
import argparse
import glob
import json
import os
import signal
import stat
import sys
import warnings

import zanhtml

HTML_SUFFIXES = (".html", ".htm", ".xhtml")
WARC_SUFFIXES = (".warc", ".warc.gz")
# Files of one task: enough work to outweigh the cost of a task and of its result's trip to
# the client (a task of 4 MB took about as long to schedule as to scan), few enough to spread
# over the workers.
TASK_BYTES = 16 * 1024 * 1024
TASK_FILES = 512
PROGRAM = "python3 -m zanhtml.cluster"


def is_warc(path):
    return path.lower().endswith(WARC_SUFFIXES)


DOCUMENT_ENDINGS = tuple(e.encode() for e in HTML_SUFFIXES + WARC_SUFFIXES)


def is_document(name):
    """Whether a folder's entry is taken by its name: one of the endings, ASCII letters in
    any case (bytes.lower folds nothing else)."""
    return os.fsencode(name).lower().endswith(DOCUMENT_ENDINGS)


def folder_inputs(folder):
    """The inputs a folder gives, as qzscan -r picks them: at every level, the regular files
    (or links to one; a broken link too, reported when read) whose names end in .html, .htm,
    .xhtml, .warc or .warc.gz in any case, in the byte order of their whole paths; links to
    folders are not followed; a subfolder that cannot be read is an input with its reason."""
    found = []

    def unreadable(error):
        found.append((error.filename, "cannot read the folder '%s': %s" % (
            error.filename, reason(error))))

    for at, _, files in os.walk(folder, onerror=unreadable, followlinks=False):
        for name in files:
            if not is_document(name):
                continue
            path = os.path.join(at, name)
            try:
                kind = os.stat(path).st_mode
            except OSError:
                kind = None  # a broken link: listed, and reported when its turn comes
            if kind is None or stat.S_ISREG(kind):
                found.append((path, None))
    return sorted(found, key=lambda item: os.fsencode(item[0]))


def folder_files(folder):
    """The files of folder_inputs(folder)."""
    return [path for path, error in folder_inputs(folder) if error is None]


def expand(paths):
    """The inputs in order: (path, None) for a file to read, (path, error) for a PATH that
    names nothing."""
    inputs = []
    for given in paths:
        if os.path.isdir(given):
            inputs.extend(folder_inputs(given))
        elif os.path.lexists(given) or not glob.has_magic(given):
            inputs.append((given, None))
        else:
            matches = sorted((p for p in glob.glob(given, recursive=True) if not os.path.isdir(p)),
                             key=os.fsencode)
            if matches:
                inputs.extend((p, None) for p in matches)
            else:
                inputs.append((given, "no file matches the pattern"))
    return inputs


def tasks(inputs):
    """The inputs cut into tasks, in order: each WARC file alone, other files in groups."""
    group, size = [], 0
    for path, error in inputs:
        if error is None and is_warc(path):
            if group:
                yield group
                group, size = [], 0
            yield [(path, None)]
            continue
        group.append((path, error))
        try:
            size += os.path.getsize(path) if error is None else 0
        except OSError:
            pass
        if size >= TASK_BYTES or len(group) >= TASK_FILES:
            yield group
            group, size = [], 0
    if group:
        yield group


def latin1(text):
    """A path, URI or message as qzscan's JSON writes it: each byte its ISO 8859-1 character
    (a path's undecodable bytes come back as they were)."""
    return text.encode("utf-8", "surrogateescape").decode("latin-1")


def reason(error):
    if isinstance(error, OSError) and error.strerror:
        return error.strerror
    return str(error) or type(error).__name__


class DocumentError(Exception):
    """A document that could not be read: name (the path or URI) and reason."""

    def __init__(self, name, reason):
        super().__init__("%s: %s" % (name, reason))
        self.name = name
        self.reason = reason


# What can go wrong with one document: an unreadable file (OSError), a damaged record or
# body (WarcError, a ValueError), a block over 2 GiB (ValueError), no memory for it.
DOCUMENT_FAILURES: tuple[type[Exception], ...] = (OSError, ValueError, MemoryError)


def visit(group, document, failure, stream):
    """Calls document(name, body, uri) for each document of a task's inputs, in order, and
    failure(name, text, uri) for each one that cannot be read: name is a path, or with uri
    a crawl document's WARC-Target-URI (its bytes read as Latin-1). body is bytes, or with
    stream a binary file to read in pieces (valid during the call)."""
    for path, error in group:
        if error is not None:
            failure(path, error, False)
            continue
        if is_warc(path):
            def damaged(err, path=path):
                failure(path, str(err), False)

            try:
                for uri, body in zanhtml.warc_documents(path, on_error=damaged, stream=stream):
                    try:
                        document(uri, body, True)
                    except DOCUMENT_FAILURES as err:
                        failure(uri, reason(err), True)
            except (OSError, MemoryError) as err:
                failure(path, "cannot read '%s': %s" % (path, reason(err)), False)
            continue
        try:
            with open(path, "rb", buffering=0) as f:
                document(path, f if stream else f.read(), False)
        except OSError as err:
            failure(path, "cannot read '%s': %s" % (path, reason(err)), False)
        except DOCUMENT_FAILURES as err:
            failure(path, reason(err), False)


def summarize_group(group):
    """The records of one task's inputs, as the command-line tool writes them; runs on a
    worker. Each document is scanned in pieces."""
    records = []

    def document(name, body, uri):
        counts = zanhtml.summary(body)
        records.append({
            "file": name if uri else latin1(name),
            "bytes": counts["bytes"],
            "events": counts["events"],
            "errors": {str(number): count for number, count in sorted(counts["errors"].items())},
            "tags": dict(sorted(counts["tags"].items())),
        })

    def failure(name, text, uri):
        records.append({"file": name if uri else latin1(name), "error": latin1(text)})

    visit(group, document, failure, stream=True)
    return records


def encode(records):
    """Records as the tool's lines: UTF-8 JSON, one a line."""
    return "".join(json.dumps(r, ensure_ascii=False, separators=(",", ":")) + "\n"
                   for r in records).encode("utf-8")


def encoded_part(records):
    """A partition of summaries() as one piece of output, made on the worker: its lines and
    how many are errors (one object to send back, not a record each)."""
    records = list(records)
    return [(encode(records), sum("error" in r for r in records))]


def read_group(group, errors):
    """The (name, body) pairs of one task's inputs; runs on a worker."""
    pairs = []

    def failure(name, text, uri):
        if errors == "raise":
            raise DocumentError(name, text)

    visit(group, lambda name, body, uri: pairs.append((name, body)), failure, stream=False)
    return pairs


def _bag(paths, function, **arguments):
    import dask.bag
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    import dask
    groups = list(tasks(expand([os.fspath(p) for p in paths])))
    # One task's inputs a partition, one task each: the workers read the files, not the
    # client. pure=False: the same paths read twice are two tasks (the files may change).
    return dask.bag.from_delayed([dask.delayed(function, pure=False)(group, **arguments)
                                  for group in groups])


def documents(paths, *, errors="raise"):
    """A dask.bag of (name, body) for the documents of paths (files, folders, glob patterns
    and crawls, as the command-line tool takes them), read by the workers: name is the path,
    or a crawl document's WARC-Target-URI (bytes read as Latin-1); body is bytes. A document
    that cannot be read raises DocumentError in its task (errors="raise") or is left out
    (errors="skip")."""
    if errors not in ("raise", "skip"):
        raise ValueError('errors is "raise" or "skip"')
    return _bag(paths, read_group, errors=errors)


def summaries(paths):
    """A dask.bag of the command-line tool's records, one per document of paths, in input
    order: {"file", "bytes", "events", "errors", "tags"}, or {"file", "error"} for a document
    that cannot be scanned. The workers scan every document in pieces."""
    return _bag(paths, summarize_group)


# The command-line tool.

class Failure(Exception):
    """Ends the run with one line on stderr and an exit status."""

    def __init__(self, status, text):
        super().__init__(text)
        self.status = status


class Output:
    """The lines, as UTF-8, to a file or standard output; a failed write is Failure(4)."""

    def __init__(self, path):
        self.path = path
        if path is None:
            self.file = sys.stdout.buffer
        else:
            try:
                self.file = open(path, "wb")
            except OSError as err:
                raise Failure(4, "cannot write '%s': %s" % (path, reason(err))) from None
        self.errors = 0

    def write(self, lines, errors):
        """Lines already encoded, of which errors are error lines."""
        self.errors += errors
        self._do(self.file.write, lines)

    def flush(self):
        """After each task's lines: a reader of the output sees the run go on."""
        self._do(self.file.flush)

    def close(self):
        self._do(self.file.flush)
        if self.path is not None:
            self._do(self.file.close)

    def _do(self, step, *arguments):
        try:
            step(*arguments)
        except OSError as err:
            if self.path is None:
                # Nothing more reaches standard output: the interpreter's own flush at exit
                # would report the same failure again.
                devnull = os.open(os.devnull, os.O_WRONLY)
                os.dup2(devnull, sys.stdout.fileno())
                os.close(devnull)
            where = "standard output" if self.path is None else "'%s'" % self.path
            raise Failure(4, "cannot write %s: %s" % (where, reason(err))) from None


def run_serial(groups, output):
    for group in groups:
        for lines, errors in encoded_part(summarize_group(group)):
            output.write(lines, errors)
        output.flush()


def run_on(client, bag, output, ahead):
    """Computes the bag's partitions and writes their output in input order, each partition
    encoded on its worker. The partitions go to the cluster in batches of `ahead` (each
    delayed partition carries the whole bag's graph: one submission a batch, not one a
    partition), the next batch while the one before is written."""
    parts = bag.map_partitions(encoded_part).to_delayed(optimize_graph=True)
    batches = [parts[at:at + ahead] for at in range(0, len(parts), ahead)]
    pending = client.compute(batches[0]) if batches else []
    for number in range(len(batches)):
        running = pending
        pending = client.compute(batches[number + 1]) if number + 1 < len(batches) else []
        for future in running:
            for lines, errors in future.result():
                output.write(lines, errors)
            output.flush()


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog=PROGRAM,
        description="Scan HTML files and WARC crawls on a Dask cluster; one JSON line per "
        "document, in input order.",
        epilog="Exit status: 0 every document scanned, 1 at least one error line, 2 bad "
        "usage, 3 the scheduler could not be reached or the cluster failed, 4 the output "
        "could not be written, 130 interrupted.")
    parser.add_argument("paths", metavar="PATH", nargs="+",
                        help="a file, a folder or a glob pattern; .warc and .warc.gz files "
                        "are crawls")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="the Dask scheduler to use (tcp://HOST:8786); default: a "
                        "LocalCluster on this machine")
    parser.add_argument("--timeout", metavar="SECONDS", type=float, default=30,
                        help="how long to try to reach the scheduler (default %(default)s)")
    parser.add_argument("--workers", metavar="N", type=int, default=os.cpu_count() or 1,
                        help="worker processes of the LocalCluster (default: the number of "
                        "CPUs, %(default)s here)")
    parser.add_argument("--serial", action="store_true",
                        help="compute the same lines in this process, without Dask")
    parser.add_argument("-o", "--output", metavar="OUT",
                        help="write the lines to OUT instead of standard output")
    args = parser.parse_args(argv)
    if args.workers < 1:
        parser.error("--workers must be at least 1")
    if args.timeout <= 0:
        parser.error("--timeout must be above 0")
    if args.serial and args.scheduler:
        parser.error("--serial and --scheduler exclude each other")
    return args


def quiet_dask():
    """Dask's own warnings (a worker closing, a comm lost at Ctrl-C) stay off stderr, which
    carries this tool's one line."""
    import logging
    for name in ("distributed", "tornado", "asyncio"):
        logging.getLogger(name).setLevel(logging.CRITICAL)


def interrupted():
    """Says so, once; what the cluster's shutdown reports after that (a task cancelled, a
    comm closed) is not for the reader of stderr, and a second Ctrl-C does not cut the
    shutdown short."""
    global _interrupted
    if _interrupted:
        return
    _interrupted = True
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    print("%s: interrupted" % PROGRAM, file=sys.stderr, flush=True)
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, sys.stderr.fileno())
    os.close(devnull)


_interrupted = False


def run(args, output):
    if args.serial:
        run_serial(list(tasks(expand(args.paths))), output)
        return
    import logging

    quiet_dask()
    from dask.distributed import Client, LocalCluster

    # As "python3 -m zanhtml.cluster" this file is __main__, whose functions Dask would
    # ship by value; the workers import the module's own instead.
    from zanhtml.cluster import summaries
    bag = summaries(args.paths)
    if args.scheduler:
        try:
            client = Client(args.scheduler, timeout=args.timeout)
        except (OSError, TimeoutError, ValueError) as err:
            raise Failure(3, "cannot reach the scheduler at %s: %s" % (args.scheduler,
                                                                      reason(err))) from None
        with client:
            try:
                workers = max(1, len(client.scheduler_info().get("workers", {})))
                run_on(client, bag, output, ahead=4 * workers)
            except KeyboardInterrupt:
                interrupted()
                raise
        return
    # The worker processes start with Ctrl-C ignored (a started Python keeps an ignored
    # SIGINT ignored): the terminal sends it to the whole process group, and only this
    # process is to answer it, by closing the cluster.
    previous = signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        # No dashboard: nobody looks at it, and a port taken by another cluster would be
        # warned about on stderr.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1,
                                   processes=True, dashboard_address=None,
                                   scheduler_kwargs={"dashboard": False},
                                   silence_logs=logging.CRITICAL)
    finally:
        signal.signal(signal.SIGINT, previous)
    with cluster, Client(cluster) as client:
        try:
            run_on(client, bag, output, ahead=4 * args.workers)
        except KeyboardInterrupt:
            interrupted()
            raise


def main(argv=None):
    args = parse_arguments(sys.argv[1:] if argv is None else argv)
    try:
        output = Output(args.output)
        try:
            run(args, output)
        finally:
            output.close()
    except Failure as failure:
        print("%s: %s" % (PROGRAM, failure), file=sys.stderr)
        return failure.status
    except KeyboardInterrupt:
        interrupted()
        return 130
    except Exception as err:  # the cluster's failures: a lost worker, a lost scheduler
        if type(err).__module__.split(".")[0] not in ("distributed", "dask", "tornado",
                                                      "asyncio", "concurrent"):
            raise
        print("%s: the cluster failed: %s: %s" % (PROGRAM, type(err).__name__, err),
              file=sys.stderr)
        return 3
    return 1 if output.errors else 0


if __name__ == "__main__":
    sys.exit(main())
