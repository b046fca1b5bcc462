#!/usr/bin/env python3
"""Runs the examples of a Markdown guide and compares them with what the guide shows.

  check_guide.py GUIDE --source DIR --path DIR[:DIR...] [--env NAME=VALUE]... [--update]

Three kinds of fenced block are checked, everything else is prose:

- A block right after the line `<!-- file: PATH -->` quotes PATH (relative to --source): its
  text has to equal the file.
- A block right after the line `<!-- write: NAME -->` is an input: its text is written to NAME in
  the work folder, where the commands run.
- A block whose info string is `console` holds commands and their output: each line that begins
  with `$ ` is run by bash in the work folder, with the --path folders first on PATH; the lines
  after it, up to the next command, are its standard output and standard error as they came.
  The exit status is not compared (show it with `; echo "exit $?"` where it matters).

All blocks share one work folder, in the order of the guide. With --update the guide is
rewritten with the real output and the quoted files instead, for review with `git diff`.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^(`{3,})(.*)$")
MARKER = re.compile(r"^<!--\s*(file|write):\s*(\S+)\s*-->\s*$")


def parse_blocks(lines):
    """Yields (kind, argument, info, first body line index, end index) for each fenced block."""
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        fence, info = m.group(1), m.group(2).strip()
        j = i + 1
        while j < len(lines) and lines[j].rstrip() != fence:
            j += 1
        if j == len(lines):
            raise SystemExit(f"line {i + 1}: code block is not closed")
        marker = MARKER.match(lines[i - 1]) if i > 0 else None
        if marker:
            yield marker.group(1), marker.group(2), info, i + 1, j
        elif info.split()[:1] == ["console"]:
            yield "console", None, info, i + 1, j
        i = j + 1


def run(command, work, env):
    done = subprocess.run(["bash", "-c", command], cwd=work, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=120)
    out = done.stdout.decode("utf-8", errors="backslashreplace")
    return out[:-1].split("\n") if out.endswith("\n") else (out.split("\n") if out else [])


def check_console(body, first, work, env, problems):
    """Returns the body with the real output in place of the shown one."""
    result = []
    k = 0
    while k < len(body):
        if not body[k].startswith("$ "):
            problems.append(f"line {first + k + 1}: output without a command before it")
            return body
        command = body[k][2:]
        start = k + 1
        k = start
        while k < len(body) and not body[k].startswith("$ "):
            k += 1
        shown = body[start:k]
        real = run(command, work, env)
        if real != shown:
            problems.append(
                f"line {first + start}: `{command}` printed\n"
                + "".join(f"    | {line}\n" for line in real)
                + "  where the guide shows\n"
                + "".join(f"    | {line}\n" for line in shown))
        result.append(body[start - 1])
        result.extend(real)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("guide")
    parser.add_argument("--source", required=True, help="folder that file: paths start from")
    parser.add_argument("--path", default="", help="folders put first on PATH, ':'-separated")
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE for the commands")
    parser.add_argument("--update", action="store_true", help="rewrite the guide")
    args = parser.parse_args()

    with open(args.guide, encoding="utf-8") as f:
        lines = f.read().split("\n")
    env = dict(os.environ)
    env["PATH"] = args.path + (":" if args.path else "") + env.get("PATH", "")
    env["LC_ALL"] = "C.UTF-8"
    for item in args.env:
        name, _, value = item.partition("=")
        env[name] = value

    problems = []
    replacements = []  # (first, end, new body)
    counts = {"console": 0, "file": 0, "write": 0}
    with tempfile.TemporaryDirectory(prefix="guide-") as work:
        for kind, argument, _info, first, end in parse_blocks(lines):
            counts[kind] += 1
            body = lines[first:end]
            if kind == "write":
                target = os.path.join(work, argument)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "w", encoding="utf-8") as f:
                    f.write("\n".join(body) + "\n")
            elif kind == "file":
                path = os.path.join(args.source, argument)
                try:
                    with open(path, encoding="utf-8") as f:
                        text = f.read()
                except OSError as error:
                    problems.append(f"line {first}: cannot read {argument}: {error.strerror}")
                    continue
                real = text[:-1].split("\n") if text.endswith("\n") else text.split("\n")
                if real != body:
                    problems.append(f"line {first + 1}: the block differs from {argument}")
                replacements.append((first, end, real))
            else:
                replacements.append((first, end, check_console(body, first, work, env, problems)))

    summary = (f"{counts['console']} command blocks, {counts['file']} quoted files, "
               f"{counts['write']} inputs")
    if args.update:
        for first, end, new in reversed(replacements):
            lines[first:end] = new
        with open(args.guide, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        print(f"{args.guide}: rewritten ({summary})")
        return 0
    if problems:
        for problem in problems:
            print(f"{args.guide}:{problem}", file=sys.stderr)
        print(f"{args.guide}: {len(problems)} example(s) differ; after a deliberate change run "
              f"this with --update and review the diff", file=sys.stderr)
        return 1
    print(f"{args.guide}: {summary}, all as shown")
    return 0


if __name__ == "__main__":
    sys.exit(main())
