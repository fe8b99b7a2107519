#!/usr/bin/env python3
"""Holds every #include "x/..." under src/ to the layering of the library list, and the
operating system's headers to the bodies that may include them.

  include_layering.py --src DIR [--tools DIR] FOLDER=LOWER,LOWER ...
  include_layering.py --self-test

Each FOLDER=LOWER,... names a library (a folder of src/) and the libraries it is
built on, as CMakeLists.txt lists them. A file of a library may include its own
headers and those of every library below it (the lower ones, their lower ones, and
so on); any other include is reported with its file and line, and so is a folder of
src/ that is not in the list.

Only system/ and terminal/ call the operating system: a header of OS_HEADERS included
anywhere else under src/ or in the programs' mains (--tools) is reported, and in the
folders of BODIES_ONLY it is reported too unless the file is a unit's body for one
system (x_posix.cpp, x_windows.cpp, or a header of that body's own, x_posix.h).
Exit status 0 when every include keeps to it, 1 when one does not, 2 for a usage
error.
"""
import contextlib
import fnmatch
import io
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# A quoted include that no file beside it answers falls back to the system's headers, so
# "unistd.h" is the system's header as much as <unistd.h>.
ANY_INCLUDE = re.compile(r'^\s*#\s*include\s*(<([^>]+)>|"([^"]+)")')
SOURCE = re.compile(r"\.(h|hpp|cpp|cc|inc)$")

# The operating system's own headers (POSIX and Linux, then Windows), as patterns. The
# C++ library's headers (<csignal>, <thread>, <filesystem>...) are not among them.
OS_HEADERS = (
    "unistd.h", "fcntl.h", "dirent.h", "termios.h", "poll.h", "pthread.h", "pwd.h", "grp.h",
    "sched.h", "signal.h", "spawn.h", "dlfcn.h", "sys/*", "linux/*", "asm/*", "arpa/*", "netinet/*",
    "windows.h", "win*.h", "io.h", "direct.h", "process.h", "conio.h", "shellapi.h", "shlobj.h",
)
# The folders whose units call the operating system, and of those the ones where only
# each system's body includes their headers.
OS_FOLDERS = {"system", "terminal"}
BODIES_ONLY = {"system", "terminal"}
BODY = re.compile(r"_(posix|windows)\.(h|cpp)$")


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


def is_os_header(header):
    return any(fnmatch.fnmatchcase(header, pattern) for pattern in OS_HEADERS)


def sources(folder):
    """(path, path as shown: from the folder's parent) of every source file below it, in order."""
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for file_name in sorted(files):
            if SOURCE.search(file_name):
                path = os.path.join(root, file_name)
                yield path, os.path.relpath(path, os.path.dirname(os.path.abspath(folder))).replace(os.sep, "/")


def os_header_problems(path, shown, owner):
    """The operating-system headers the file may not include, as problem lines."""
    if owner in OS_FOLDERS and (owner not in BODIES_ONLY or BODY.search(path)):
        return []
    problems = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = ANY_INCLUDE.match(line)
            header = match and (match.group(2) or match.group(3))
            if not header or not is_os_header(header):
                continue
            where = (f"{owner}/ outside a body for one system (x_posix.cpp, x_windows.cpp)"
                     if owner in OS_FOLDERS else f"{owner}/")
            problems.append(f"{shown}:{number}: includes {match.group(1)}, an operating-system header, "
                            f"in {where}: only {' and '.join(f'{name}/' for name in sorted(OS_FOLDERS))} "
                            "call the system")
    return problems


