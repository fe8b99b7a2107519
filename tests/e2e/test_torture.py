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
- an index file that cannot be right is not used and stays on disk unchanged;
- check lists the findings of every case (a database that cannot be loaded
  gives the load's message as one), in text closed by its summary line and as
  the same findings in JSON; the JSON export and the HTML site of every case are
  complete (the document parses, every page is closed and every link finds its
  page and anchor), or the run ends as the reports do with the same one line
  and, when nothing is kept, an older output untouched and no site; no run
  leaves a hidden temporary file.

Two cases are made here rather than checked in: lines of 1 MB, and a data folder
that takes no new files (the index files are then kept in memory).

Run as: python3 test_torture.py --bin BUILD/bin
"""
import html.parser
import json
import os
import re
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
sys.path.insert(0, TORTURE)
from torture_set import cases, copy_case  # noqa: E402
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
            copy_case(case, self.dir)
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
        return self.run_vexreport((["--quick"] if quick else []) + [category, output], as_user)

    def run_vexreport(self, args, as_user=False):
        command = [os.path.join(BIN, "vexreport"), "-C", self.dir] + args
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


HIDDEN_TEMPORARY = ".vex-tmp-"
# What a page may not carry as it is: the data's control bytes show as their glyphs.
RAW_CONTROL = re.compile("[\x00-\x08\x0b-\x1f\x7f]")
SUMMARY = re.compile(r"^(no problems found|1 problem found|([2-9]|[1-9][0-9]+) problems found)$")


def problem_count(summary):
    match = SUMMARY.match(summary)
    if not match:
        return None
    return 0 if summary.startswith("no ") else int(summary.split()[0])


class SiteLinks(html.parser.HTMLParser):
    """The links and the anchors of one page."""

    def __init__(self):
        super().__init__()
        self.links = []
        self.anchors = set()

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name == "href" and value:
                self.links.append(value)
            if name == "id" or (tag == "a" and name == "name"):
                self.anchors.add(value)


class ThroughCheckAndExports(unittest.TestCase):
    """Every case through check (text and JSON), the JSON export and the HTML site:
    a finding list, a complete output, or one line naming the file and the problem;
    never a signal, a partial output or a temporary file left behind."""

    def expected_failure(self, case):
        """The message of a database the exports cannot read whole, and whether the
        output of what it holds is kept; None for a database they read."""
        if case in FATAL:
            return FATAL[case], False
        errors = list(REPORT_ERRORS.get(case, {}).values())
        return errors[0] if errors else None

    def assert_no_leftovers(self, game, what):
        for root, dirs, files in os.walk(game.tmp):
            for name in dirs + files:
                self.assertFalse(name.startswith(HIDDEN_TEMPORARY), "%s: %s left in %s" % (what, name, root))

    def assert_outcome(self, game, case, result, what):
        """The status and message the case calls for; an older output is replaced only
        by a complete one."""
        self.assertIn(result.returncode, (0, 1), "%s: status %d: %s" % (what, result.returncode, result.stderr))
        self.assert_no_leftovers(game, what)
        failure = self.expected_failure(case)
        if failure is None:
            self.assertEqual(result.returncode, 0, "%s: %s" % (what, result.stderr))
            self.assertEqual(result.stderr, b"", what)
            return True
        message, kept = failure
        self.assertEqual(result.returncode, 1, what)
        self.assertEqual(result.stderr.decode("utf-8", "replace"), "vexreport: " + message + "\n", what)
        return kept

    def check_findings(self, game, case):
        text_out = os.path.join(game.tmp, "check.txt")
        json_out = os.path.join(game.tmp, "check.json")
        result = game.run_vexreport(["check", text_out])
        what = case + ", check"
        if case == "missing-vex-inf":
            # No database, no check: the reason on standard error, no list.
            self.assertEqual((result.returncode, result.stderr.decode()), (2, "vexreport: " + FATAL[case] + "\n"), what)
            self.assertFalse(os.path.exists(text_out), what)
            return
        self.assertIn(result.returncode, (0, 1), "%s: status %d: %s" % (what, result.returncode, result.stderr))
        self.assertEqual(result.stderr, b"", what)
        lines = read(text_out).decode("utf-8").splitlines()
        self.assertTrue(lines, what + ": empty output")
        count = problem_count(lines[-1])
        self.assertIsNotNone(count, "%s: no summary line at the end: %r" % (what, lines[-1]))
        self.assertEqual(count, len(lines) - 1, what + ": the summary disagrees with the lines")
        self.assertEqual(result.returncode, 0 if count == 0 else 1, what)
        for line in lines[:-1]:
            self.assertTrue(line.startswith("data/"), "%s: %r names no file" % (what, line))
        if case in FATAL:
            self.assertIn(FATAL[case], lines[:-1], what + ": the load's problem is not a finding")
        result = game.run_vexreport(["--format", "json", "check", json_out])
        what = case + ", check --format json"
        self.assertEqual(result.returncode, 0 if count == 0 else 1, "%s: %s" % (what, result.stderr))
        self.assertEqual(result.stderr, b"", what)
        with open(json_out, encoding="utf-8") as f:
            findings = json.load(f)
        self.assertEqual(len(findings), count, what + ": not the findings of the text")
        for finding, line in zip(findings, lines):
            self.assertEqual(set(finding), {"file", "record", "name", "problem"}, what)
            self.assertTrue(line.startswith(finding["file"] + ": "), "%s: %r against %r" % (what, finding, line))
        self.assert_no_leftovers(game, what)

    def check_json_export(self, game, case):
        out = os.path.join(game.tmp, "all.json")
        with open(out, "wb") as f:
            f.write(b"older")
        result = game.run_vexreport(["--format", "json", "all", out])
        if self.assert_outcome(game, case, result, case + ", --format json all"):
            with open(out, encoding="utf-8") as f:
                json.load(f)  # complete: a cut document does not parse
        else:
            self.assertEqual(read(out), b"older", case + ": the older output was changed")

    def check_html_site(self, game, case):
        site = os.path.join(game.tmp, "site")
        result = game.run_vexreport(["--format", "html", "all", site])
        what = case + ", --format html all"
        if not self.assert_outcome(game, case, result, what):
            self.assertFalse(os.path.exists(site), what + ": a site was left")
            return
        pages = {}
        for name in os.listdir(site):
            if name.endswith(".html"):
                with open(os.path.join(site, name), encoding="utf-8") as f:
                    text = f.read()
                self.assertTrue(text.rstrip().endswith("</html>"), "%s: %s is cut short" % (what, name))
                raw = RAW_CONTROL.search(text)
                self.assertIsNone(raw, "%s: %s holds a raw control character" % (what, name))
                parser = SiteLinks()
                parser.feed(text)
                pages[name] = parser
        self.assertIn("index.html", pages, what)
        # Every link within the site finds its page and its anchor.
        for name, page in pages.items():
            for link in page.links:
                if "://" in link or link.startswith("mailto:"):
                    continue
                target, _, anchor = link.partition("#")
                target = target or name
                self.assertIn(target, pages, "%s: %s links to %s, not in the site" % (what, name, link))
                if anchor:
                    self.assertIn(anchor, pages[target].anchors, "%s: %s links to %s, no such anchor" % (what, name, link))

    def skip_unless_built(self, args):
        """A command whose stub is still in place is not tested yet."""
        game = Game(self, "base")
        result = game.run_vexreport(args + [os.path.join(game.tmp, "out")])
        if result.returncode == 1 and b"not available in this build" in result.stderr:
            self.skipTest(" ".join(args) + " is not built")

    def every_case(self, check):
        for case in cases():
            with self.subTest(case=case):
                game = Game(self, case)
                data_before = {name: read(game.path("data", name)) for name in BAD_INDEXES.values()
                               if os.path.isfile(game.path("data", name))}
                check(game, case)
                for name, before in data_before.items():
                    self.assertEqual(read(game.path("data", name)), before, "%s: %s was changed" % (case, name))

    def test_check_on_every_case(self):
        self.skip_unless_built(["check"])
        self.every_case(self.check_findings)

    def test_json_export_on_every_case(self):
        self.skip_unless_built(["--format", "json", "all"])
        self.every_case(self.check_json_export)

    def test_html_site_on_every_case(self):
        self.skip_unless_built(["--format", "html", "all"])
        self.every_case(self.check_html_site)

    def test_lines_of_one_megabyte(self):
        game = Game(self, "base")
        long_name = write_megabyte_lines(game).decode("ascii")
        with self.subTest("--format json all"):
            self.skip_unless_built(["--format", "json", "all"])
            out = os.path.join(game.tmp, "all.json")
            result = game.run_vexreport(["--format", "json", "all", out])
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(out, encoding="utf-8") as f:
                self.assertTrue('"' + long_name + '"' in f.read(), "the long name is missing")
        with self.subTest("--format html all"):
            self.skip_unless_built(["--format", "html", "all"])
            site = os.path.join(game.tmp, "site")
            result = game.run_vexreport(["--format", "html", "all", site])
            self.assertEqual(result.returncode, 0, result.stderr)
            pages = []
            for name in os.listdir(site):
                with open(os.path.join(site, name), encoding="utf-8") as f:
                    pages.append(f.read())
            self.assertTrue(any(long_name in page for page in pages), "the long name is on no page")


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
                        # Without data/vex.inf the message goes on to say where to start.
                        self.assertEqual(err.splitlines(True)[0], "vexref: " + FATAL[case] + "\n")
                        self.assertEqual(len(err.splitlines()) > 1, case == "missing-vex-inf", err)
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
