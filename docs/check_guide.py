#!/usr/bin/env python3
"""Runs the examples of a Markdown document and compares them with what the document shows.

  check_guide.py DOC --source DIR [--path DIR[:DIR...]] [--env NAME=VALUE]...
                 [--link NAME=TARGET]... [--programs DIR] [--python EXE] [--update]
  check_guide.py DOC --extract DIR
  check_guide.py DOC --skip REASON

Every fenced block is checked, or the check fails. What a block is, the line right before it
says, else its info string:

- `<!-- file: PATH -->`: the block quotes PATH (relative to --source); its text has to equal
  the file.
- `<!-- part of: PATH -->`: the block's lines stand, in a row, in PATH (a part of a file that a
  test runs, such as the CMake lines of the install test's consumer).
- `<!-- write: NAME -->`: an input; its text is written to NAME in the work folder, where the
  commands run.
- `<!-- output -->`: what the program or script of the block before it prints on standard
  output.
- `<!-- not checked: REASON -->`: left alone, for the reason given.
- `console`: commands and their output. Each line that begins with `$ ` is run by bash in the
  work folder, with the --path folders first on PATH; the lines after it, up to the next
  command, are its standard output and standard error as they came. The exit status is not
  compared (show it with `; echo "exit $?"` where it matters).
- `cpp` (or `c++`) and `c`: a whole program. `--extract DIR` writes each one to DIR/STEM_N.cpp
  or .c (STEM the document's name, N its number in the document) and lists them in
  DIR/STEM.programs, for the build to compile; the check runs DIR/STEM_N in the work folder,
  which has to end with status 0.
- `python`, and `js` (or `javascript`): a script, run by --python or --node in the work folder;
  it has to end with status 0. Without --node (no node on the machine) a js block is not run,
  and the summary says so.

Besides, `<!-- names: GLOB -->` before a paragraph says that the paragraph names, in backticks,
the stem of every file GLOB matches (relative to --source) and no stem of a file that is not
there: a list in words that has to stay complete, such as the fuzz targets.

All blocks of a document share one work folder, in the order of the document; --link makes
NAME in it a symbolic link to TARGET first. With --update the document is rewritten with the
real output and the quoted files instead, for review with `git diff`.
"""

