#!/usr/bin/env python3
"""Faults from outside: a full disk, an output folder that disappears, a report
directory that cannot be made, a folder the selector may not read, a report cut
short while the browser shows it, and the program killed by SIGTERM, SIGHUP and
SIGKILL in each of its modal loops (and by SIGBUS in the browser).

What must hold each time: a clear message naming the file and the problem, no
report file left half-written (an output either is complete or does not exist,
and no temporary file stays behind), the terminal as it was wherever a handler
can run, and a next start that works as if nothing had happened.

Run as: python3 test_faults.py --bin BUILD/bin
"""
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from suite_main import bin_folder  # noqa: E402
from program_session import (BROWSER_HEADER, QUESTION, SAVE_FILE, WAIT, ProgramSession,  # noqa: E402
                             SampleGameCase, as_user_command, permissions_apply, read, status_ended_by,
                             write_sample)

BIN = None


def all_files(root):
    """Every file below root, as paths relative to it."""
    found = []
    for folder, _, files in os.walk(root):
        for name in files:
            found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


def words(screen):
    """The screen's text as words separated by single blanks, frames left out."""
    return " ".join(re.findall(r"[^\s\u2550-\u256c\u2580-\u2588]+", screen.text()))


def writing_into(pid, folder):
    """Whether the process holds a file open in the folder: the report being written
    (unnamed until it is complete, or a hidden temporary file)."""
    fds = "/proc/%d/fd" % pid
    try:
        names = os.listdir(fds)
    except OSError:
        return False
    for name in names:
        try:
            if os.readlink(os.path.join(fds, name)).startswith(folder + "/"):
                return True
        except OSError:
            pass
    return False


def temporary_files(root):
    return [f for f in all_files(root) if os.path.basename(f).startswith(".vex-tmp-")]


