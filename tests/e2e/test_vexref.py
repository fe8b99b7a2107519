#!/usr/bin/env python3
"""The interactive program end to end, in tmux, on a vexsample database.

The road of a typical request (menu, w, the selector, a typed name, the report equal
to vexreport's bytes, the browse question, scrolling and a search, q, the menu as it
was); Quick Reference ticked and kept; the mouse on the check box and the buttons;
Cancel; the overwrite question; each of the six categories; a long path pasted into
the file-name field and a name under ~/, each written whole; Quit, the refusal, a
missing database and SIGTERM, each leaving the terminal as it was.

Run as: python3 test_vexref.py --bin BUILD/bin
"""
import os
import shutil
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from suite_main import bin_folder  # noqa: E402
from program_session import (BROWSER_HEADER, MENU, QUESTION, SAVE_FILE, WAIT,  # noqa: E402
                             ProgramSession, SampleGameCase, read)
from tmux_harness import Tmux  # noqa: E402

BIN = None
TITLE = "VEX 7 Database Cross-Reference Utility 1.0"
REFUSAL = "Sorry... you can't run this from the command line."


def cp437_lines(data):
    return data.decode("cp437").split("\r\n")


def cells(screen):
    return [[(c.char, c.fg, c.bg) for c in row] for row in screen.cells]


class VexrefSession(SampleGameCase):
    """A fresh copy of the sample game for each test, the program started in it."""

    tmp_prefix = "vexref-e2e."

    def start(self, *args, cwd=None, rows=25, env=None):
        p = ProgramSession(BIN, cwd or self.game, *args, rows=rows, env=env)
        self.addCleanup(p.close)
        return p

    def start_menu(self):
        p = self.start("X", "reports")
        return p, p.wait_for_menu()

    def vexreport(self, category, quick=False):
        out = os.path.join(self.tmp, "expected.txt")
        args = [os.path.join(BIN, "vexreport"), "-C", self.game] + (["--quick"] if quick else []) + [category, out]
        subprocess.run(args, check=True, timeout=60)
        return read(out)

    def name_report(self, p, name):
        """In the selector: the file-name field, the name, Enter."""
        p.wait_for(SAVE_FILE)
        p.tmux.send_keys("f")
        p.tmux.send_text(name)
        p.tmux.send_keys("Enter")

    def answer_no(self, p):
        p.wait_for(QUESTION)
        p.tmux.send_keys("n")
        return p.wait_for_menu()

    def click_text(self, p, screen, text, offset=0):
        where = screen.find(text)
        self.assertIsNotNone(where, "%r not on screen:\n%s" % (text, screen))
        p.tmux.click(where[0], where[1] + offset)

    def quick_box(self, screen):
        row, column = screen.find("Quick Reference [")
        return screen.row(row)[column + 15:column + 18]