import argparse
import fnmatch
import glob
import os
import re
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^(`{3,})(.*)$")
MARKER = re.compile(
    r"^<!--\s*(file|part of|write|output|not checked|names)\s*(?::\s*(.*?))?\s*-->\s*$")
# The info strings of whole programs, and the extension their sources get.
PROGRAMS = {"cpp": "cpp", "c++": "cpp", "c": "c"}
# The info strings of scripts, and the option that names their interpreter.
SCRIPTS = {"python": "python", "js": "node", "javascript": "node"}
TIMEOUT = 120
NOT_RUN = object()  # in place of the output of a block that was not run or failed


class Block:
    """One fenced block: its kind (see the module's text), argument, info, body lines."""

    def __init__(self, kind, argument, info, first, end, body):
        self.kind, self.argument, self.info = kind, argument, info
        self.first, self.end, self.body = first, end, body
        self.language = info.split()[0].lower() if info.split() else ""
        self.program = None  # for cpp blocks: the name --extract gives it


def parse_blocks(lines, stem):
    """The fenced blocks of the document, in order, and the `names` checks between them."""
    blocks, names = [], []
    i = 0
    count = 0
    while i < len(lines):
        marker = MARKER.match(lines[i])
        if marker and marker.group(1) == "names":
            # The paragraph after the marker: up to the next empty line.
            j = i + 1
            while j < len(lines) and lines[j].strip():
                j += 1
            names.append((i + 1, marker.group(2) or "", " ".join(lines[i + 1:j])))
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
        if marker and marker.group(1) != "names":
            kind, argument = marker.group(1), marker.group(2)
        else:
            kind, argument = "plain", None
        block = Block(kind, argument, info, i + 1, j, lines[i + 1:j])
        if kind == "plain":
            if block.language == "console":
                block.kind = "console"
            elif block.language in PROGRAMS:
                count += 1
                block.kind = "program"
                block.program = f"{stem}_{count}"
            elif block.language in SCRIPTS:
                block.kind = "script"
        blocks.append(block)
        i = j + 1
    return blocks, names


def lines_of(text):
    return text[:-1].split("\n") if text.endswith("\n") else (text.split("\n") if text else [])


def run(argv, work, env, merge):
    done = subprocess.run(argv, cwd=work, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT if merge else subprocess.PIPE, timeout=TIMEOUT)
    out = done.stdout.decode("utf-8", errors="backslashreplace")
    err = "" if merge else done.stderr.decode("utf-8", errors="backslashreplace")
    return done.returncode, lines_of(out), err


def shown_lines(lines):
    return "".join(f"    | {line}\n" for line in lines)


def check_console(block, work, env, problems):
    """Returns the body with the real output in place of the shown one."""
    body, first = block.body, block.first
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
        _, real, _ = run(["bash", "-c", command], work, env, merge=True)
        if real != shown:
            problems.append(f"line {first + start}: `{command}` printed\n" + shown_lines(real)
                            + "  where the document shows\n" + shown_lines(shown))
        result.append(body[start - 1])
        result.extend(real)
    return result


def run_program(block, args, work, env, problems):
    """Runs a program or script block; returns its standard output, or None when it failed."""
    if block.kind == "program":
        if not args.programs:
            problems.append(f"line {block.first}: a {block.language} program, and no --programs")
            return None
        source = os.path.join(args.programs, f"{block.program}.{PROGRAMS[block.language]}")
        try:
            with open(source, encoding="utf-8") as f:
                extracted = lines_of(f.read())
        except OSError:
            extracted = None
        program = os.path.join(args.programs, block.program)
        if extracted != block.body or not os.access(program, os.X_OK):
            problems.append(f"line {block.first + 1}: the program of this block is not built "
                            f"from it ({program}): build again (the build extracts and "
                            f"compiles the document's programs)")
            return None
        argv = [program]
    else:
        interpreter = getattr(args, SCRIPTS[block.language])
        if not interpreter:
            problems.append(f"line {block.first}: a {block.language} block, and no "
                            f"--{SCRIPTS[block.language]}")
            return None
        suffix = ".py" if SCRIPTS[block.language] == "python" else ".js"
        script = os.path.join(work, f".block_{block.first}{suffix}")
        with open(script, "w", encoding="utf-8") as f:
            f.write("\n".join(block.body) + "\n")
        argv = [interpreter, script]
    status, out, err = run(argv, work, env, merge=False)
    if status != 0:
        problems.append(f"line {block.first + 1}: the {block.language} block ended with status "
                        f"{status}\n" + shown_lines(out + lines_of(err)))
        return None
    return out


def check_names(line, pattern, paragraph, source, problems):
    """The paragraph names, in backticks, the stem of each file PATTERN matches, and no other."""
    files = glob.glob(os.path.join(source, pattern))
    wanted = {os.path.splitext(os.path.basename(f))[0] for f in files}
    folder, base = os.path.split(pattern)
    named = {t for t in re.findall(r"`([^`\s]+)`", paragraph)
             if fnmatch.fnmatch(t + os.path.splitext(base)[1], base)}
    if not wanted:
        problems.append(f"line {line}: no file matches {pattern}")
    for missing in sorted(wanted - named):
        problems.append(f"line {line}: the paragraph does not name `{missing}` "
                        f"({os.path.join(folder, missing + os.path.splitext(base)[1])})")
    for stale in sorted(named - wanted):
        problems.append(f"line {line}: the paragraph names `{stale}`, which matches no file "
                        f"of {pattern}")


def extract(blocks, stem, folder):
    """Writes the cpp blocks as sources (only those that changed) and their list."""
    os.makedirs(folder, exist_ok=True)
    listing = []
    for block in blocks:
        if block.kind != "program":
            continue
        path = os.path.join(folder, f"{block.program}.{PROGRAMS[block.language]}")
        text = "\n".join(block.body) + "\n"
        try:
            with open(path, encoding="utf-8") as f:
                same = f.read() == text
        except OSError:
            same = False
        if not same:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        listing.append(f"{block.program} {PROGRAMS[block.language]} {block.first}\n")
    with open(os.path.join(folder, f"{stem}.programs"), "w", encoding="utf-8") as f:
        f.writelines(listing)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("doc")
    parser.add_argument("--source", help="folder that file: paths start from")
    parser.add_argument("--path", default="", help="folders put first on PATH, ':'-separated")
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE for the commands")
    parser.add_argument("--link", action="append", default=[],
                        help="NAME=TARGET: a symbolic link made in the work folder")
    parser.add_argument("--programs", help="folder of the built cpp blocks (see --extract)")
    parser.add_argument("--python", help="the interpreter of python blocks")
    parser.add_argument("--node", help="the interpreter of js blocks; without it they are not run")
    parser.add_argument("--extract", metavar="DIR", help="write the cpp blocks to DIR and stop")
    parser.add_argument("--update", action="store_true", help="rewrite the document")
    parser.add_argument("--skip", metavar="REASON", help="check nothing: say why, status 77")
    args = parser.parse_args()
    if args.skip:
        print(f"{args.doc}: not checked: {args.skip}")
        return 77

    with open(args.doc, encoding="utf-8") as f:
        lines = f.read().split("\n")
    stem = os.path.splitext(os.path.basename(args.doc))[0]
    blocks, names = parse_blocks(lines, stem)
    if args.extract:
        extract(blocks, stem, args.extract)
        return 0
    if not args.source:
        parser.error("--source is needed to check")
    args.source = os.path.abspath(args.source)
    if args.programs:
        args.programs = os.path.abspath(args.programs)

    env = dict(os.environ)
    env["PATH"] = args.path + (":" if args.path else "") + env.get("PATH", "")
    env["LC_ALL"] = "C.UTF-8"
    for item in args.env:
        name, _, value = item.partition("=")
        env[name] = value

    problems = []
    replacements = []  # (first, end, new body)
    counts = {}
    with tempfile.TemporaryDirectory(prefix="doc-") as work:
        for item in args.link:
            name, _, target = item.partition("=")
            os.symlink(target, os.path.join(work, name))
        last_output = None  # what the last program block printed, for an output block
        for block in blocks:
            counts[block.kind] = counts.get(block.kind, 0) + 1
            if block.kind == "write":
                target = os.path.join(work, block.argument)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "w", encoding="utf-8") as f:
                    f.write("\n".join(block.body) + "\n")
            elif block.kind in ("file", "part of"):
                path = os.path.join(args.source, block.argument)
                try:
                    with open(path, encoding="utf-8") as f:
                        real = lines_of(f.read())
                except OSError as error:
                    problems.append(f"line {block.first}: cannot read {block.argument}: "
                                    f"{error.strerror}")
                    continue
                if block.kind == "file":
                    if real != block.body:
                        problems.append(f"line {block.first + 1}: the block differs from "
                                        f"{block.argument}")
                    replacements.append((block.first, block.end, real))
                elif not any(real[k:k + len(block.body)] == block.body
                             for k in range(len(real) - len(block.body) + 1)):
                    problems.append(f"line {block.first + 1}: the block's lines do not stand "
                                    f"in a row in {block.argument}")
            elif block.kind == "console":
                replacements.append((block.first, block.end,
                                     check_console(block, work, env, problems)))
            elif block.kind == "script" and SCRIPTS[block.language] == "node" and not args.node:
                counts["script not run (no node)"] = counts.get("script not run (no node)", 0) + 1
                last_output = NOT_RUN
                continue
            elif block.kind in ("program", "script"):
                # A program that failed is reported once, not again by its output block.
                out = run_program(block, args, work, env, problems)
                last_output = NOT_RUN if out is None else out
                continue
            elif block.kind == "output":
                if last_output is NOT_RUN:
                    pass
                elif last_output is None:
                    problems.append(f"line {block.first}: an output block without a program "
                                    f"block that ran right before it")
                else:
                    if last_output != block.body:
                        problems.append(f"line {block.first + 1}: the program before printed\n"
                                        + shown_lines(last_output)
                                        + "  where the document shows\n"
                                        + shown_lines(block.body))
                    replacements.append((block.first, block.end, last_output))
            elif block.kind == "plain":
                problems.append(
                    f"line {block.first}: nothing checks this ```{block.language} block: give "
                    f"it one of the marks of docs/check_guide.py (a program the build compiles "
                    f"is a ```cpp block), or <!-- not checked: REASON -->")
            last_output = None
        for line, pattern, paragraph in names:
            counts["names"] = counts.get("names", 0) + 1
            check_names(line, pattern, paragraph, args.source, problems)

    summary = ", ".join(f"{n} {kind}" for kind, n in sorted(counts.items()))
    if args.update:
        for first, end, new in reversed(replacements):
            lines[first:end] = new
        with open(args.doc, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        print(f"{args.doc}: rewritten ({summary})")
        return 0
    if problems:
        for problem in problems:
            print(f"{args.doc}:{problem}", file=sys.stderr)
        print(f"{args.doc}: {len(problems)} example(s) fail; after a deliberate change of "
              f"output run this with --update and review the diff", file=sys.stderr)
        return 1
    print(f"{args.doc}: {summary}, all as shown")
    return 0


if __name__ == "__main__":
    sys.exit(main())
