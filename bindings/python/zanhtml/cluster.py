"""Scans a corpus on a Dask cluster and writes one JSON line per document, in input order.

    python3 -m zanhtml.cluster [--scheduler ADDRESS] [--workers N] [--serial] [-o OUT] PATH...

PATH is a file, a folder (its .html, .htm, .xhtml, .warc and .warc.gz files, all levels
down, in sorted order) or a glob pattern ('**' goes down folders). A .warc or .warc.gz file
gives one line per HTML document in it, named by its WARC-Target-URI. Each line is

    {"file": NAME, "bytes": N, "events": {KIND: COUNT}, "errors": {NUMBER: COUNT},
     "tags": {NAME: COUNT}}

counted over the text the component scans (lines end in CR LF), tag names in lower case.
An input that cannot be read, or a damaged WARC record, gives {"file": NAME, "error": TEXT}
and the run goes on; the exit status is then 1.

Without --scheduler a LocalCluster of N worker processes (one thread each) runs on this
machine; with it, the scheduler at ADDRESS is used, and every worker must be able to import
zanhtml and read the paths. --serial computes the same lines in this process, without Dask.
"""
import argparse
import glob
import json
import os
import sys

from . import _zanhtml
from ._zanhtml import warc_documents

HTML_SUFFIXES = (".html", ".htm", ".xhtml")
WARC_SUFFIXES = (".warc", ".warc.gz")
# Files of one task: enough work to outweigh the cost of a task, few enough to spread.
TASK_BYTES = 4 * 1024 * 1024
TASK_FILES = 64


def is_warc(path):
    return path.lower().endswith(WARC_SUFFIXES)


def expand(paths):
    """The inputs in order: (path, None) for a file to read, (path, error) for a PATH that
    names nothing."""
    inputs = []
    for given in paths:
        if os.path.isdir(given):
            found = []
            for folder, subfolders, files in os.walk(given):
                subfolders.sort()
                for name in sorted(files):
                    if name.lower().endswith(HTML_SUFFIXES + WARC_SUFFIXES):
                        found.append(os.path.join(folder, name))
            inputs.extend((p, None) for p in found)
        elif os.path.exists(given) or not glob.has_magic(given):
            inputs.append((given, None))
        else:
            matches = sorted(p for p in glob.glob(given, recursive=True) if not os.path.isdir(p))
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


def document_line(name, body):
    events, errors, tags = _zanhtml.summarize(body)
    return False, json.dumps({
        "file": name,
        "bytes": len(body),
        "events": events,
        "errors": {str(number): count for number, count in sorted(errors.items())},
        "tags": dict(sorted(tags.items())),
    }, ensure_ascii=False, separators=(",", ":"))


def error_line(name, text):
    return True, json.dumps({"file": name, "error": text}, ensure_ascii=False,
                            separators=(",", ":"))


def reason(error):
    if isinstance(error, OSError) and error.strerror:
        return error.strerror
    return str(error) or type(error).__name__


def scan_task(group):
    """The lines of one task's inputs, each as (is_error, text); runs on a worker."""
    lines = []
    for path, error in group:
        if error is not None:
            lines.append(error_line(path, error))
            continue
        try:
            if is_warc(path):
                def damaged(err, path=path):
                    lines.append(error_line(path, str(err)))

                for uri, body in warc_documents(path, on_error=damaged):
                    lines.append(document_line(uri, body))
            else:
                with open(path, "rb") as f:
                    body = f.read()
                lines.append(document_line(path, body))
        except (OSError, MemoryError) as err:
            lines.append(error_line(path, "cannot read '%s': %s" % (path, reason(err))))
    return lines


def run_serial(groups, write):
    for group in groups:
        for line in scan_task(group):
            write(line)


def run_on(client, groups, write, ahead):
    """Submits the tasks, at most `ahead` at a time, and writes their lines in input order."""
    # Run as "python3 -m zanhtml.cluster" this file is __main__, whose functions Dask would
    # ship by value; the workers import the module's own instead.
    from zanhtml.cluster import scan_task as task
    pending = []
    for group in groups:
        # pure=False: the same paths scanned twice are two tasks (the files may change).
        pending.append(client.submit(task, group, pure=False))
        if len(pending) >= ahead:
            for line in pending.pop(0).result():
                write(line)
    for future in pending:
        for line in future.result():
            write(line)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog="python3 -m zanhtml.cluster",
        description="Scan HTML files and WARC crawls on a Dask cluster; one JSON line per "
        "document, in input order.")
    parser.add_argument("paths", metavar="PATH", nargs="+",
                        help="a file, a folder or a glob pattern; .warc and .warc.gz files "
                        "are crawls")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="the Dask scheduler to use (tcp://HOST:8786); default: a "
                        "LocalCluster on this machine")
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
    if args.serial and args.scheduler:
        parser.error("--serial and --scheduler exclude each other")
    return args


def main(argv=None):
    args = parse_arguments(sys.argv[1:] if argv is None else argv)
    groups = list(tasks(expand(args.paths)))
    out = open(args.output, "w", encoding="utf-8") if args.output else sys.stdout
    errors = 0

    def write(line):
        nonlocal errors
        is_error, text = line
        errors += is_error
        out.write(text)
        out.write("\n")

    try:
        if args.serial:
            run_serial(groups, write)
        else:
            from dask.distributed import Client, LocalCluster
            if args.scheduler:
                with Client(args.scheduler) as client:
                    workers = max(1, len(client.scheduler_info().get("workers", {})))
                    run_on(client, groups, write, ahead=4 * workers)
            else:
                with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, Client(cluster) as client:
                    run_on(client, groups, write, ahead=4 * args.workers)
    finally:
        if out is not sys.stdout:
            out.close()
        else:
            out.flush()
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
