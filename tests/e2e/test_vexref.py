#!/usr/bin/env python3
"""The interactive program end to end, in tmux, on a vexsample database.

The road of a typical request (menu, w, the selector, a typed name, the report equal
to vexreport's bytes, the browse question, scrolling and a search, q, the menu as it
was); Quick Reference ticked and kept; the mouse on the check box and the buttons;
Cancel; the overwrite question; each of the six categories; Quit, the refusal, a
missing database and SIGTERM, each leaving the terminal as it was.

Run as: python3 test_vexref.py --bin BUILD/bin
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import Tmux  # noqa: E402

BIN = None
MENU = "Please select a cross-reference to generate."
QUESTION = "Browse the reference ?"
TITLE = "VEX 7 Database Cross-Reference Utility 1.0"
REFUSAL = "Sorry... you can't run this from the command line."
BROWSER_HEADER = "Scroll through the text using Cursor Up"
WAIT = 10.0

# The program runs under sh, which never touches the terminal itself: the script
# records the terminal settings before and after, and the exit status and standard
# error, then stays, so the pane can be inspected once the program has ended.
SCRIPT = ('stty -a > before; "$0" "$@" 2> err; echo $? > status; stty -a > after; echo DONE; sleep 60')
RESTORED_FLAGS = "#{alternate_on} #{mouse_any_flag} #{mouse_button_flag} #{mouse_standard_flag} " \
                 "#{mouse_sgr_flag} #{cursor_flag} #{wrap_flag}"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def cp437_lines(data):
    return data.decode("cp437").split("\r\n")


def cells(screen):
    return [[(c.char, c.fg, c.bg) for c in row] for row in screen.cells]


class VexrefSession(unittest.TestCase):
    """A fresh copy of the sample game for each test, the program started in it."""

    @classmethod
    def setUpClass(cls):
        cls.sample = tempfile.mkdtemp(prefix="vexref-e2e-sample.")
        subprocess.run([os.path.join(BIN, "vexsample"), "--size", "small", cls.sample], check=True,
                       stdout=subprocess.DEVNULL, timeout=60)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.sample, ignore_errors=True)

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vexref-e2e.")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.game = os.path.join(self.tmp, "game")
        shutil.copytree(self.sample, self.game)
        self.reports = os.path.join(self.game, "reports")

    def start(self, *args, cwd=None):
        t = Tmux(["sh", "-c", SCRIPT, os.path.join(BIN, "vexref"), *args], cwd=cwd or self.game)
        self.addCleanup(t.close)
        self.cwd = cwd or self.game
        return t

    def start_menu(self):
        t = self.start("X", "reports")
        return t, t.wait_for_text(MENU, WAIT)

    def finish(self, t, expected_status):
        """Waits for the program's end; checks its status and that the terminal is as it was."""
        t.wait_until(lambda s: "DONE" in s, WAIT, "the end of the program")
        status = int(read(os.path.join(self.cwd, "status")))
        err = read(os.path.join(self.cwd, "err")).decode()
        self.assertEqual(status, expected_status, err)
        self.assertEqual(read(os.path.join(self.cwd, "after")), read(os.path.join(self.cwd, "before")))
        self.assertEqual(t.display(RESTORED_FLAGS), "0 0 0 0 0 1 1")
        return err

    def vexreport(self, category, quick=False):
        out = os.path.join(self.tmp, "expected.txt")
        args = [os.path.join(BIN, "vexreport"), "-C", self.game] + (["--quick"] if quick else []) + [category, out]
        subprocess.run(args, check=True, timeout=60)
        return read(out)

    def name_report(self, t, name):
        """In the selector: the file-name field, the name, Enter."""
        t.wait_for_text("Save File", WAIT)
        t.send_keys("f")
        t.send_text(name)
        t.send_keys("Enter")

    def answer_no(self, t):
        t.wait_for_text(QUESTION, WAIT)
        t.send_keys("n")
        return t.wait_until(lambda s: MENU in s and QUESTION not in s, WAIT, "the menu again")

    def click_text(self, t, screen, text, offset=0):
        where = screen.find(text)
        self.assertIsNotNone(where, "%r not on screen:\n%s" % (text, screen))
        t.click(where[0], where[1] + offset)

    def quick_box(self, screen):
        row, column = screen.find("Quick Reference [")
        return screen.row(row)[column + 15:column + 18]