class TypicalRequest(VexrefSession):
    def test_wrestler_report_written_browsed_searched_then_the_menu_as_it_was(self):
        p, menu = self.start_menu()
        # The work screen: yellow on blue, the title centred in the red bar of row 25.
        self.assertEqual(menu.row(25), " " * 19 + TITLE + " " * 19)
        self.assertEqual({(c.fg, c.bg) for c in menu.cells[24]}, {(("5", 231), ("5", 124))})
        self.assertEqual((menu.cell(24, 80).fg, menu.cell(24, 80).bg), (("5", 227), ("5", 19)))
        self.assertEqual(p.tmux.display("#{alternate_on} #{mouse_any_flag}"), "1 1")

        p.tmux.send_keys("w")
        screen = p.wait_for(SAVE_FILE)
        self.assertIn(self.reports, screen)  # the selector starts in the report directory
        self.name_report(p, "wrestlers.txt")
        p.wait_for(QUESTION)
        report = read(os.path.join(self.reports, "wrestlers.txt"))
        self.assertEqual(report, self.vexreport("wrestlers"))

        p.tmux.send_keys("y")
        screen = p.wait_for(BROWSER_HEADER)
        lines = cp437_lines(report)
        self.assertEqual(screen.row(2).rstrip(), lines[0].rstrip())
        self.assertIn("Press 'q' when finished.", screen.row(24))
        self.assertEqual(screen.row(25), menu.row(25))  # the title line stays
        p.tmux.send_keys("NPage", "Down")
        p.tmux.wait_until(lambda s: s.row(2).rstrip() == lines[23].rstrip(), WAIT,
                          "line 24 on top after PgDn, Down")

        # A search for a line further down, in other letter case: it comes to the top.
        target = next(line.strip() for line in lines[len(lines) // 2:]
                      if 8 <= len(line.strip()) <= 28 and line.isascii()
                      and report.lower().count(line.strip().lower().encode()) == 1)
        p.tmux.send_keys("s")
        p.wait_for("What string do you want to search for ?")
        p.tmux.send_text(target.upper())
        p.tmux.send_keys("Enter")
        p.tmux.wait_until(lambda s: target in s.row(2), WAIT, "the search hit %r on top" % target)

        p.tmux.send_keys("q")
        again = p.wait_for_menu()
        self.assertEqual(cells(again), cells(menu))

        p.tmux.send_keys("q")
        self.assertEqual(p.finish(self, 0), "")
        self.assertEqual(os.listdir(self.reports), ["wrestlers.txt"])
        # Nothing else lands in the game directory: the browser and the selector keep
        # their lists in memory.
        self.assertEqual(sorted(os.listdir(self.game)), ["data", "reports"])


class MenuChoices(VexrefSession):
    def test_mouse_quick_reference_cancel_overwrite_and_every_category(self):
        os.makedirs(self.reports)
        old = os.path.join(self.reports, "old.txt")
        with open(old, "wb") as f:
            f.write(b"an older report\r\n")
        p, menu = self.start_menu()
        self.assertEqual(self.quick_box(menu), "[ ]")

        # The check box and the buttons by mouse.
        self.click_text(p, menu, "Quick Reference [", 16)
        screen = p.tmux.wait_until(lambda s: self.quick_box(s) == "[X]", WAIT, "Quick Reference ticked")
        self.click_text(p, screen, "Moves", 2)
        p.wait_for(SAVE_FILE)
        p.tmux.click(5, 30)  # the file-name field
        p.tmux.wait_until(lambda s: "\u2588" in s.row(5), WAIT, "the line editor in the file-name field")
        p.tmux.send_text("moves-quick.txt")
        p.tmux.send_keys("Enter")
        screen = p.wait_for(QUESTION)
        row, _ = screen.find("Yes")
        p.tmux.click(row, screen.row(row).index("No", screen.row(row).index("Yes")) + 1)
        screen = p.wait_for_menu()
        self.assertEqual(self.quick_box(screen), "[X]")  # kept for the next showing
        self.assertEqual(read(os.path.join(self.reports, "moves-quick.txt")), self.vexreport("moves", quick=True))

        # Cancel, by mouse: straight back to the menu, no question, no file.
        self.click_text(p, screen, "Dives", 2)
        screen = p.wait_for(SAVE_FILE)
        self.click_text(p, screen, "Cancel", 1)
        screen = p.wait_for_menu()
        self.assertNotIn(QUESTION, screen)

        # The overwrite question: No leaves the file as it was and the selector open; Yes replaces it.
        p.tmux.send_keys("m")
        self.name_report(p, "old.txt")
        p.wait_for("Are you sure you wish to overwrite")
        p.tmux.send_keys("n")
        p.tmux.wait_until(lambda s: SAVE_FILE in s and "overwrite" not in s, WAIT, "the selector again")
        self.assertEqual(read(old), b"an older report\r\n")
        p.tmux.send_keys("f", "Enter")  # the field still holds the name
        p.wait_for("Are you sure you wish to overwrite")
        p.tmux.send_keys("y")
        self.answer_no(p)
        self.assertEqual(read(old), self.vexreport("moves", quick=True))

        # The other categories: teams and stables still quick, then managers and dives in full.
        for key, category, quick in [("t", "teams", True), ("s", "stables", True), ("u", None, None),
                                     ("a", "managers", False), ("d", "dives", False)]:
            p.tmux.send_keys(key)
            if category is None:
                screen = p.tmux.wait_until(lambda s: self.quick_box(s) == "[ ]", WAIT, "Quick Reference off")
                continue
            self.name_report(p, category + ".txt")
            screen = self.answer_no(p)
            self.assertEqual(self.quick_box(screen), "[X]" if quick else "[ ]")
            self.assertEqual(read(os.path.join(self.reports, category + ".txt")),
                             self.vexreport(category, quick=quick), category)

        # Quit, by mouse.
        self.click_text(p, screen, "Quit", 2)
        self.assertEqual(p.finish(self, 0), "")
        self.assertEqual(sorted(os.listdir(self.reports)),
                         sorted(["moves-quick.txt", "old.txt", "teams.txt", "stables.txt", "managers.txt",
                                 "dives.txt"]))


    def test_a_file_of_the_database_is_refused_and_the_selector_stays_open(self):
        wrestlers = os.path.join(self.game, "data", "wrestlrs.dat")
        before = read(wrestlers)
        p, menu = self.start_menu()
        os.symlink(wrestlers, os.path.join(self.reports, "link.txt"))
        for name in ("../data/wrestlrs.dat", "link.txt"):
            p.tmux.send_keys("w")
            self.name_report(p, name)
            p.wait_for("data/wrestlrs.dat is a file of the database being")  # "read" on the next line
            self.assertNotIn("overwrite", p.tmux.capture().text())
            p.tmux.send_keys("Enter")
            screen = p.tmux.wait_until(lambda s: SAVE_FILE in s and "database being" not in s, WAIT,
                                       "the selector again")
            self.click_text(p, screen, "Cancel", 1)
            p.wait_for_menu()
        p.tmux.send_keys("q")
        self.assertEqual(p.finish(self, 0), "")
        self.assertEqual(read(wrestlers), before)
        self.assertEqual(sorted(os.listdir(self.reports)), ["link.txt"])


class TypedPaths(VexrefSession):
    def test_a_long_path_pasted_and_a_name_from_home_are_written_whole(self):
        home = os.path.join(self.tmp, "home", "me")
        folder = os.path.join(home, "games", "vex", "a_really_long_directory_name_that_goes_on_and_on")
        os.makedirs(folder)
        expected = self.vexreport("wrestlers")
        p = self.start("X", "reports", env={"HOME": home})
        p.wait_for_menu()
        for typed, written in ((os.path.join(folder, "new.txt"), os.path.join(folder, "new.txt")),
                               ("~/games/from-home.txt", os.path.join(home, "games", "from-home.txt"))):
            p.tmux.send_keys("w")
            p.wait_for(SAVE_FILE)
            p.tmux.send_keys("f")
            p.tmux.wait_until(lambda s: "\u2588" in s.row(5), WAIT, "the line editor in the file-name field")
            p.tmux.paste(typed)
            # The field keeps its 44 cells: the end of the text, then the cursor.
            field = (typed[-43:] + "\u2588").ljust(44)
            p.tmux.wait_until(lambda s: s.row(5)[24:68] == field, WAIT, "%r at the end of the field" % typed)
            p.tmux.send_keys("Enter")
            self.answer_no(p)
            self.assertEqual(read(written), expected, typed)
        p.tmux.send_keys("q")
        self.assertEqual(p.finish(self, 0), "")
        self.assertEqual(sorted(os.listdir(folder)), ["new.txt"])
        self.assertFalse(os.path.exists(os.path.join(self.reports, "~")))


class SmallTerminal(VexrefSession):
    def test_eighty_by_twenty_four_leaves_the_title_out_and_works(self):
        p = self.start("X", "reports", rows=24)
        menu = p.wait_for_menu()
        self.assertNotIn(TITLE, menu)
        p.tmux.send_keys("w")
        screen = p.wait_for(SAVE_FILE)
        self.click_text(p, screen, "Cancel", 1)  # the mouse rows map one to one
        screen = p.wait_for_menu()
        self.click_text(p, screen, "Quit", 2)
        self.assertEqual(p.finish(self, 0), "")

    def test_smaller_shows_the_notice_and_q_quits(self):
        p = self.start("X", "reports", rows=23)
        p.wait_for("or press q to quit.")
        p.tmux.send_keys("w", "q")
        self.assertEqual(p.finish(self, 0), "")
        self.assertEqual(os.listdir(self.reports), [])


class PlainTerminals(VexrefSession):
    def test_monochrome_marks_the_focus_and_the_hotkeys(self):
        for env in [{"NO_COLOR": "1"}, {"VEXREF_COLORS": "mono"}]:
            with self.subTest(env=env):
                p = self.start("X", "reports", env=env)
                menu = p.wait_for_menu()
                row, column = menu.find("Wrestlers")
                self.assertEqual({(c.fg, c.bg) for r in menu.cells for c in r}, {(None, None)})
                self.assertTrue(menu.cell(row, column + 1).reverse)  # the focused button
                self.assertTrue(menu.cell(row, column).underline and menu.cell(row, column).bold)
                row, column = menu.find("Moves")
                self.assertFalse(menu.cell(row, column + 1).reverse)
                self.assertTrue(menu.cell(row, column).underline)
                frame = menu.find("Please select")
                self.assertFalse(menu.cell(*frame).reverse or menu.cell(*frame).underline)
                p.tmux.send_keys("Tab")
                p.tmux.wait_until(lambda s: s.cell(row, column + 1).reverse, WAIT, "the focus on Moves")
                p.tmux.send_keys("q")
                self.assertEqual(p.finish(self, 0), "")

    def test_a_locale_without_utf8_draws_frames_with_the_line_drawing_set(self):
        p = self.start("X", "reports", env={"LANG": "C"})
        menu = p.wait_for_menu()
        # tmux's capture marks the line-drawing set with SO and SI: the frame's sides
        # are its vertical line, the button shadows its checkerboard (beside the
        # button and in the row under it).
        self.assertIn("\x0ex\x0f  Please select a cross-reference to generate.", menu.text())
        self.assertIn("\x0ea\x0f Wrestlers", menu.text())
        self.assertIn("\x0eaaaaaaaaaaa\x0f", menu.text())
        self.assertTrue(menu.text().isascii())
        p.tmux.send_keys("q")
        self.assertEqual(p.finish(self, 0), "")


class Endings(VexrefSession):
    def test_refusal_without_a_blank_on_the_command_line(self):
        # In the game's folder the refusal points to the help; elsewhere it also says
        # where the program runs and how to get a database (DOS-cased names count).
        dos = os.path.join(self.tmp, "dos")
        shutil.copytree(os.path.join(self.game, "data"), os.path.join(dos, "DATA"))
        os.rename(os.path.join(dos, "DATA", "vex.inf"), os.path.join(dos, "DATA", "VEX.INF"))
        for args, cwd, where in [([], self.game, False), (["X"], dos, False), (["/path/to/game"], self.tmp, True)]:
            result = subprocess.run([os.path.join(BIN, "vexref"), *args], cwd=cwd, capture_output=True,
                                    stdin=subprocess.DEVNULL, timeout=10)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stdout, (REFUSAL + "\n").encode())
            self.assertTrue(result.stderr.startswith(b"Try 'vexref --help'.\n"), result.stderr)
            self.assertEqual(b"game's folder" in result.stderr and b"'vexsample DIR'" in result.stderr, where,
                             (args, result.stderr))
        # In a terminal: written where the cursor is, on the screen as it was.
        p = self.start("X")
        screen = p.wait_for("DONE")
        self.assertEqual(screen.row(1).rstrip(), REFUSAL)
        self.assertEqual(p.finish(self, 1), "Try 'vexref --help'.\n")
        self.assertFalse(os.path.exists(self.reports))
        self.assertFalse(os.path.exists(os.path.join(self.game, "data", "wrestlrs.idx")))

    def test_missing_database_gives_its_message_and_status_one(self):
        empty = os.path.join(self.tmp, "empty")
        os.makedirs(empty)
        p = self.start("X", "reports", cwd=empty)
        said = p.finish(self, 1)
        self.assertTrue(said.startswith("vexref: data/vex.inf: file not found\nvexref: this folder holds no data/vex.inf."), said)
        self.assertIn("'vexsample DIR'", said)
        self.assertEqual(os.listdir(empty), [])  # no report directory left behind

    def test_help_and_version_alone_on_the_line(self):
        def run(*args):
            return subprocess.run([os.path.join(BIN, "vexref"), *args], cwd=self.tmp, capture_output=True,
                                  stdin=subprocess.DEVNULL, timeout=10)
        result = run("--help")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertIn(b"usage: vexref WORD REPORTDIR", result.stdout)
        for line in result.stdout.decode().splitlines():
            self.assertLessEqual(len(line), 80, line)  # read on a terminal of 80 columns
        for args in [["-h"], ["--he"]]:
            self.assertEqual(run(*args).stdout, result.stdout, args)
        for args in [["--version"], ["--vers"]]:
            result = run(*args)
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"vexref 1.0.0\n", b""))
        # Any other word alone is refused.
        for args in [["-x"], ["--helpme"], ["--version=1"], ["-hh"]]:
            result = run(*args)
            self.assertEqual((result.returncode, result.stdout), (1, (REFUSAL + "\n").encode()), args)
        # One of them with more on the line is a usage error, not a report directory.
        for args, option in [(["--version", "extra"], "--version"), (["--he", "x"], "--help"), (["-h", "a b"], "--help")]:
            result = run(*args)
            self.assertEqual((result.returncode, result.stdout, result.stderr),
                             (2, b"", ("vexref: option %s stands alone\nTry 'vexref --help'.\n" % option).encode()), args)
        self.assertEqual(os.listdir(self.tmp), ["game"])

    def test_no_usable_terminal_is_refused_before_anything_is_drawn(self):
        for term in [None, "", "dumb"]:
            env = {k: v for k, v in os.environ.items() if k != "TERM"}
            if term is not None:
                env["TERM"] = term
            result = subprocess.run([os.path.join(BIN, "vexref"), "X", "reports"], cwd=self.game, env=env,
                                    capture_output=True, stdin=subprocess.DEVNULL, timeout=10)
            self.assertEqual(result.returncode, 1, term)
            self.assertEqual(result.stdout, b"", term)
            shown = "dumb" if term == "dumb" else ""
            self.assertEqual(result.stderr.decode(), "vexref: this terminal (TERM=%s) cannot show the screen\n" % shown)

    def test_ctrl_c_while_the_database_loads_ends_the_program(self):
        # Counts at the limit make a load of many seconds out of a small database.
        with open(os.path.join(self.game, "data", "vex.inf"), "wb") as f:
            f.write(b"10000000\r\n" * 3)
        p = self.start("X", "reports")
        p.wait_for(TITLE)  # shown as the load begins
        p.tmux.send_keys("C-c")
        self.assertEqual(p.finish(self, 128 + signal.SIGINT), "")
        self.assertFalse(os.path.exists(self.reports))

    def test_sigterm_at_the_menu_restores_the_terminal(self):
        p, _ = self.start_menu()
        # The signal goes to the program itself, not to the shell around it.
        self.assertEqual(os.path.realpath("/proc/%d/exe" % p.pid()), os.path.realpath(os.path.join(BIN, "vexref")))
        p.signal(signal.SIGTERM)
        self.assertEqual(p.finish(self, 128 + signal.SIGTERM), "")



