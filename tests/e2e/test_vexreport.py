#!/usr/bin/env python3
"""End-to-end test of the vexreport command: exit codes, standard output, -C, --quick,
--utf8, --lf, and the messages of data and output errors.

Run as: python3 test_vexreport.py --bin BUILD/bin
"""
import json
import os
import pty
import shutil
import subprocess
import sys
import tempfile
import tty
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from suite_main import bin_folder  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "reports", "fixtures")
BIN = None


def read(path):
    with open(path, "rb") as f:
        return f.read()


class VexReport(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vexreport-e2e.")
        self.game = os.path.join(self.tmp, "game")
        shutil.copytree(os.path.join(FIXTURES, "examples"), self.game)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def run_report(self, *args, cwd=None):
        return subprocess.run([os.path.join(BIN, "vexreport"), *args], cwd=cwd or self.tmp,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)

    def expected(self, name, fixture="examples"):
        return read(os.path.join(FIXTURES, fixture, "expected", name))

    def assert_one_line_error(self, result, status, text):
        self.assertEqual(result.returncode, status, result.stderr)
        lines = result.stderr.decode().splitlines()
        self.assertTrue(lines and text in lines[0], result.stderr)
        if status == 1:
            self.assertEqual(len(lines), 1, result.stderr)

    def test_writes_every_report_as_the_program_does(self):
        for category, quick, name in [("wrestlers", False, "wrestlers.txt"), ("wrestlers", True, "wrestlers-quick.txt"),
                                      ("moves", False, "moves.txt"), ("managers", True, "managers-quick.txt"),
                                      ("dives", False, "dives.txt"), ("stables", True, "stables.txt")]:
            args = ["-C", "game"] + (["--quick"] if quick else []) + [category, "out.txt"]
            result = self.run_report(*args)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout, b"")
            # OUTPUT is relative to the directory of -C.
            self.assertEqual(read(os.path.join(self.game, "out.txt")), self.expected(name), category)
        # The first run wrote the missing index files, as the interactive start-up does.
        self.assertTrue(os.path.exists(os.path.join(self.game, "data", "wrestlrs.idx")))

    def test_dash_is_standard_output_and_the_current_directory_is_the_default(self):
        result = self.run_report("--quick", "moves", "-", cwd=self.game)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, self.expected("moves-quick.txt"))

    def test_lf_and_utf8_for_modern_systems(self):
        result = self.run_report("-C", "game", "--lf", "dives", "-")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, self.expected("dives.txt").replace(b"\r\n", b"\n"))

        managers = os.path.join(self.game, "data", "managers.dat")
        data = read(managers).replace(b"Big Manny", b"B\x8eg M\xa4nny")
        with open(managers, "wb") as f:
            f.write(data)
        result = self.run_report("-C", "game", "--utf8", "--lf", "managers", "-")
        self.assertEqual(result.returncode, 0, result.stderr)
        text = result.stdout.decode("utf-8")
        # Columns count characters: the underline is as long as the name.
        self.assertTrue(text.startswith("B\u00c4g M\u00f1nny\n---------\nSex:                 Male\n"), text[:80])
        plain = self.run_report("-C", "game", "managers", "-").stdout
        self.assertTrue(plain.startswith(b"B\x8eg M\xa4nny\r\n---------\r\n"), plain[:40])

    def run_on_terminal(self, *args):
        """vexreport with its standard output on a terminal (raw, so the bytes arrive as
        written); returns the status and what the terminal received."""
        master, slave = pty.openpty()
        tty.setraw(slave)
        try:
            process = subprocess.Popen([os.path.join(BIN, "vexreport"), *args], cwd=self.tmp, stdout=slave,
                                       stderr=subprocess.PIPE)
            os.close(slave)
            received = b""
            while True:
                try:
                    data = os.read(master, 65536)
                except OSError:  # the terminal's other side is closed: all is read
                    break
                if not data:
                    break
                received += data
            process.wait(timeout=60)
            return process.returncode, received
        finally:
            os.close(master)

    def test_on_a_terminal_utf8_lf_and_control_bytes_as_glyphs(self):
        managers = os.path.join(self.game, "data", "managers.dat")
        data = read(managers).replace(b"Lady Vesper", b"Lady \x1b[2JVesper\x82")
        with open(managers, "wb") as f:
            f.write(data)
        status, shown = self.run_on_terminal("-C", "game", "--quick", "managers", "-")
        self.assertEqual(status, 0)
        self.assertEqual(shown.decode("utf-8"), "Big Manny\nDoc Harmon\nLady \u2190[2JVesper\u00e9\nSly Dorsey\n")
        # --cp437 keeps the report's bytes, as a file or a pipe gets them.
        status, raw = self.run_on_terminal("-C", "game", "--quick", "--cp437", "managers", "-")
        self.assertEqual(status, 0)
        self.assertEqual(raw, b"Big Manny\r\nDoc Harmon\r\nLady \x1b[2JVesper\x82\r\nSly Dorsey\r\n")
        self.assertEqual(self.run_report("-C", "game", "--quick", "managers", "-").stdout, raw)
        self.assertEqual(self.run_report("--cp437", "--utf8", "managers", "-").returncode, 2)

    def test_an_unwritable_output_is_status_1_naming_it(self):
        result = self.run_report("-C", "game", "wrestlers", "/dev/full")
        self.assert_one_line_error(result, 1, "/dev/full")
        result = self.run_report("-C", "game", "wrestlers", "no/such/folder/out.txt")
        self.assert_one_line_error(result, 1, "no/such/folder/out.txt")

    def test_a_full_standard_output_is_an_error_too(self):
        # The report, the help and the version text alike: a write that fails is never success.
        for args in [["-C", "game", "moves", "-"], ["--help"], ["--version"]]:
            with open("/dev/full", "wb") as full:
                result = subprocess.run([os.path.join(BIN, "vexreport"), *args], cwd=self.tmp,
                                        stdout=full, stderr=subprocess.PIPE, timeout=60)
            self.assert_one_line_error(result, 1, "standard output")

    def test_data_errors_are_status_1_naming_the_file(self):
        os.makedirs(os.path.join(self.tmp, "empty"))
        self.assert_one_line_error(self.run_report("-C", "empty", "moves", "out.txt"), 1, "data/vex.inf: file not found")
        self.assert_one_line_error(self.run_report("-C", "nowhere", "moves", "out.txt"), 1, "nowhere")
        result = self.run_report("-C", "game", "teams", "out.txt")
        self.assert_one_line_error(result, 1, "data/teams.dat: file not found")
        self.assertFalse(os.path.exists(os.path.join(self.game, "out.txt")))

    def test_a_short_team_file_keeps_the_complete_teams_and_is_status_1(self):
        teams = os.path.join(self.tmp, "teams")
        shutil.copytree(os.path.join(FIXTURES, "teams"), teams)
        path = os.path.join(teams, "data", "teams.dat")
        lines = read(path).split(b"\r\n")
        with open(path, "wb") as f:
            f.write(b"\r\n".join(lines[:1 + 10 * 3 + 3]))  # three teams, the fourth without its finisher
        result = self.run_report("-C", "teams", "--quick", "teams", "out.txt")
        self.assert_one_line_error(result, 1, "data/teams.dat: ends after 3 of 14 records")
        self.assertEqual(read(os.path.join(teams, "out.txt")),
                         b"Rex Rey and Duke Norton\r\nThe Outlaws\r\nAnn Lee and Bo Kidd\r\n")

    def test_check_lists_the_findings_on_standard_output_or_into_a_file(self):
        sound = os.path.join(self.tmp, "sound")
        shutil.copytree(os.path.join(HERE, "..", "torture", "base"), sound)
        result = self.run_report("-C", "sound", "check")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"no problems found\n", b""))
        # A finding is status 1 with nothing on standard error; the file is the list.
        result = self.run_report("-C", "game", "check", "out.txt")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (1, b"", b""))
        lines = read(os.path.join(self.game, "out.txt")).decode().splitlines()
        self.assertIn("data/teams.dat: file not found", lines)
        self.assertEqual(lines[-1], "%d problems found" % (len(lines) - 1))
        result = self.run_report("-C", "game", "--format=json", "check", "-")
        self.assertEqual(result.returncode, 1, result.stderr)
        findings = json.loads(result.stdout)
        self.assertEqual([f["file"] + ": " + ("record %d (%s): " % (f["record"], f["name"]) if f["record"] else "")
                          + f["problem"] for f in findings], lines[:-1])
        # No check made is status 2, the reason on standard error and no list written:
        # an output that cannot be written, or no database at all.
        self.assert_one_line_error(self.run_report("-C", "game", "check", "/dev/full"), 2, "/dev/full")
        os.makedirs(os.path.join(self.tmp, "empty"))
        result = self.run_report("-C", "empty", "check", "out.txt")
        self.assertEqual((result.returncode, result.stderr), (2, b"vexreport: data/vex.inf: file not found\n"))
        self.assertEqual(os.listdir(os.path.join(self.tmp, "empty")), [])
        # Every byte a name can hold comes out of the JSON as its code page 437 character,
        # and out of the text without a raw control byte.
        name = bytes(b for b in range(256) if b not in b"\r\n\x1a")
        teams = os.path.join(sound, "data", "teams.dat")
        with open(teams, "wb") as f:
            f.write(b"1\r\nNobody\r\nBo Kragg\r\n" + name + b"\r\n\r\n" + b"0\r\n" * 6)
        result = self.run_report("-C", "sound", "--format", "json", "check")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual([(f["file"], f["record"], f["name"]) for f in json.loads(result.stdout.decode("utf-8"))],
                         [("data/teams.dat", 1, name.decode("cp437"))])
        result = self.run_report("-C", "sound", "check")
        text = result.stdout.decode("utf-8")
        self.assertFalse([c for c in text if ord(c) < 32 and c != "\n" or ord(c) == 127], text)
        for args, text in [(["--quick", "check"], b"--quick, --utf8, --lf and --cp437 are for the text reports"),
                           (["--format", "html", "check"], b"check writes text or json"),
                           (["check", "a", "b"], b"too many arguments")]:
            result = self.run_report("-C", "game", *args)
            self.assertEqual(result.returncode, 2, args)
            self.assertIn(b"vexreport: " + text, result.stderr, args)

    def test_an_output_that_is_a_file_of_the_database_is_refused(self):
        data = os.path.join(self.game, "data")
        os.symlink(os.path.join(data, "moves.dat"), os.path.join(self.game, "link.txt"))
        os.link(os.path.join(data, "vex.inf"), os.path.join(self.game, "hard.txt"))
        os.rename(os.path.join(data, "wrestlrs.dat"), os.path.join(data, "WRESTLRS.DAT"))
        # A new file of the name the load looks for first would be read in place of
        # WRESTLRS.DAT next time; so would one a dangling link leads to.
        os.symlink("data/wrestlrs.dat", os.path.join(self.game, "dangling.txt"))
        # The index files are missing before each case: the load writes the one the
        # output names, which is refused all the same.
        for args, named, status in [(["wrestlers", "data/WRESTLRS.DAT"], "data/WRESTLRS.DAT is a file", 1),
                                    (["managers", "./data/../data/WRESTLRS.DAT"], "data/WRESTLRS.DAT is a file", 1),
                                    (["dives", "link.txt"], "data/moves.dat is a file", 1),
                                    (["--format", "json", "all", "hard.txt"], "data/vex.inf is a file", 1),
                                    (["--format", "html", "all", "data/stables.dat"], "data/stables.dat is a file", 1),
                                    (["moves", "data/moves.idx"], "data/moves.idx is a name", 1),
                                    (["--format", "json", "moves", "data/dives.idx"], "data/dives.idx is a name", 1),
                                    (["check", "data/managers.idx"], "data/managers.idx is a name", 2),
                                    (["check", "data/moves.dat"], "data/moves.dat is a file", 2),
                                    (["moves", "data/wrestlrs.dat"], "data/wrestlrs.dat is a name", 1),
                                    (["check", "dangling.txt"], "data/wrestlrs.dat is a name", 2),
                                    (["--format", "html", "all", "data"], "data is a name", 1),
                                    (["--format", "html", "all", "./data/"], "data is a name", 1)]:
            for name in os.listdir(data):
                if name.lower().endswith(".idx"):
                    os.unlink(os.path.join(data, name))
            before = {name: read(os.path.join(data, name)) for name in os.listdir(data)}
            result = self.run_report("-C", "game", *args)
            self.assertEqual((result.returncode, result.stderr.decode()),
                             (status, "vexreport: %s of the database being read\n" % named), args)
            for name, content in before.items():
                self.assertEqual(read(os.path.join(data, name)), content, (args, name))
            self.assertEqual(sorted(n for n in os.listdir(data) if not n.lower().endswith(".idx")), sorted(before),
                             args)

    def test_standard_output_open_on_a_file_of_the_database_is_refused(self):
        # The shell opens it (>> data/moves.dat, 1<> data/moves.dat) before the program runs.
        path = os.path.join(self.game, "data", "moves.dat")
        before = read(path)
        for args, status in [(["moves", "-"], 1), (["--format", "json", "all", "-"], 1), (["check"], 2)]:
            for mode in ("ab", "r+b"):
                with open(path, mode) as out:
                    result = subprocess.run([os.path.join(BIN, "vexreport"), "-C", "game", *args], cwd=self.tmp,
                                            stdout=out, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual((result.returncode, result.stderr.decode()),
                                 (status, "vexreport: data/moves.dat is a file of the database being read\n"),
                                 (args, mode))
                self.assertEqual(read(path), before, (args, mode))

    def test_the_directory_option_in_each_form(self):
        for args in (["-C", "game", "--quick"], ["-Cgame", "-q"], ["--directory", "game", "--qu"],
                     ["--dir=game", "--quick"], ["-qC", "game"], ["-qCgame"]):
            result = self.run_report(*args, "moves", "-")
            self.assertEqual(result.returncode, 0, (args, result.stderr))
            self.assertEqual(result.stdout, self.expected("moves-quick.txt"), args)

    def test_usage(self):
        for args, text in [([], b"CATEGORY and OUTPUT are needed"), (["moves"], b"CATEGORY and OUTPUT are needed"),
                           (["moves", "a", "b"], b"too many arguments"), (["Moves", "out.txt"], b"unknown category"),
                           (["w", "out.txt"], b"unknown category"), (["--bogus", "moves", "out.txt"], b"unknown option --bogus"),
                           (["--bogus=1", "moves", "out.txt"], b"unknown option --bogus"),
                           (["--quick=yes", "moves", "out.txt"], b"option --quick takes no value"),
                           (["-C"], b"option -C needs a directory"), (["--directory"], b"option --directory needs"),
                           (["-C", "", "moves", "-"], b"the DIR name is empty"),
                           (["--directory=", "check"], b"the DIR name is empty"),
                           (["-qx", "moves", "out.txt"], b"unknown option -x"),
                           (["--version", "extra"], b"option --version stands alone"),
                           (["moves", "out.txt", "-h"], b"option --help stands alone")]:
            result = self.run_report(*args)
            self.assertEqual(result.returncode, 2, args)
            self.assertIn(b"usage: vexreport", result.stderr, args)
            self.assertIn(b"vexreport: " + text, result.stderr, args)
        result = self.run_report("--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"usage: vexreport", result.stdout)
        self.assertIn(b"stables", result.stdout)
        # The help and the usage are read on a terminal of 80 columns.
        for text in (result.stdout, self.run_report("--foo").stderr):
            for line in text.decode().splitlines():
                self.assertLessEqual(len(line), 80, line)
        result = self.run_report("--version")
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.startswith(b"vexreport "), result.stdout)


if __name__ == "__main__":
    BIN = bin_folder("vexreport")
    unittest.main(argv=sys.argv)
