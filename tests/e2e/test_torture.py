#!/usr/bin/env python3
"""The torture set (tests/torture): one small malformed database per open case,
each checked through vexreport and through the interactive start-up.

What each case must do:
- a database that cannot be loaded: every vexreport run ends with status 1 and
  one line naming the file and the problem, and writes nothing; the interactive
  program shows the same line on standard error after restoring the terminal,
  and ends with status 1;
- a database that loads: every report is written; its bytes are the case's
  expected/CATEGORY.txt, or, where the case has none, those of the sound base
  database; the names-only report lists exactly the entries of the full one;
  the interactive program comes up with its menu and quits with status 0;
- a teams or stables file that is missing: that report fails with the file's
  name and no output file; one that ends early, or a record file that holds fewer
  records than its first line counts: the report of the records there is kept
  and the shortfall is reported (status 1, or a message box in the interactive
  program before it asks "Browse the reference ?");
- an index file that cannot be right is not used and stays on disk unchanged.

Two cases are made here rather than checked in: lines of 1 MB, and a data folder
that takes no new files (the index files are then kept in memory).

Run as: python3 test_torture.py --bin BUILD/bin
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from suite_main import bin_folder  # noqa: E402
from program_session import (BROWSER_HEADER, QUESTION, SAVE_FILE, ProgramSession,  # noqa: E402
                             as_user_command, permissions_apply, read)

BIN = None
HERE = os.path.dirname(os.path.abspath(__file__))
TORTURE = os.path.join(HERE, "..", "torture")
CATEGORIES = ["wrestlers", "moves", "managers", "dives", "teams", "stables"]
MENU_KEYS = {"wrestlers": "w", "moves": "m", "managers": "a", "dives": "d", "teams": "t", "stables": "s"}

# Databases that cannot be loaded, and the one line that says why.
FATAL = {
    "missing-vex-inf": "data/vex.inf: file not found",
    "empty-vex-inf": "data/vex.inf: expected 3 counts, found 0",
    "short-vex-inf": "data/vex.inf: expected 3 counts, found 2",
    "vex-inf-not-a-number": "data/vex.inf: the move count is not a number (\"five\")",
    "vex-inf-negative": "data/vex.inf: the wrestler count is negative (-3)",
    "vex-inf-count-too-large": "data/vex.inf: the manager count 999999999 is above the limit of 10000000",
    "missing-wrestlrs": "data/wrestlrs.dat: file not found",
    "missing-moves": "data/moves.dat: file not found",
    "missing-managers": "data/managers.dat: file not found",
    "missing-dives": "data/dives.dat: file not found",
    "record-file-is-a-folder": "data/wrestlrs.dat: is a directory, not a file",
    "header-count-impossible": "data/dives.dat: the record count 10000001 on the first line is above the limit of 10000000",
    "header-count-negative": "data/dives.dat: the record count on the first line is negative (-2)",
    "header-not-a-number": "data/moves.dat: the first line holds no record count",
}

# Reports of a loadable database that fail or fall short: (message, report kept).
REPORT_ERRORS = {
    "missing-teams": {"teams": ("data/teams.dat: file not found", False)},
    "missing-stables": {"stables": ("data/stables.dat: file not found", False)},
    "teams-empty-file": {"teams": ("data/teams.dat: empty file, no record count", False)},
    "teams-end-early": {"teams": ("data/teams.dat: ends after 2 of 3 records", True)},
    "teams-count-only": {"teams": ("data/teams.dat: ends after 0 of 4 records", True)},
    "stables-end-early": {"stables": ("data/stables.dat: ends after 2 of 3 records", True)},
    "end-of-file-mark": {"wrestlers": ("data/wrestlrs.dat: ends after 2 of 3 records", True)},
    "record-file-cut-short": {"dives": ("data/dives.dat: ends after 1 of 2 records", True)},
}

# Index files that cannot be right: rebuilt in memory, left on disk as they are.
BAD_INDEXES = {
    "index-fewer-lines": "wrestlrs.idx",
    "index-garbage": "moves.idx",
    "index-offset-outside-file": "managers.idx",
    "index-offsets-not-increasing": "dives.idx",
}


def cases():
    return sorted(name for name in os.listdir(TORTURE) if os.path.isdir(os.path.join(TORTURE, name, "data")))


def expected_report(case, category):
    for folder in (case, "base"):
        path = os.path.join(TORTURE, folder, "expected", category + ".txt")
        if os.path.exists(path):
            return read(path)
    raise AssertionError("no expected %s report for %s" % (category, case))


def entry_names(report):
    """The names a full report lists: each line followed by its underline, and the
    empty lines of an entry without a name (its name and its underline)."""
    lines = report.split(b"\r\n")
    names = []
    for i in range(len(lines) - 1):
        if i > 0 and lines[i - 1] != b"":
            continue
        if lines[i + 1] == b"-" * len(lines[i]) and (lines[i] or (i + 2 < len(lines) and lines[i + 2])):
            names.append(lines[i])
    return names


LONG = 1 << 20


def write_megabyte_lines(game):
    """Lines of 1 MB in the base database: blanks around the counts of vex.inf, the
    first wrestler's name, a line no report reads, a move slot of a million digits,
    and a team's finisher. Returns the long name."""
    long_name = b"Rex " + b"x" * LONG
    data = game.path("data")
    with open(os.path.join(data, "vex.inf"), "wb") as f:
        f.write(b" " * LONG + b"3\r\n5" + b" " * LONG + b"\r\n2\r\n")
    wrestlers = read(os.path.join(data, "wrestlrs.dat")).split(b"\r\n")
    wrestlers[1] = long_name
    wrestlers[2] = b"y" * LONG
    wrestlers[3] = b"1" * LONG
    with open(os.path.join(data, "wrestlrs.dat"), "wb") as f:
        f.write(b"\r\n".join(wrestlers))
    teams = read(os.path.join(data, "teams.dat")).split(b"\r\n")
    teams[4] = b"!1-" + b"z" * LONG + b"/Reey"
    with open(os.path.join(data, "teams.dat"), "wb") as f:
        f.write(b"\r\n".join(teams))
    return long_name


