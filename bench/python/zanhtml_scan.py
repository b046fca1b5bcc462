"""zanhtml.scan over the corpus from Python: every page is read first, then the scan is timed
with every event touched (the lengths of its strings added up, as the html.parser peer's
handlers do), and once more without touching them. A last row times the touching alone, over
events made beforehand: what any scan returning these lists costs at the least, since Python
runs that loop. Prints one JSON line per row.

    PYTHONPATH=BUILD/python python3 zanhtml_scan.py CORPUS_DIR
"""
import json
import os
import platform
import sys
import time

import zanhtml


def touch(events):
    touched = 0
    for kind, data, pos, end in events:
        if kind == "OnTag":
            name, pairs = data
            touched += len(name)
            for attribute, value in pairs:
                touched += len(attribute) + len(value)
        elif kind != "OnError":
            touched += len(data)
    return touched


def best(one_pass, least=3, most=7, seconds=8.0):
    times, result = [], None
    deadline = time.monotonic() + seconds
    while len(times) < least or (time.monotonic() < deadline and len(times) < most):
        start = time.perf_counter()
        result = one_pass()
        times.append((time.perf_counter() - start) * 1000.0)
    return min(times), len(times), result


def main():
    if len(sys.argv) != 2:
        print("usage: zanhtml_scan.py CORPUS_DIR", file=sys.stderr)
        return 2
    folder = sys.argv[1]
    names = sorted(n for n in os.listdir(folder) if n.endswith(".html"))
    pages = []
    for n in names:
        with open(os.path.join(folder, n), "rb") as f:
            pages.append(f.read())
    version = "zanhtml %s, Python %s" % (zanhtml.__version__, platform.python_version())
    common = {"pages": len(pages), "bytes": sum(map(len, pages)), "version": version}

    ms, passes, touched = best(lambda: sum(touch(zanhtml.scan(p)) for p in pages))
    print(json.dumps({"name": "python/zanhtml.scan", "total_ms": ms, "passes": passes,
                      "touched": touched, **common}))
    ms, passes, count = best(lambda: sum(len(zanhtml.scan(p)) for p in pages))
    print(json.dumps({"name": "python/zanhtml.scan_untouched", "total_ms": ms, "passes": passes,
                      "events": count, **common}))
    built = [zanhtml.scan(p) for p in pages]
    ms, passes, touched = best(lambda: sum(touch(events) for events in built))
    print(json.dumps({"name": "python/zanhtml.touch_only", "total_ms": ms, "passes": passes,
                      "touched": touched, **common}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