class TypicalRequest(VexrefSession):
    def test_wrestler_report_written_browsed_searched_then_the_menu_as_it_was(self):
        t, menu = self.start_menu()
        # The work screen: yellow on blue, the title centred in the red bar of row 25.
        self.assertEqual(menu.row(25), " " * 19 + TITLE + " " * 19)
        self.assertEqual({(c.fg, c.bg) for c in menu.cells[24]}, {(("5", 231), ("5", 124))})
        self.assertEqual((menu.cell(24, 80).fg, menu.cell(24, 80).bg), (("5", 227), ("5", 19)))
        self.assertEqual(t.display("#{alternate_on} #{mouse_any_flag}"), "1 1")

        t.send_keys("w")
        screen = t.wait_for_text("Save File", WAIT)
        self.assertIn(self.reports, screen)  # the selector starts in the report directory
        self.name_report(t, "wrestlers.txt")
        t.wait_for_text(QUESTION, WAIT)
        report = read(os.path.join(self.reports, "wrestlers.txt"))
        self.assertEqual(report, self.vexreport("wrestlers"))

        t.send_keys("y")
        screen = t.wait_for_text(BROWSER_HEADER, WAIT)
        lines = cp437_lines(report)
        self.assertEqual(screen.row(2).rstrip(), lines[0].rstrip())
        self.assertIn("Press 'q' when finished.", screen.row(24))
        self.assertEqual(screen.row(25), menu.row(25))  # the title line stays
        t.send_keys("NPage", "Down")
        t.wait_until(lambda s: s.row(2).rstrip() == lines[23].rstrip(), WAIT, "line 24 on top after PgDn, Down")

        # A search for a line further down, in other letter case: it comes to the top.
        target = next(line.strip() for line in lines[len(lines) // 2:]
                      if 8 <= len(line.strip()) <= 28 and line.isascii()
                      and report.lower().count(line.strip().lower().encode()) == 1)
        t.send_keys("s")
        t.wait_for_text("What string do you want to search for ?", WAIT)
        t.send_text(target.upper())
        t.send_keys("Enter")
        t.wait_until(lambda s: target in s.row(2), WAIT, "the search hit %r on top" % target)

        t.send_keys("q")
        again = t.wait_for_text(MENU, WAIT)
        self.assertEqual(cells(again), cells(menu))

        t.send_keys("q")
        self.assertEqual(self.finish(t, 0), "")
        self.assertEqual(os.listdir(self.reports), ["wrestlers.txt"])
        # Nothing else lands in the game directory: the browser and the selector keep
        # their lists in memory. (before, after, err and status are the script's.)
        self.assertEqual(sorted(os.listdir(self.game)), ["after", "before", "data", "err", "reports", "status"])


class MenuChoices(VexrefSession):
    def test_mouse_quick_reference_cancel_overwrite_and_every_category(self):
        os.makedirs(self.reports)
        old = os.path.join(self.reports, "old.txt")
        with open(old, "wb") as f:
            f.write(b"an older report\r\n")
        t, menu = self.start_menu()
        self.assertEqual(self.quick_box(menu), "[ ]")

        # The check box and the buttons by mouse.
        self.click_text(t, menu, "Quick Reference [", 16)
        screen = t.wait_until(lambda s: self.quick_box(s) == "[X]", WAIT, "Quick Reference ticked")
        self.click_text(t, screen, "Moves", 2)
        t.wait_for_text("Save File", WAIT)
        t.click(5, 30)  # the file-name field
        t.wait_until(lambda s: "\u2588" in s.row(5), WAIT, "the line editor in the file-name field")
        t.send_text("moves-quick.txt")
        t.send_keys("Enter")
        screen = t.wait_for_text(QUESTION, WAIT)
        row, _ = screen.find("Yes")
        t.click(row, screen.row(row).index("No", screen.row(row).index("Yes")) + 1)
        screen = t.wait_until(lambda s: MENU in s and QUESTION not in s, WAIT, "the menu after No")
        self.assertEqual(self.quick_box(screen), "[X]")  # kept for the next showing
        self.assertEqual(read(os.path.join(self.reports, "moves-quick.txt")), self.vexreport("moves", quick=True))

        # Cancel, by mouse: straight back to the menu, no question, no file.
        self.click_text(t, screen, "Dives", 2)
        screen = t.wait_for_text("Save File", WAIT)
        self.click_text(t, screen, "Cancel", 1)
        screen = t.wait_until(lambda s: MENU in s, WAIT, "the menu after Cancel")
        self.assertNotIn(QUESTION, screen)

        # The overwrite question: No leaves the file as it was and the selector open; Yes replaces it.
        t.send_keys("m")
        self.name_report(t, "old.txt")
        t.wait_for_text("Are you sure you wish to overwrite", WAIT)
        t.send_keys("n")
        t.wait_until(lambda s: "Save File" in s and "overwrite" not in s, WAIT, "the selector again")
        self.assertEqual(read(old), b"an older report\r\n")
        t.send_keys("f", "Enter")  # the field still holds the name
        t.wait_for_text("Are you sure you wish to overwrite", WAIT)
        t.send_keys("y")
        self.answer_no(t)
        self.assertEqual(read(old), self.vexreport("moves", quick=True))

        # The other categories: teams and stables still quick, then managers and dives in full.
        for key, category, quick in [("t", "teams", True), ("s", "stables", True), ("u", None, None),
                                     ("a", "managers", False), ("d", "dives", False)]:
            t.send_keys(key)
            if category is None:
                screen = t.wait_until(lambda s: self.quick_box(s) == "[ ]", WAIT, "Quick Reference off")
                continue
            self.name_report(t, category + ".txt")
            screen = self.answer_no(t)
            self.assertEqual(self.quick_box(screen), "[X]" if quick else "[ ]")
            self.assertEqual(read(os.path.join(self.reports, category + ".txt")),
                             self.vexreport(category, quick=quick), category)

        # Quit, by mouse.
        self.click_text(t, screen, "Quit", 2)
        self.assertEqual(self.finish(t, 0), "")
        self.assertEqual(sorted(os.listdir(self.reports)),
                         sorted(["moves-quick.txt", "old.txt", "teams.txt", "stables.txt", "managers.txt",
                                 "dives.txt"]))


class Endings(VexrefSession):
    def test_refusal_without_a_blank_on_the_command_line(self):
        for args in [[], ["X"]]:
            result = subprocess.run([os.path.join(BIN, "vexref"), *args], cwd=self.game, capture_output=True,
                                    stdin=subprocess.DEVNULL, timeout=10)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stdout, (REFUSAL + "\n").encode())
            self.assertEqual(result.stderr, b"")
        # In a terminal: written where the cursor is, on the screen as it was.
        t = self.start("X")
        screen = t.wait_for_text("DONE", WAIT)
        self.assertEqual(screen.row(1).rstrip(), REFUSAL)
        self.assertEqual(self.finish(t, 1), "")
        self.assertFalse(os.path.exists(self.reports))
        self.assertFalse(os.path.exists(os.path.join(self.game, "data", "wrestlrs.idx")))

    def test_missing_database_gives_its_message_and_status_one(self):
        empty = os.path.join(self.tmp, "empty")
        os.makedirs(empty)
        t = self.start("X", "reports", cwd=empty)
        self.assertEqual(self.finish(t, 1), "data/vex.inf: file not found\n")

    def test_sigterm_at_the_menu_restores_the_terminal(self):
        t, _ = self.start_menu()
        shell = t.pane_pid()
        children = [int(p) for p in os.listdir("/proc") if p.isdigit() and self.parent_of(p) == shell]
        self.assertEqual(len(children), 1, children)
        os.kill(children[0], signal.SIGTERM)
        self.finish(t, 128 + signal.SIGTERM)

    @staticmethod
    def parent_of(pid):
        try:
            with open("/proc/%s/stat" % pid) as f:
                return int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            return None


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    args, rest = parser.parse_known_args()
    BIN = os.path.abspath(args.bin)
    for program in ("vexref", "vexreport", "vexsample"):
        if not os.path.exists(os.path.join(BIN, program)):
            sys.exit("%s not built in %s" % (program, BIN))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
