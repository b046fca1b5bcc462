"""zanhtml.cluster on a LocalCluster of 1 and of 4 worker processes, the same run: the corpus
is given COPIES times (so that each run has work enough to spread), the cluster is started
and warmed up before the timing, and each timed pass writes every line to nowhere. The time
printed is per corpus pass (the total over COPIES). Prints one JSON line per cluster size.

    PYTHONPATH=BUILD/python python3 zanhtml_cluster.py CORPUS_DIR [COPIES]
"""
import json
import logging
import sys
import time

from dask.distributed import Client, LocalCluster

from zanhtml import cluster


def main():
    if len(sys.argv) not in (2, 3):
        print("usage: zanhtml_cluster.py CORPUS_DIR [COPIES]", file=sys.stderr)
        return 2
    folder = sys.argv[1]
    copies = int(sys.argv[2]) if len(sys.argv) == 3 else 8
    groups = list(cluster.tasks(cluster.expand([folder] * copies)))
    for workers in (1, 4):
        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                          dashboard_address=None, silence_logs=logging.ERROR) as local, \
                Client(local) as client:
            lines = []
            cluster.run_on(client, groups, lines.append, ahead=4 * workers)  # warm-up
            times = []
            for _ in range(3):
                lines.clear()
                start = time.perf_counter()
                cluster.run_on(client, groups, lines.append, ahead=4 * workers)
                times.append((time.perf_counter() - start) * 1000.0)
        print(json.dumps({"name": "python/zanhtml.cluster_%d" % workers,
                          "total_ms": min(times) / copies, "passes": len(times),
                          "copies": copies, "documents": len(lines) // copies,
                          "tasks": len(groups)}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
