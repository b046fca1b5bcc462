"""zanhtml.cluster's tool work (summaries() of every document, written to nowhere in input
order) on this process (--serial) and on a LocalCluster of 4 worker processes, the same run,
over about 1 GB: the corpus given COPIES times (default: enough copies for 1 GB). The start
of the cluster is timed apart (its first row) and is not in the scan's time; the cluster is
warmed up with one pass first. Prints one JSON line per row; total_ms is per corpus pass
(the whole run's time over COPIES), so that the rows sit beside the others.

    PYTHONPATH=BUILD/python python3 zanhtml_cluster.py CORPUS_DIR [COPIES]
"""
import json
import logging
import os
import sys
import time

from dask.distributed import Client, LocalCluster

from zanhtml import cluster


class Nowhere:
    """The tool's output, thrown away: counts the records."""

    def __init__(self):
        self.records = 0

    def write(self, lines, errors):
        self.records += lines.count(b"\n")

    def flush(self):
        pass


def best(one_pass, runs=3):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        one_pass()
        times.append((time.perf_counter() - start) * 1000.0)
    return min(times), times


def main():
    if len(sys.argv) not in (2, 3):
        print("usage: zanhtml_cluster.py CORPUS_DIR [COPIES]", file=sys.stderr)
        return 2
    folder = sys.argv[1]
    corpus_bytes = sum(os.path.getsize(p) for p in cluster.folder_files(folder))
    copies = int(sys.argv[2]) if len(sys.argv) == 3 else max(1, round(1e9 / corpus_bytes))
    paths = [folder] * copies
    groups = list(cluster.tasks(cluster.expand(paths)))
    # total_ms is per corpus pass, so the bytes of a row are those of one pass.
    common = {"copies": copies, "bytes": corpus_bytes, "all_bytes": corpus_bytes * copies,
              "tasks": len(groups)}

    out = Nowhere()
    ms, times = best(lambda: cluster.run_serial(groups, out))
    print(json.dumps({"name": "python/zanhtml.cluster_serial", "total_ms": ms / copies,
                      "whole_ms": ms, "passes": len(times), **common}), flush=True)

    start = time.perf_counter()
    with LocalCluster(n_workers=4, threads_per_worker=1, processes=True,
                      dashboard_address=None, silence_logs=logging.ERROR) as local, \
            Client(local) as client:
        client.wait_for_workers(4)
        started = (time.perf_counter() - start) * 1000.0
        print(json.dumps({"name": "python/zanhtml.cluster_start_4", "start_ms": started}),
              flush=True)
        bag = cluster.summaries(paths)
        cluster.run_on(client, bag, Nowhere(), ahead=16)  # warm-up
        ms, times = best(lambda: cluster.run_on(client, bag, Nowhere(), ahead=16))
    print(json.dumps({"name": "python/zanhtml.cluster_4", "total_ms": ms / copies,
                      "whole_ms": ms, "passes": len(times), **common}), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