class Game:
    """A copy of a case's database in a temporary folder."""

    def __init__(self, test, case=None):
        self.tmp = tempfile.mkdtemp(prefix="vex-torture.")
        test.addCleanup(self.cleanup)
        self.dir = os.path.join(self.tmp, "game")
        if case:
            shutil.copytree(os.path.join(TORTURE, case, "data"), os.path.join(self.dir, "data"), symlinks=True)
        else:
            os.makedirs(os.path.join(self.dir, "data"))

    def cleanup(self):
        for root, dirs, _ in os.walk(self.tmp):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def vexreport(self, category, output, quick=False, as_user=False):
        command = [os.path.join(BIN, "vexreport"), "-C", self.dir] + (["--quick"] if quick else []) + [category, output]
        if as_user:
            command = as_user_command(command)
        return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)


class ThroughVexreport(unittest.TestCase):
    def check_one_line(self, result, message, what):
        self.assertEqual(result.returncode, 1, what)
        self.assertEqual(result.stderr.decode("utf-8", "replace"), "vexreport: " + message + "\n", what)

    def test_every_case(self):
        self.assertGreater(len(cases()), 30)
        for case in cases():
            with self.subTest(case=case):
                game = Game(self, case)
                data_before = {name: read(game.path("data", name)) for name in BAD_INDEXES.values()
                               if os.path.isfile(game.path("data", name))}
                for category in CATEGORIES:
                    what = "%s, %s report" % (case, category)
                    out = os.path.join(game.tmp, category + ".txt")
                    result = game.vexreport(category, out)
                    if case in FATAL:
                        self.check_one_line(result, FATAL[case], what)
                        self.assertFalse(os.path.exists(out), what + ": a file was written")
                        continue
                    error = REPORT_ERRORS.get(case, {}).get(category)
                    if error:
                        message, kept = error
                        self.check_one_line(result, message, what)
                        self.assertEqual(os.path.exists(out), kept, what)
                        if not kept:
                            continue
                    else:
                        self.assertEqual(result.returncode, 0, "%s: %s" % (what, result.stderr))
                        self.assertEqual(result.stderr, b"", what)
                    full = read(out)
                    self.assertEqual(full, expected_report(case, category), what)
                    # Names only: exactly the entries of the full report (the stable
                    # report has no names-only form).
                    quick = game.vexreport(category, out, quick=True)
                    self.assertEqual(quick.returncode, result.returncode, what + " (quick)")
                    if category == "stables":
                        self.assertEqual(read(out), full, what + " (quick)")
                    else:
                        names = read(out).split(b"\r\n")[:-1]
                        self.assertEqual(names, entry_names(full), what + " (quick)")
                for name, before in data_before.items():
                    self.assertEqual(read(game.path("data", name)), before, "%s: %s was changed" % (case, name))

    def test_lines_of_one_megabyte(self):
        game = Game(self, "base")
        long_name = write_megabyte_lines(game)
        data = game.path("data")
        for category in CATEGORIES:
            out = os.path.join(game.tmp, category + ".txt")
            result = game.vexreport(category, out)
            self.assertEqual(result.returncode, 0, "%s: %s" % (category, result.stderr))
            report = read(out)
            # (assertTrue: a failure must not print a megabyte)
            if category == "wrestlers":
                self.assertTrue(b"\r\n" + long_name + b"\r\n" + b"-" * len(long_name) + b"\r\n" in report,
                                "the long name and its underline are missing")
            if category == "stables":
                self.assertTrue(b"Members:   " + long_name + b"\r\n" in report, "the long member name is missing")
            if category == "teams":
                self.assertTrue(b" -> " + b"z" * LONG + b" (Rex Rey)\r\n" in report,
                                "the long second move is missing")
        # The index written on the way holds the offsets of the three records.
        index = read(os.path.join(data, "wrestlrs.idx")).split(b"\r\n")
        self.assertEqual(len(index), 4)

    @unittest.skipUnless(permissions_apply(), "permission bits cannot be made to apply here")
    def test_data_folder_that_takes_no_index_files(self):
        game = Game(self, "base")
        os.chmod(game.path("data"), 0o555)
        for category in CATEGORIES:
            out = os.path.join(game.tmp, category + ".txt")
            result = game.vexreport(category, out, as_user=True)
            self.assertEqual(result.returncode, 0, "%s: %s" % (category, result.stderr))
            self.assertEqual(read(out), expected_report("base", category), category)
        self.assertEqual(sorted(os.listdir(game.path("data"))), sorted(os.listdir(os.path.join(TORTURE, "base", "data"))))