class Suspension(VexrefSession):
    def test_ctrl_z_in_a_field_suspends_and_fg_brings_the_screen_back_as_it_was(self):
        # From a shell with job control, as a user starts it: Ctrl+Z gives the shell
        # the terminal back, fg brings the program back.
        t = Tmux(["bash", "--norc", "--noprofile", "-i"], cwd=self.game, env={"PS1": "shell$ "})
        self.addCleanup(t.close)
        t.wait_for_text("shell$", WAIT)
        t.send_text("%s X reports" % os.path.join(BIN, "vexref"))
        t.send_keys("Enter")
        t.wait_for_text(MENU, WAIT)
        t.send_keys("w")
        t.wait_for_text(SAVE_FILE, WAIT)
        t.send_keys("f")
        t.send_text("half")
        before = t.wait_until(lambda s: "half\u2588" in s.row(5), WAIT, "the typed text in the field")
        t.send_keys("C-z")
        t.wait_until(lambda s: "Stopped" in s.text(), WAIT, "the shell's word that the job stopped")
        self.assertEqual(t.display("#{alternate_on} #{mouse_any_flag}"), "0 0")
        t.send_text("fg")
        t.send_keys("Enter")
        after = t.wait_until(lambda s: cells(s) == cells(before), WAIT, "the screen as it was")
        self.assertIn("half\u2588", after.row(5))  # nothing inserted
        t.send_keys("Enter")  # the name as typed
        t.wait_for_text(QUESTION, WAIT)
        t.send_keys("n")
        t.wait_until(lambda s: MENU in s and QUESTION not in s, WAIT, "the menu")
        t.send_keys("q")
        t.wait_for_text("shell$", WAIT)
        t.send_text("echo status=$?")
        t.send_keys("Enter")
        t.wait_for_text("status=0", WAIT)
        self.assertEqual(os.listdir(self.reports), ["half"])
        self.assertEqual(t.display("#{alternate_on} #{mouse_any_flag}"), "0 0")

if __name__ == "__main__":
    BIN = SampleGameCase.BIN = bin_folder("vexref", "vexreport", "vexsample")
    unittest.main(argv=sys.argv, verbosity=2)