class Faults(SampleGameCase):
    tmp_prefix = "vf"
    # A short path, so the selector's directory line (39 characters) shows it whole.
    tmp_parent = "/tmp" if os.path.isdir("/tmp") else None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The index files a clean start writes, to compare with after every fault.
        run = subprocess.run([os.path.join(BIN, "vexreport"), "-C", cls.sample, "wrestlers", "-"],
                             stdout=subprocess.PIPE, timeout=120, check=True)
        cls.wrestler_report = run.stdout
        cls.clean_data = {name: read(os.path.join(cls.sample, "data", name))
                          for name in os.listdir(os.path.join(cls.sample, "data"))}
        for name in cls.clean_data:
            if name.endswith(".idx"):
                os.unlink(os.path.join(cls.sample, "data", name))

    def remove_tmp(self):
        # Folders a test locked are opened again first, so they can go.
        for folder, dirs, _ in os.walk(self.tmp):
            for d in dirs:
                os.chmod(os.path.join(folder, d), 0o755)
        super().remove_tmp()

    def vexreport(self, *args, cwd=None):
        return subprocess.run([os.path.join(BIN, "vexreport"), *args], cwd=cwd or self.game,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)

    def assert_one_line(self, result, *parts):
        self.assertEqual(result.returncode, 1, result.stderr)
        lines = result.stderr.decode("utf-8", "replace").splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        for part in parts:
            self.assertIn(part, lines[0])

    def assert_data_clean(self):
        """The data folder holds the database and complete index files, nothing else."""
        data = os.path.join(self.game, "data")
        self.assertEqual(sorted(os.listdir(data)), sorted(self.clean_data))
        for name, content in self.clean_data.items():
            self.assertEqual(read(os.path.join(data, name)), content, name)

    def start(self, *args, **kw):
        p = ProgramSession(BIN, self.game, *args, **kw)
        self.addCleanup(p.close)
        return p

    def name_report(self, p, name):
        p.wait_for(SAVE_FILE)
        p.tmux.send_keys("f")
        p.tmux.wait_until(lambda s: "\u2588" in s.row(5), WAIT, "the line editor in the file-name field")
        p.tmux.send_bytes(b"\x08")  # Ctrl+Backspace: the field's earlier text goes
        p.tmux.wait_until(lambda s: s.row(5)[24:68].strip() in ("", "\u2588"), WAIT, "an empty field")
        p.tmux.send_text(name)
        p.tmux.send_keys("Enter")

    def dismiss_message(self, p, text):
        """Waits for a message box holding text (its lines may break anywhere between
        words) and closes it; returns the box's words."""
        screen = p.tmux.wait_until(lambda s: text in words(s), WAIT, repr(text))
        p.tmux.send_keys("Enter")
        p.tmux.wait_until(lambda s: text not in words(s), WAIT, "the message closed")
        return words(screen)

    # --- a full disk --------------------------------------------------------------
    @unittest.skipUnless(os.path.exists("/dev/full"), "this system has no /dev/full")
    def test_report_to_a_full_disk(self):
        for quick in ([], ["--quick"]):
            result = self.vexreport(*quick, "wrestlers", "/dev/full")
            self.assert_one_line(result, "/dev/full", "No space left on device")
        # Standard output on a full disk.
        with open("/dev/full", "wb") as full:
            result = subprocess.run([os.path.join(BIN, "vexreport"), "moves", "-"], cwd=self.game, stdout=full,
                                    stderr=subprocess.PIPE, timeout=120)
        self.assert_one_line(result, "No space left on device")

        p = self.start("X", "reports")
        p.wait_for_menu()
        p.tmux.send_keys("w")
        self.name_report(p, "/dev/full")
        p.tmux.wait_until(lambda s: "are you sure you wish to overwrite /dev/full ?" in s.text().lower(), WAIT,
                          "the overwrite question")
        p.tmux.send_keys("y")
        screen = self.dismiss_message(p, "No space left on device")
        self.assertIn("/dev/full", screen)
        self.assertNotIn(QUESTION, p.wait_for_menu().text())
        p.tmux.send_keys("q")
        self.assertEqual(p.finish(self, 0), "")
        self.assertEqual(all_files(self.reports), [])
        self.assert_data_clean()

    # --- an output folder that is not there, or goes while the report is written ---
    def test_output_folder_missing(self):
        out = os.path.join(self.tmp, "nowhere", "out.txt")
        result = self.vexreport("wrestlers", out)
        self.assert_one_line(result, out, "No such file or directory")
        self.assertFalse(os.path.exists(os.path.dirname(out)))

    def test_output_folder_removed_while_the_report_is_written(self):
        big = os.path.join(self.tmp, "big")
        write_sample(BIN, big, "--seed", "3", "--wrestlers", "30000", "--moves", "3000", "--managers", "500",
                     "--dives", "500", "--teams", "10", "--stables", "10")
        self.assertEqual(self.vexreport("--quick", "moves", "-", cwd=big).returncode, 0)  # index files now there
        for attempt in range(5):
            folder = os.path.join(self.tmp, "out%d" % attempt)
            os.makedirs(folder)
            process = subprocess.Popen([os.path.join(BIN, "vexreport"), "-C", big, "wrestlers",
                                        os.path.join(folder, "wrestlers.txt")],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            deadline = time.monotonic() + 60
            seen = False
            while process.poll() is None and time.monotonic() < deadline:
                if writing_into(process.pid, folder):
                    seen = True
                    shutil.rmtree(folder)
                    break
                time.sleep(0.001)
            _, err = process.communicate(timeout=120)
            if not seen:
                continue  # the report was done before the folder could go: once more
            self.assertEqual(process.returncode, 1, err)
            lines = err.decode().splitlines()
            self.assertEqual(len(lines), 1, err)
            self.assertIn(os.path.join(folder, "wrestlers.txt"), lines[0])
            self.assertIn("No such file or directory", lines[0])
            self.assertFalse(os.path.exists(folder))
            return
        self.fail("the report was always written before its folder could be removed")

    def test_report_folder_removed_while_the_selector_is_open(self):
        p = self.start("X", "reports")
        p.wait_for_menu()
        p.tmux.send_keys("w")
        p.wait_for(SAVE_FILE)
        os.rmdir(self.reports)
        self.name_report(p, "out.txt")
        screen = self.dismiss_message(p, "found !")
        self.assertIn("Path ", screen)
        # The rescan after it finds the folder gone and says so.
        self.dismiss_message(p, "reports cannot be read: no such file or directory")
        p.wait_for(SAVE_FILE)  # the selector stays open
        p.tmux.send_keys("c")
        p.wait_for_menu()
        p.tmux.send_keys("q")
        self.assertEqual(p.finish(self, 0), "")
        self.assertFalse(os.path.exists(self.reports))
        self.assert_data_clean()

    # --- a report directory that cannot be made -----------------------------------
    def test_report_directory_that_cannot_be_made(self):
        with open(os.path.join(self.game, "plain"), "wb") as f:
            f.write(b"a file, not a folder\n")
        # Below a file; a name longer than the system takes; control characters,
        # which the screen must show as text, never send to the terminal.
        reasons = {"plain/reports": "not a directory", "r" * 5000: "file name too long",
                   "bad\x1b[31m\x7fname/x": "no such file or directory"}
        for directory, reason in reasons.items():
            with self.subTest(directory=directory[:20]):
                p = self.start("X", directory)
                p.wait_for_menu()
                p.tmux.send_keys("w")
                p.wait_for(SAVE_FILE)
                # It starts there all the same, and says why the folder shows nothing.
                self.dismiss_message(p, "cannot be read: " + reason)
                screen = p.wait_for(SAVE_FILE)
                if directory == "plain/reports":
                    self.assertIn(os.path.join(self.game, directory), screen.row(20))
                self.name_report(p, "out.txt")
                if len(directory) < 100:
                    self.dismiss_message(p, "found !")
                else:
                    # A path too wide for the box keeps its start and its end.
                    shown = self.dismiss_message(p, "r/out.txt is not a valid file name.")
                    self.assertIn(self.game[:12], shown)
                    self.assertIn("...rrrrrrrrrr", shown)
                p.wait_for(SAVE_FILE)
                if directory == "plain/reports":
                    # A folder that exists, typed in the field, is taken instead.
                    self.name_report(p, os.path.join(self.game, "elsewhere.txt"))
                    p.wait_for(QUESTION)
                    p.tmux.send_keys("n")
                else:
                    p.tmux.send_keys("c")
                p.wait_for_menu()
                p.tmux.send_keys("q")
                self.assertEqual(p.finish(self, 0), "")
                p.close()
        self.assertEqual(read(os.path.join(self.game, "elsewhere.txt")), self.wrestler_report)
        self.assertEqual(read(os.path.join(self.game, "plain")), b"a file, not a folder\n")
        self.assertEqual(sorted(n for n in os.listdir(self.game) if n not in ("data", "plain")), ["elsewhere.txt"])

    # --- a folder the selector may not read ----------------------------------------
    @unittest.skipUnless(permissions_apply(), "permission bits cannot be made to apply here (root without setpriv)")
    def test_unreadable_folder_in_the_selector(self):
        locked = os.path.join(self.reports, "locked")
        os.makedirs(locked)
        with open(os.path.join(locked, "secret.txt"), "wb") as f:
            f.write(b"x")
        os.chmod(locked, 0)
        p = self.start("X", "reports", as_user=True)
        p.wait_for_menu()
        p.tmux.send_keys("w")
        screen = p.wait_for(SAVE_FILE)
        self.assertIn("locked", screen.text())
        # Into the folder: the selector says why it cannot list it, and its lists are
        # empty but for "..".
        self.name_report(p, "locked")
        self.dismiss_message(p, "locked cannot be read: permission denied")
        screen = p.tmux.wait_until(lambda s: locked in s.row(20), WAIT, "the locked folder entered")
        self.assertNotIn("secret.txt", screen.text())
        # A report named inside it cannot be created: the selector says why (the file
        # does not exist, so it is not "read-only") and nothing is made.
        self.name_report(p, "out.txt")
        screen = self.dismiss_message(p, "cannot be created: permission denied")
        self.assertIn("locked/out.txt cannot be created: permission denied", screen)
        p.wait_for(SAVE_FILE)
        p.tmux.send_keys("c")
        p.wait_for_menu()
        p.tmux.send_keys("q")
        self.assertEqual(p.finish(self, 0), "")
        os.chmod(locked, 0o755)
        self.assertEqual(os.listdir(locked), ["secret.txt"])
        self.assertEqual(temporary_files(self.game), [])

    # --- a file size limit ------------------------------------------------------------
    # SIGXFSZ as the programs find it (its default ends them without a word): each takes
    # the write past the limit as the failure it is.
    def test_a_file_size_limit_fails_the_write_with_a_message(self):
        limit = len(self.wrestler_report) // 2

        def file_size_limit():
            import resource
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        def run(program, *args):
            return subprocess.run([os.path.join(BIN, program), *args], cwd=self.game, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=120, preexec_fn=file_size_limit)

        os.makedirs(self.reports)
        old = os.path.join(self.reports, "old.txt")
        with open(old, "wb") as f:
            f.write(b"the old report\r\n")
        for target in ("reports/new.txt", "reports/old.txt"):
            self.assert_one_line(run("vexreport", "wrestlers", target), target + ": File too large")
        self.assertEqual(read(old), b"the old report\r\n")
        self.assertEqual(all_files(self.reports), ["old.txt"])
        sample = os.path.join(self.tmp, "sample")
        result = run("vexsample", "--size", "large", sample)
        self.assert_one_line(result, sample + "/data/", ": File too large")

        p = self.start("X", "reports", through=["prlimit", "--fsize=%d" % limit, "--"])
        p.wait_for_menu()
        p.tmux.send_keys("w")
        self.name_report(p, "new.txt")
        self.assertIn("File too large", self.dismiss_message(p, "Cannot write"))
        p.wait_for_menu()
        p.tmux.send_keys("q")
        self.assertEqual(p.finish(self, 0), "")
        self.assertEqual(all_files(self.reports), ["old.txt"])

    # --- a file rewritten in place ----------------------------------------------------
    @unittest.skipUnless(permissions_apply(), "permission bits cannot be made to apply here (root without setpriv)")
    def test_file_in_a_folder_that_takes_no_file_stays_whole_when_the_write_fails(self):
        os.makedirs(self.reports)
        target = os.path.join(self.reports, "old.txt")
        old = b"the old report\r\n" * 1000
        with open(target, "wb") as f:
            f.write(old)
        os.chmod(target, 0o666)
        os.chmod(self.reports, 0o555)
        inode = os.stat(target).st_ino
        limit = len(self.wrestler_report) // 2

        def file_size_limit():
            import resource
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        command = as_user_command([os.path.join(BIN, "vexreport"), "wrestlers", target])
        result = subprocess.run(command, cwd=self.game, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                                preexec_fn=file_size_limit)
        self.assert_one_line(result, target, "File too large")
        self.assertEqual(read(target), old)
        result = subprocess.run(command, cwd=self.game, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(read(target), self.wrestler_report)
        self.assertEqual(os.stat(target).st_ino, inode)  # the same file, rewritten
        self.assertEqual(os.listdir(self.reports), ["old.txt"])

    # --- signals in each modal loop ------------------------------------------------
    def reach(self, p, loop):
        """Takes the program to one of its modal loops; returns the report it wrote on the way."""
        p.wait_for_menu()
        if loop == "menu":
            return None
        p.tmux.send_keys("w")
        p.wait_for(SAVE_FILE)
        if loop == "selector":
            return None
        if loop == "editor":
            p.tmux.send_keys("f")
            p.tmux.wait_until(lambda s: "\u2588" in s.row(5), WAIT, "the line editor in the file-name field")
            p.tmux.send_text("half")
            p.tmux.wait_until(lambda s: "half" in s.row(5), WAIT, "the typed text")
            return None
        self.name_report(p, "out.txt")
        p.wait_for(QUESTION)
        if loop == "box":
            return "out.txt"
        p.tmux.send_keys("y")
        p.wait_for(BROWSER_HEADER)
        return "out.txt"

    def check_after(self, report):
        expected = [report] if report else []
        self.assertEqual(all_files(self.reports), expected)  # and no temporary file
        if report:
            self.assertEqual(read(os.path.join(self.reports, report)), self.wrestler_report)
        self.assertEqual(temporary_files(self.game), [])
        self.assert_data_clean()
        for name in ("browse.ixf", "files.dat", "files.idx", "dirs.dat", "dirs.idx"):
            self.assertFalse(os.path.exists(os.path.join(self.game, name)), name)

    def restart_clean(self):
        """The next start: the menu, a report equal to vexreport's, Quit."""
        p = self.start("X", "reports")
        p.wait_for_menu()
        p.tmux.send_keys("w")
        self.name_report(p, "again.txt")
        p.wait_for(QUESTION)
        p.tmux.send_keys("n")
        p.wait_for_menu()
        p.tmux.send_keys("q")
        self.assertEqual(p.finish(self, 0), "")
        self.assertEqual(read(os.path.join(self.reports, "again.txt")), self.wrestler_report)

    def test_terminate_and_hang_up_in_each_modal_loop(self):
        for sig in (signal.SIGTERM, signal.SIGHUP):
            for loop in ("menu", "selector", "editor", "box", "browser"):
                with self.subTest(signal=sig.name, loop=loop):
                    shutil.rmtree(self.reports, ignore_errors=True)
                    p = self.start("X", "reports")
                    report = self.reach(p, loop)
                    p.signal(sig)
                    self.assertEqual(p.finish(self, 128 + sig), "")
                    p.close()
                    self.check_after(report)

    def test_bus_errors_while_the_browser_shows_a_report(self):
        # A program ended by SIGBUS leaves no core file in the game folder.
        core = resource.getrlimit(resource.RLIMIT_CORE)
        resource.setrlimit(resource.RLIMIT_CORE, (0, core[1]))
        self.addCleanup(resource.setrlimit, resource.RLIMIT_CORE, core)
        # The report cut short under the browser (an editor saving over it): the read
        # past its new end goes on, the browser ends with its message, and the program
        # goes on to a clean end.
        p = self.start("X", "reports")
        report = os.path.join(self.reports, self.reach(p, "browser"))
        os.truncate(report, 100)
        p.tmux.send_keys("End")  # the last lines, on pages now gone
        shown = self.dismiss_message(p, "it became shorter while it was shown")
        self.assertIn("out.txt", shown)
        p.wait_for_menu()
        p.tmux.send_keys("q")
        self.assertEqual(p.finish(self, 0), "")
        p.close()
        self.assertEqual(os.path.getsize(report), 100)
        shutil.rmtree(self.reports)
        # A bus error that is no read of a file cut short (sent by another program)
        # ends the program, the terminal restored first.
        p = self.start("X", "reports")
        self.reach(p, "browser")
        p.signal(signal.SIGBUS)
        p.finish(self, status_ended_by(os.path.join(BIN, "vexref"), signal.SIGBUS))

    def test_kill_in_each_modal_loop_then_a_clean_start(self):
        for loop in ("menu", "selector", "editor", "box", "browser"):
            with self.subTest(loop=loop):
                shutil.rmtree(self.reports, ignore_errors=True)
                p = self.start("X", "reports")
                report = self.reach(p, loop)
                p.signal(signal.SIGKILL)
                p.finish(self, 128 + signal.SIGKILL, restored=False)  # no handler can run
                p.close()
                self.check_after(report)
                self.restart_clean()

    def test_kill_while_the_index_files_are_written(self):
        big = os.path.join(self.tmp, "big")
        write_sample(BIN, big, "--seed", "5", "--wrestlers", "30000", "--moves", "20000", "--managers", "5000",
                     "--dives", "5000", "--teams", "10", "--stables", "10")
        reference = os.path.join(self.tmp, "reference")
        shutil.copytree(big, reference)
        started = time.monotonic()
        self.assertEqual(self.vexreport("--quick", "dives", "-", cwd=reference).returncode, 0)
        load_time = time.monotonic() - started
        indexes = {n: read(os.path.join(reference, "data", n))
                   for n in os.listdir(os.path.join(reference, "data")) if n.endswith(".idx")}
        self.assertEqual(len(indexes), 4)
        # Killed at points spread over the loading: whatever index file exists is complete.
        for step in range(8):
            process = subprocess.Popen([os.path.join(BIN, "vexreport"), "-C", big, "--quick", "dives", "-"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(load_time * step / 8)
            process.kill()
            process.wait(timeout=60)
            for name in os.listdir(os.path.join(big, "data")):
                if name.endswith(".idx"):
                    self.assertEqual(read(os.path.join(big, "data", name)), indexes[name],
                                     "%s after a kill at step %d" % (name, step))
                else:
                    # Besides the database only the hidden temporary file of an index
                    # being written can be left (where the file system holds no unnamed
                    # files, or when killed between naming and renaming it), and the next
                    # write into the folder removes it.
                    self.assertTrue(name in self.clean_data or name.endswith(".dat") or name == "vex.inf"
                                    or name.startswith(".vex-tmp-"), name)
            for name in list(os.listdir(os.path.join(big, "data"))):
                if name.endswith(".idx") and (step % 2 == 0 or step == 7):
                    os.unlink(os.path.join(big, "data", name))  # rebuilt again by the next run
        # The next start is clean: it completes, the index files are right, and no hidden
        # file of a killed run is left.
        result = self.vexreport("--quick", "dives", "-", cwd=big)
        self.assertEqual(result.returncode, 0, result.stderr)
        for name, content in indexes.items():
            self.assertEqual(read(os.path.join(big, "data", name)), content, name)
        self.assertEqual(temporary_files(big), [])


if __name__ == "__main__":
    BIN = SampleGameCase.BIN = bin_folder("vexref", "vexreport", "vexsample")
    unittest.main(argv=sys.argv, verbosity=2)
