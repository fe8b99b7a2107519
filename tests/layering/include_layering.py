#!/usr/bin/env python3
"""Holds every #include "x/..." under src/ to the layering of the library list.

  include_layering.py --src DIR FOLDER=LOWER,LOWER ...
  include_layering.py --self-test

Each FOLDER=LOWER,... names a library (a folder of src/) and the libraries it is
built on, as CMakeLists.txt lists them. A file of a library may include its own
headers and those of every library below it (the lower ones, their lower ones, and
so on); any other include is reported with its file and line, and so is a folder of
src/ that is not in the list. Exit status 0 when every include keeps to it, 1 when
one does not, 2 for a usage error.
"""
import contextlib
import io
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE = re.compile(r"\.(h|hpp|cpp|cc|inc)$")


def parse_layers(specs):
    """{library: [lower, ...]} from FOLDER=LOWER,LOWER texts; ValueError when malformed."""
    layers = {}
    for spec in specs:
        name, sep, lowers = spec.partition("=")
        if not sep or not name:
            raise ValueError(f"not FOLDER=LOWER,...: {spec!r}")
        for lower in filter(None, lowers.split(",")):
            if lower not in layers:
                raise ValueError(f"{name} is built on {lower}, which is not listed before it")
        layers[name] = [lower for lower in lowers.split(",") if lower]
    return layers


def allowed_includes(layers):
    """{library: set of libraries it may include}: itself and everything below it."""
    allowed = {}
    for name, lowers in layers.items():  # listed bottom up, so the lower ones are done
        reach = {name}
        for lower in lowers:
            reach |= allowed[lower]
        allowed[name] = reach
    return allowed


def check(src, layers):
    """The problems found, as "path:line: text" lines, and per-pair include counts."""
    allowed = allowed_includes(layers)
    problems = []
    counts = {}
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for file_name in sorted(files):
            if not SOURCE.search(file_name):
                continue
            path = os.path.join(root, file_name)
            shown = os.path.relpath(path, os.path.dirname(os.path.abspath(src)))
            owner = os.path.relpath(path, src).split(os.sep)[0]
            if owner not in layers:
                problems.append(f"{shown}: {owner}/ is not a library of the list in CMakeLists.txt")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match or "/" not in match.group(1):
                        continue  # a system header, or a file beside this one
                    header = match.group(1)
                    target = header.split("/")[0]
                    if target not in layers:
                        problems.append(f"{shown}:{number}: includes \"{header}\": {target}/ is not a library")
                    elif target not in allowed[owner]:
                        may = ", ".join(name for name in layers if name in allowed[owner])
                        problems.append(f"{shown}:{number}: {owner} includes \"{header}\", "
                                        f"against the layering ({owner} may include {may})")
                    counts[(owner, target)] = counts.get((owner, target), 0) + 1
    return problems, counts


def main(argv):
    if argv == ["--self-test"]:
        return self_test()
    if len(argv) < 2 or argv[0] != "--src":
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        layers = parse_layers(argv[2:])
    except ValueError as error:
        print(f"include_layering: {error}", file=sys.stderr)
        return 2
    if not os.path.isdir(argv[1]):
        print(f"include_layering: {argv[1]}: no such folder", file=sys.stderr)
        return 2
    problems, counts = check(argv[1], layers)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        return 1
    print("includes between the libraries (file includes of each library's headers):")
    for owner in layers:
        row = [f"{target} {counts[(owner, target)]}" for target in layers if (owner, target) in counts]
        print(f"  {owner}: {', '.join(row) if row else 'none'}")
    return 0


def self_test():
    """The check on a planted tree: the bad includes are named with file and line."""
    planted = {
        "platform/a.h": '#pragma once\n#include "platform/b.h"\n',
        "platform/b.h": "#pragma once\n",
        "toolkit/w.cpp": '#include "platform/a.h"\n#include <vector>\n  #  include "viewers/v.h"\n'
                         '// #include "shell/s.h" is only a comment\n',
        "viewers/v.h": '#include "toolkit/w.h"\n#include "v2.h"\n',
        "shell/s.cpp": '#include "platform/a.h"\n#include "unknown/x.h"\n#include "viewers/v.h"\n',
        "extra/e.cpp": "int e;\n",
    }
    layers = ["platform=", "toolkit=platform", "viewers=toolkit", "shell=viewers"]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src")
        for name, text in planted.items():
            os.makedirs(os.path.dirname(os.path.join(src, name)), exist_ok=True)
            with open(os.path.join(src, name), "w") as f:
                f.write(text)
        errors = io.StringIO()
        with contextlib.redirect_stderr(errors), contextlib.redirect_stdout(io.StringIO()):
            status = main(["--src", src] + layers)
        reported = errors.getvalue().splitlines()
        expected = [
            "src/extra/e.cpp: extra/ is not a library of the list in CMakeLists.txt",
            "src/shell/s.cpp:2: includes \"unknown/x.h\": unknown/ is not a library",
            "src/toolkit/w.cpp:3: toolkit includes \"viewers/v.h\", against the layering "
            "(toolkit may include platform, toolkit)",
        ]
        if status != 1 or reported != expected:
            failures.append(f"planted tree: status {status}, reported:\n  " + "\n  ".join(reported))
        # Without the planted faults the same tree passes.
        os.remove(os.path.join(src, "extra/e.cpp"))
        for name in ("toolkit/w.cpp", "shell/s.cpp"):
            path = os.path.join(src, name)
            with open(path) as f:
                kept = [line for line in f if "viewers/v.h" not in line or name.startswith("shell")]
            with open(path, "w") as f:
                f.write("".join(line for line in kept if "unknown/" not in line))
        with contextlib.redirect_stderr(io.StringIO()), contextlib.redirect_stdout(io.StringIO()):
            status = main(["--src", src] + layers)
        if status != 0:
            failures.append(f"the mended tree: status {status}")
    # A list out of order is refused, so it cannot hold a cycle.
    with contextlib.redirect_stderr(io.StringIO()):
        if main(["--src", ".", "toolkit=viewers", "viewers=toolkit"]) != 2:
            failures.append("a list with a library before its lower one was accepted")
    for failure in failures:
        print(f"include_layering self-test: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
