#!/usr/bin/env python3
"""End-to-end test of the vexsample command: what it writes, its exit codes and messages.

Run as: python3 test_vexsample.py --bin BUILD/bin
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from suite_main import bin_folder  # noqa: E402

BIN = None
FILES = ["dives.dat", "managers.dat", "moves.dat", "stables.dat", "teams.dat", "vex.inf", "vexsample.sum",
         "wrestlrs.dat"]


class VexSample(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vexsample-e2e.")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def run_sample(self, *args):
        return subprocess.run([os.path.join(BIN, "vexsample"), *args], cwd=self.tmp,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)

    def contents(self, folder):
        data = os.path.join(self.tmp, folder, "data")
        files = {}
        for name in sorted(os.listdir(data)):
            with open(os.path.join(data, name), "rb") as f:
                files[name] = f.read()
        return files

    def test_writes_the_same_database_for_the_same_seed_and_counts(self):
        for folder in ("a", "b"):
            result = self.run_sample("--stables", "3", "--seed", "9", folder)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout + result.stderr, b"")
        first, second = self.contents("a"), self.contents("b")
        self.assertEqual(sorted(first), FILES)
        self.assertEqual(first, second)
        self.assertEqual(first["vex.inf"], b"60\r\n80\r\n12\r\n")
        self.assertTrue(first["stables.dat"].startswith(b"3\r\n"))
        self.assertNotIn(b"\n", first["wrestlrs.dat"].replace(b"\r\n", b""))
        self.assertEqual(self.run_sample("--seed", "10", "c").returncode, 0)
        self.assertNotEqual(self.contents("c")["wrestlrs.dat"], first["wrestlrs.dat"])

    def test_counts_win_over_the_size_whatever_their_order(self):
        # Long options by their unique prefixes too.
        result = self.run_sample("--wr", "2", "--si", "large", "--mo=0", "--man", "1",
                                 "--d", "0", "--t", "0", "--st", "0", "d")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.contents("d")["vex.inf"], b"2\r\n0\r\n1\r\n")

    def test_option_equals_value_is_the_same_as_option_value(self):
        self.assertEqual(self.run_sample("--seed", "4", "--size", "small", "--edge-cases", "--teams", "5", "a").returncode, 0)
        self.assertEqual(self.run_sample("--seed=4", "--size=small", "--edge-cases", "--teams=5", "b").returncode, 0)
        self.assertEqual(self.contents("a"), self.contents("b"))
        self.assertEqual(self.run_sample("--seed=4", "--teams=5", "c").returncode, 0)
        self.assertNotEqual(self.contents("c")["wrestlrs.dat"], self.contents("a")["wrestlrs.dat"])

    def test_help_describes_every_option_and_version_prints_it(self):
        result = self.run_sample("--help")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        for option in ("--seed", "--size", "--edge-cases", "--wrestlers", "--moves", "--managers", "--dives",
                       "--teams", "--stables", "--force", "--help", "--version", "--"):
            self.assertIn(b"\n  " + option.encode(), result.stdout.replace(b", --", b"\n  --"), option)
        # The help and the usage are read on a terminal of 80 columns.
        for line in (result.stdout + self.run_sample("--foo").stderr).decode().splitlines():
            self.assertLessEqual(len(line), 80, line)
        result = self.run_sample("--version")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"vexsample 1.0.0\n", b""))

    def test_refuses_bad_command_lines_with_status_2(self):
        for args, text in [((), "no folder given"), (("--size", "huge", "d"), 'unknown size "huge"'),
                           (("--wrestlers", "-1", "d"), '"-1" is not a count'),
                           (("--moves", "10000001", "d"), "is not a count from 0 to 10000000"),
                           (("--colour", "red", "d"), "unknown option --colour"),
                           (("d", "--foo"), "unknown option --foo"), (("--foo=1", "d"), "unknown option --foo"),
                           (("--edge-cases=yes", "d"), "option --edge-cases takes no value"),
                           (("--seed=", "d"), 'bad seed ""'),
                           (("--seed",), "option --seed needs a value"), (("a", "b"), "more than one folder"),
                           (("-x", "d"), "unknown option -x"), (("--",), "no folder given"),
                           (("--s", "1", "d"), "option --s is ambiguous (--seed, --size, --stables)"),
                           (("--version", "d"), "option --version stands alone")]:
            result = self.run_sample(*args)
            self.assertEqual(result.returncode, 2, args)
            self.assertIn(text, result.stderr.decode(), args)
            self.assertIn("usage: vexsample", result.stderr.decode(), args)
        self.assertEqual(os.listdir(self.tmp), [])

    def test_replaces_only_a_database_it_wrote_unless_forced(self):
        def game(name, dos=False, mark=True, edit=None):
            # A sample standing for a game's database: the mark gone, names in DOS case.
            self.assertEqual(self.run_sample("--seed", "5", name).returncode, 0)
            data = os.path.join(self.tmp, name, "data")
            if not mark:
                os.unlink(os.path.join(data, "vexsample.sum"))
            if edit:
                with open(os.path.join(data, edit), "ab") as f:
                    f.write(b"\r\n")
            if dos:
                for file in os.listdir(data):
                    os.rename(os.path.join(data, file), os.path.join(data, file.upper()))
                os.rename(data, os.path.join(self.tmp, name, "DATA"))
            return name
        for folder, named in [(game("plain", mark=False), "data/moves.dat"),
                              (game("dos", dos=True, mark=False), "DATA/MOVES.DAT"),
                              (game("dos-marked", dos=True), "DATA/MOVES.DAT"),
                              (game("edited", edit="teams.dat"), "data/teams.dat")]:
            before = {name: os.stat(os.path.join(self.tmp, folder, name)).st_mtime_ns
                      for name in os.listdir(os.path.join(self.tmp, folder))}
            result = self.run_sample(folder)
            self.assertEqual(result.returncode, 1, folder)
            self.assertEqual(result.stderr.decode(), f"vexsample: {folder}: holds a database that vexsample did not "
                             f"write ({named}); --force replaces it\n")
            data = next(os.path.join(self.tmp, folder, d) for d in ("data", "DATA")
                        if os.path.isdir(os.path.join(self.tmp, folder, d)))
            self.assertNotIn("wrestlrs.idx", os.listdir(data))
            self.assertEqual(os.stat(data).st_mtime_ns, before[os.path.basename(data)], folder)  # nothing touched
            for force in ("--force", "-f"):
                self.assertEqual(self.run_sample(force, "--seed", "6", folder).returncode, 0, folder)
            self.assertEqual(self.run_sample("--seed", "7", folder).returncode, 0, folder)  # a sample now
        # A sample of its own is replaced without a word, DOS-cased files included.
        self.assertEqual(self.run_sample("--seed", "9", "dos").stderr, b"")
        self.assertEqual(sorted(os.listdir(os.path.join(self.tmp, "dos", "DATA"))),
                         sorted(f.upper() for f in FILES[:-2] + ["wrestlrs.dat"]) + ["vexsample.sum"])

    def test_a_run_killed_as_a_file_is_put_in_place_leaves_its_own_sample(self):
        # Killed the moment the new wrestlrs.dat takes its name, before anything else
        # runs: the next run still finds only files it wrote, and replaces them.
        self.assertEqual(self.run_sample("--wrestlers", "60000", "big").returncode, 0)
        path = os.path.join(self.tmp, "big", "data", "wrestlrs.dat")
        old = os.stat(path).st_ino
        run = subprocess.Popen([os.path.join(BIN, "vexsample"), "--seed", "2", "--wrestlers", "60000", "big"],
                               cwd=self.tmp, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 120
        while run.poll() is None and time.monotonic() < deadline:
            try:
                if os.stat(path).st_ino != old:
                    break
            except FileNotFoundError:
                pass
        run.kill()
        run.wait()
        result = self.run_sample("big")
        self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_two_runs_at_once_leave_one_whole_database(self):
        for seed in ("3", "4"):
            self.assertEqual(self.run_sample("--seed", seed, "--wrestlers", "5000", "ref" + seed).returncode, 0)
        whole = [self.contents("ref3"), self.contents("ref4")]
        for attempt in range(10):
            runs = [subprocess.Popen([os.path.join(BIN, "vexsample"), "-f", "--seed", seed, "--wrestlers", "5000",
                                      "both"], cwd=self.tmp, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    for seed in ("3", "4")]
            for run in runs:
                self.assertEqual(run.wait(timeout=120), 0, attempt)
            self.assertIn(self.contents("both"), whole, attempt)
            # and its mark says so: a run without --force replaces it.
            self.assertEqual(self.run_sample("--wrestlers", "5000", "both").returncode, 0, attempt)

    def test_a_folder_it_cannot_write_gives_status_1_and_one_line(self):
        open(os.path.join(self.tmp, "plain"), "w").close()
        result = self.run_sample(os.path.join(self.tmp, "plain"))
        self.assertEqual(result.returncode, 1)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("plain", lines[0])


if __name__ == "__main__":
    BIN = bin_folder("vexsample")
    unittest.main(argv=sys.argv, verbosity=2)