def check(src, layers, tools=None):
    """The problems found, as "path:line: text" lines, and per-pair include counts."""
    allowed = allowed_includes(layers)
    problems = []
    counts = {}
    for path, shown in sources(tools) if tools else ():
        problems += os_header_problems(path, shown, "tools")
    for path, shown in sources(src):
        owner = os.path.relpath(path, src).split(os.sep)[0]
        if owner not in layers:
            problems.append(f"{shown}: {owner}/ is not a library of the list in CMakeLists.txt")
            continue
        problems += os_header_problems(path, shown, owner)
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
    src, rest = argv[1], argv[2:]
    tools = None
    if len(rest) >= 2 and rest[0] == "--tools":
        tools, rest = rest[1], rest[2:]
    try:
        layers = parse_layers(rest)
    except ValueError as error:
        print(f"include_layering: {error}", file=sys.stderr)
        return 2
    for folder in filter(None, (src, tools)):
        if not os.path.isdir(folder):
            print(f"include_layering: {folder}: no such folder", file=sys.stderr)
            return 2
    problems, counts = check(src, layers, tools)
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
        "src/system/a.h": '#pragma once\n#include "system/b.h"\n#include <cstdint>\n',
        "src/system/b.h": "#pragma once\n",
        "src/system/b.cpp": '#include "system/b.h"\n#include <sys/stat.h>\n',
        "src/system/b_posix.cpp": '#include "system/b.h"\n#include <sys/stat.h>\n#include <unistd.h>\n',
        "src/system/b_windows.cpp": '#include "system/b.h"\n#include <windows.h>\n',
        "src/terminal/t_posix.cpp": '#include "system/a.h"\n#include <termios.h>\n',
        "src/toolkit/w.cpp": '#include "system/a.h"\n#include <vector>\n  #  include "viewers/v.h"\n'
                             '// #include "shell/s.h" is only a comment\n#include <csignal>\n#  include <fcntl.h>\n',
        "src/viewers/v.h": '#include "toolkit/w.h"\n#include "v2.h"\n',
        "src/shell/s.cpp": '#include "system/a.h"\n#include "unknown/x.h"\n#include "viewers/v.h"\n',
        "src/extra/e.cpp": "int e;\n",
        "tools/main.cpp": '#include "shell/s.h"\n#include <unistd.h>\n#include "sys/mman.h"\n',
    }
    layers = ["system=", "terminal=system", "toolkit=terminal", "viewers=toolkit", "shell=viewers"]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, text in planted.items():
            os.makedirs(os.path.dirname(os.path.join(tmp, name)), exist_ok=True)
            with open(os.path.join(tmp, name), "w") as f:
                f.write(text)
        src, tools = os.path.join(tmp, "src"), os.path.join(tmp, "tools")
        args = ["--src", src, "--tools", tools] + layers
        errors = io.StringIO()
        with contextlib.redirect_stderr(errors), contextlib.redirect_stdout(io.StringIO()):
            status = main(args)
        reported = errors.getvalue().splitlines()
        only = "only system/ and terminal/ call the system"
        expected = [
            f"tools/main.cpp:2: includes <unistd.h>, an operating-system header, in tools/: {only}",
            f"tools/main.cpp:3: includes \"sys/mman.h\", an operating-system header, in tools/: {only}",
            "src/extra/e.cpp: extra/ is not a library of the list in CMakeLists.txt",
            "src/shell/s.cpp:2: includes \"unknown/x.h\": unknown/ is not a library",
            f"src/system/b.cpp:2: includes <sys/stat.h>, an operating-system header, in system/ outside a body "
            f"for one system (x_posix.cpp, x_windows.cpp): {only}",
            f"src/toolkit/w.cpp:6: includes <fcntl.h>, an operating-system header, in toolkit/: {only}",
            "src/toolkit/w.cpp:3: toolkit includes \"viewers/v.h\", against the layering "
            "(toolkit may include system, terminal, toolkit)",
        ]
        if status != 1 or reported != expected:
            failures.append(f"planted tree: status {status}, reported:\n  " + "\n  ".join(reported))
        # Without the planted faults the same tree passes.
        os.remove(os.path.join(src, "extra/e.cpp"))
        os.remove(os.path.join(src, "system/b.cpp"))
        mended = {
            "toolkit/w.cpp": lambda line: "viewers/v.h" not in line and "fcntl" not in line,
            "shell/s.cpp": lambda line: "unknown/" not in line,
        }
        for name, keep in mended.items():
            path = os.path.join(src, name)
            with open(path) as f:
                kept = [line for line in f if keep(line)]
            with open(path, "w") as f:
                f.write("".join(kept))
        with open(os.path.join(tools, "main.cpp"), "w") as f:
            f.write('#include "shell/s.h"\n')
        with contextlib.redirect_stderr(io.StringIO()), contextlib.redirect_stdout(io.StringIO()):
            status = main(args)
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