class ThroughTheProgram(unittest.TestCase):
    """The interactive start-up on every case, and a report through the menu where
    the case's difference shows in one."""

    def test_every_case_at_start_up(self):
        for case in cases():
            with self.subTest(case=case):
                game = Game(self, case)
                with ProgramSession(BIN, game.dir, "X", "reports") as p:
                    if case in FATAL:
                        err = p.finish(self, 1)
                        self.assertEqual(err, "vexref: " + FATAL[case] + "\n")
                    else:
                        p.wait_for_menu()
                        p.tmux.send_keys("q")
                        self.assertEqual(p.finish(self, 0), "")
                if case in FATAL:
                    self.assertFalse(os.path.exists(game.path("reports")))  # made only once the database loads
                else:
                    self.assertEqual(os.listdir(game.path("reports")), [])

    def report_through_menu(self, case, category, expected_message=None):
        game = Game(self, case)
        with ProgramSession(BIN, game.dir, "X", "reports") as p:
            p.wait_for_menu()
            p.tmux.send_keys(MENU_KEYS[category])
            p.wait_for(SAVE_FILE)
            p.tmux.send_keys("f")
            p.tmux.send_text("out.txt")
            p.tmux.send_keys("Enter")
            out = game.path("reports", "out.txt")
            if expected_message:
                screen = p.wait_for(expected_message)
                self.assertNotIn(QUESTION, screen.text())
                p.tmux.send_keys("Enter")
            if expected_message and not REPORT_ERRORS[case][category][1]:
                p.wait_for_menu()
                self.assertFalse(os.path.exists(out))
            else:
                p.wait_for(QUESTION)
                self.assertEqual(read(out), expected_report(case, category), "%s, %s" % (case, category))
                p.tmux.send_keys("n")
                p.wait_for_menu()
            p.tmux.send_keys("q")
            self.assertEqual(p.finish(self, 0), "")

    def test_reports_through_the_menu(self):
        for case, category in [("header-count-below-vex-inf", "wrestlers"), ("record-ends-inside", "wrestlers"),
                               ("references-beyond-lists", "teams"), ("nul-bytes", "wrestlers"),
                               ("finisher-bang-without-dash", "teams"), ("cr-only", "moves"),
                               ("index-garbage", "moves"), ("teams-unread-lines-missing", "teams"),
                               ("vex-inf-count-above-file-size", "managers")]:
            with self.subTest(case=case, category=category):
                self.report_through_menu(case, category)

    def test_report_errors_are_shown_in_a_box(self):
        for case, errors in REPORT_ERRORS.items():
            for category, (message, _) in errors.items():
                with self.subTest(case=case):
                    self.report_through_menu(case, category, message)

    def test_lines_of_one_megabyte(self):
        game = Game(self, "base")
        write_megabyte_lines(game)
        expected = os.path.join(game.tmp, "expected.txt")
        self.assertEqual(game.vexreport("teams", expected).returncode, 0)
        with ProgramSession(BIN, game.dir, "X", "reports") as p:
            p.wait_for_menu()
            p.tmux.send_keys("t")
            p.wait_for(SAVE_FILE)
            p.tmux.send_keys("f")
            p.tmux.send_text("out.txt")
            p.tmux.send_keys("Enter")
            p.wait_for(QUESTION)
            self.assertTrue(read(game.path("reports", "out.txt")) == read(expected), "the report differs")
            p.tmux.send_keys("y")  # the browser on a line of a megabyte
            p.wait_for(BROWSER_HEADER)
            p.tmux.send_keys("End")
            p.tmux.send_keys("q")
            p.wait_for_menu()
            p.tmux.send_keys("q")
            self.assertEqual(p.finish(self, 0), "")

    @unittest.skipUnless(permissions_apply(), "permission bits cannot be made to apply here")
    def test_data_folder_that_takes_no_index_files(self):
        game = Game(self, "base")
        os.makedirs(game.path("reports"))
        os.chmod(game.path("data"), 0o555)
        with ProgramSession(BIN, game.dir, "X", "reports", as_user=True) as p:
            p.wait_for_menu()
            p.tmux.send_keys("q")
            self.assertEqual(p.finish(self, 0), "")
        self.assertFalse([n for n in os.listdir(game.path("data")) if n.endswith(".idx")])


if __name__ == "__main__":
    BIN = bin_folder("vexref", "vexreport")
    unittest.main(argv=sys.argv, verbosity=2)
