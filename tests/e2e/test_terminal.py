"""The terminal layer end to end: vexkeys in tmux under several TERMs.

Every key of the key table, clicks and drags, the colours of all 256
attributes in each colour mode, centring and the enlarge notice, and the
terminal restored after a normal end, kill -TERM, kill -SEGV and a suspension.
"""

import os
import signal
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from suite_main import bin_folder  # noqa: E402
from program_session import ProgramSession, status_ended_by  # noqa: E402
from tmux_harness import Tmux  # noqa: E402

BIN = None
SLOW_LINK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "slow_link.py")
TERMS = ["xterm-256color", "tmux-256color", "screen-256color", "linux"]

# (tmux key name, decoded key string) for every key of the key table. Ctrl+H is
# left out: terminals send it as the byte 8, which is Ctrl+Backspace wherever
# Backspace sends 127; so is Ctrl+Z, the terminal's suspend key, which the console
# takes for itself.
KEY_NAMES = [
    ("Enter", "13"), ("C-j", "10"), ("Tab", "9"), ("BTab", "0,15"), ("BSpace", "8"),
    ("Escape", "27"), ("C-c", "3"),
    ("Home", "0,71"), ("End", "0,79"), ("Up", "0,72"), ("Down", "0,80"), ("Left", "0,75"),
    ("Right", "0,77"), ("PPage", "0,73"), ("NPage", "0,81"), ("IC", "0,82"), ("DC", "0,83"),
    ("C-Left", "0,115"), ("C-Right", "0,116"), ("C-Home", "0,119"), ("C-End", "0,117"),
    ("C-PPage", "0,132"), ("C-NPage", "0,118"), ("C-Up", "0,141"), ("C-Down", "0,145"),
    ("C-IC", "0,146"), ("C-DC", "0,147"),
    ("S-Up", "0,72"), ("S-Left", "0,75"),
] + [("F%d" % n, "0,%d" % (58 + n)) for n in range(1, 11)] + [("F11", "0,133"), ("F12", "0,134")] \
  + [("C-" + c, str(ord(c) - 96)) for c in "abcdefgiklmnopqrstuvwxy"] \
  + [("M-" + c, "0,%d" % (16 + i)) for i, c in enumerate("qwertyuiop")] \
  + [("M-" + c, "0,%d" % (30 + i)) for i, c in enumerate("asdfghjkl")] \
  + [("M-" + c, "0,%d" % (44 + i)) for i, c in enumerate("zxcvbnm")] \
  + [("M-%d" % (n % 10), "0,%d" % (119 + n)) for n in range(1, 11)]

# Bytes as raw input, decoded whatever tmux makes of the names: Ctrl+Backspace,
# the kitty and modifyOtherKeys forms, and typed text.
RAW_KEYS = [
    (b"\x08", "127"), (b"\x1b[13;5u", "10"), (b"\x1b[27;5;13~", "10"), (b"\x1b[27u", "27"),
    (b"\x1b[127;5u", "127"), (b"\x1b[113;3u", "0,16"), ("a".encode(), "97"), ("Z".encode(), "90"),
    ("é".encode(), "130"), ("╔".encode(), "201"),
]

# What each TERM's terminfo entry says its keys send.
_XTERM_CTRL = {
    b"\x1b[1;5D": "0,115", b"\x1b[1;5C": "0,116", b"\x1b[1;5H": "0,119", b"\x1b[1;5F": "0,117",
    b"\x1b[5;5~": "0,132", b"\x1b[6;5~": "0,118", b"\x1b[1;5A": "0,141", b"\x1b[1;5B": "0,145",
    b"\x1b[2;5~": "0,146", b"\x1b[3;5~": "0,147",
}
_COMMON = {
    b"\x1b[5~": "0,73", b"\x1b[6~": "0,81", b"\x1b[2~": "0,82", b"\x1b[3~": "0,83",
    b"\x1b[15~": "0,63", b"\x1b[17~": "0,64", b"\x1b[18~": "0,65", b"\x1b[19~": "0,66", b"\x1b[20~": "0,67",
    b"\x1b[21~": "0,68", b"\x1b[23~": "0,133", b"\x1b[24~": "0,134", b"\x7f": "8",
}
_SS3 = {b"\x1bOA": "0,72", b"\x1bOB": "0,80", b"\x1bOD": "0,75", b"\x1bOC": "0,77",
        b"\x1bOP": "0,59", b"\x1bOQ": "0,60", b"\x1bOR": "0,61", b"\x1bOS": "0,62", b"\x1b[Z": "0,15"}
TERMINFO = {
    "xterm-256color": {**_COMMON, **_SS3, **_XTERM_CTRL, b"\x1bOH": "0,71", b"\x1bOF": "0,79"},
    "tmux-256color": {**_COMMON, **_SS3, **_XTERM_CTRL, b"\x1b[1~": "0,71", b"\x1b[4~": "0,79"},
    "screen-256color": {**_COMMON, **_SS3, b"\x1b[1~": "0,71", b"\x1b[4~": "0,79"},
    "linux": {**_COMMON, b"\x1b[A": "0,72", b"\x1b[B": "0,80", b"\x1b[D": "0,75", b"\x1b[C": "0,77",
              b"\x1b[1~": "0,71", b"\x1b[4~": "0,79", b"\x1b[[A": "0,59", b"\x1b[[B": "0,60",
              b"\x1b[[C": "0,61", b"\x1b[[D": "0,62", b"\x1b[[E": "0,63", b"\x1b\t": "0,15"},
}

CGA = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170), (170, 85, 0),
       (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255), (255, 85, 85),
       (255, 85, 255), (255, 255, 85), (255, 255, 255)]
PALETTE = [16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231]
ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def vexkeys(*args):
    return [os.path.join(BIN, "vexkeys"), *args]


class LogReader:
    """The event log of one vexkeys run, read as it grows."""

    def __init__(self, path):
        self.path = path
        self.seen = 0

    def lines(self, keep_held=False):
        try:
            with open(self.path, encoding="utf-8") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        return lines if keep_held else [line for line in lines if not line.startswith("held ")]

    def next_lines(self, count=1, timeout=3.0, keep_held=False):
        """The next count lines, waiting for them. The "held N passes" summaries
        of button holds are left out unless asked for."""
        deadline = time.monotonic() + timeout
        while True:
            lines = self.lines(keep_held)
            if len(lines) >= self.seen + count:
                new = lines[self.seen:self.seen + count]
                self.seen += count
                return new
            if time.monotonic() > deadline:
                raise TimeoutError("log has %s after %r" % (lines[self.seen:], lines[-3:self.seen]))
            time.sleep(0.005)

    def skip_to(self, line, timeout=3.0):
        """Waits for the line, leaving out every line before it."""
        deadline = time.monotonic() + timeout
        while True:
            lines = self.lines()
            if line in lines[self.seen:]:
                self.seen = lines.index(line, self.seen) + 1
                return
            if time.monotonic() > deadline:
                raise TimeoutError("log has no %r after %r" % (line, lines[self.seen:]))
            time.sleep(0.005)


class VexkeysCase(unittest.TestCase):
    def start(self, *args, term="xterm-256color", env=None, rows=25, columns=80):
        self.tmp = tempfile.TemporaryDirectory(prefix="vexkeys-")
        self.addCleanup(self.tmp.cleanup)
        log_path = os.path.join(self.tmp.name, "log")
        t = Tmux(vexkeys("--log", log_path, *args), env=env, term=term, cwd=self.tmp.name,
                 rows=rows, columns=columns)
        self.addCleanup(t.close)
        log = LogReader(log_path)
        self.assertTrue(log.next_lines(1, timeout=5)[0].startswith("ready"))
        return t, log


class Keys(VexkeysCase):
    def check_keys(self, t, log, term):
        for name, expected in KEY_NAMES:
            t.send_keys(name)
            self.assertEqual(log.next_lines(1), ["key " + expected], "%s: %s" % (term, name))
        for data, expected in list(TERMINFO[term].items()) + RAW_KEYS:
            t.send_bytes(data)
            self.assertEqual(log.next_lines(1), ["key " + expected], "%s: %r" % (term, data))

    def test_every_key_under_each_term(self):
        for term in TERMS:
            with self.subTest(term=term):
                t, log = self.start(term=term)
                self.check_keys(t, log, term)
                # The screen shows the decoded keys too.
                t.send_keys("F5")
                t.wait_for_text("key 0,63")

    def test_escape_alone_and_alt(self):
        t, log = self.start()
        # A lone Escape is Escape after the delay; ESC and a letter together are Alt.
        t.send_bytes(b"\x1b")
        self.assertEqual(log.next_lines(1), ["key 27"])
        t.send_bytes(b"\x1bx")
        self.assertEqual(log.next_lines(1), ["key 0,45"])
        t.send_bytes(b"\x1bO")
        self.assertEqual(log.next_lines(1), ["key 0,24"])

    def test_paste_and_refused_characters(self):
        t, log = self.start()
        t.paste("ab\ncd")
        self.assertEqual(log.next_lines(4), ["key 97", "key 98", "key 99", "key 100"])
        t.send_text("€")  # cp437 has no euro sign: dropped with a beep
        t.send_text("x")
        self.assertEqual(log.next_lines(1), ["key 120"])  # nothing of the pasted line end or the euro


class Mouse(VexkeysCase):
    def test_clicks_and_drags(self):
        t, log = self.start()
        t.click(5, 7)
        self.assertEqual(log.next_lines(3), ["press left 5,7", "left latched 1 at 5,7", "release left 5,7"])
        t.click(25, 80, button=2)
        self.assertEqual(log.next_lines(2), ["press right 25,80", "release right 25,80"])
        t.drag((10, 10), (10, 13))
        self.assertEqual(log.next_lines(6), ["press left 10,10", "left latched 1 at 10,10", "move 10,11",
                                             "move 10,12", "move 10,13", "release left 10,13"])
        t.move(12, 40)
        log.skip_to("move 12,40")
        t.wait_for_text("pointer 12,40")
        # X10 reports, for terminals without SGR coordinates, and the wheel.
        t.send_bytes(b"\x1b[M %'" + b"\x1b[M#%'")
        self.assertEqual(log.next_lines(3), ["press left 7,5", "left latched 1 at 7,5", "release left 7,5"])
        t.send_bytes(b"\x1b[<64;3;3M\x1b[<65;3;3M")
        log.skip_to("key 0,72")
        self.assertEqual(log.next_lines(1), ["key 0,80"])

    def test_held_button_keeps_polling(self):
        t, log = self.start()
        t.press(3, 3)
        # The hold is timed from the moment the program has taken the press in, so a
        # press that reaches it late still gives it a hold of at least 0.5 s.
        self.assertEqual(log.next_lines(2), ["press left 3,3", "left latched 1 at 3,3"])
        time.sleep(0.5)  # the hold itself
        t.release(3, 3)
        held = [line for line in log.next_lines(2, keep_held=True) if line.startswith("held")]
        self.assertEqual(len(held), 1, held)
        passes, ms = int(held[0].split()[1]), int(held[0].split()[4])
        self.assertGreaterEqual(ms, 400)
        self.assertLessEqual(ms / passes, 12.0, held[0])  # a pass every 10 ms or faster


class Layout(VexkeysCase):
    def test_centred_in_a_larger_terminal(self):
        t, log = self.start(rows=31, columns=100)
        screen = t.wait_for_text("vexkeys:")
        self.assertEqual(screen.find("vexkeys:"), (4, 12))  # screen row 1, column 2 at 3 + 1, 10 + 2
        self.assertEqual(screen.cell(1, 1).bg, ("5", 16))   # margins in explicit black
        t.click(4, 11)
        self.assertEqual(log.next_lines(3), ["press left 1,1", "left latched 1 at 1,1", "release left 1,1"])
        t.click(31, 100)  # beside the screen: no press, but the release is passed on, at the nearest cell
        self.assertEqual(log.next_lines(1), ["release left 25,80"])

    def test_small_terminal_shows_a_notice_and_ignores_input(self):
        t, log = self.start(rows=20, columns=60)
        t.wait_for_text("Please enlarge the terminal")
        t.send_keys("a")
        t.click(2, 2)
        t.resize(25, 80)
        t.wait_for_text("vexkeys:")
        t.send_keys("b")
        self.assertEqual(log.next_lines(2), ["release left 2,2", "key 98"])
        # Shrunk while running: the notice again, then the screen once it fits.
        t.resize(23, 80)
        t.wait_for_text("(now 80 x 23)")
        t.send_keys("c")
        t.resize(30, 90)
        t.wait_for_text("vexkeys:")
        t.send_keys("d")
        self.assertEqual(log.next_lines(1), ["key 100"])

    def test_twenty_four_rows_show_rows_1_to_24(self):
        t, log = self.start(rows=24, columns=80)
        screen = t.wait_for_text("vexkeys:")
        self.assertEqual(screen.find("vexkeys:"), (1, 2))
        # Clicks and drags map one to one, the last row included.
        t.click(24, 80)
        self.assertEqual(log.next_lines(3), ["press left 24,80", "left latched 1 at 24,80", "release left 24,80"])
        t.send_keys("x")
        self.assertEqual(log.next_lines(1), ["key 120"])
        # Grown and shrunk again: centred at 25 rows and more, top-aligned at 24.
        t.resize(27, 80)
        t.wait_until(lambda s: s.find("vexkeys:") == (2, 2), what="centred at 27 rows")
        t.resize(24, 80)
        t.wait_until(lambda s: s.find("vexkeys:") == (1, 2), what="rows 1 to 24 again")


class NoticeExit(unittest.TestCase):
    """The enlarge notice's way out: q ends with status 0, Ctrl+C with 130, the
    terminal restored either way."""

    def end_in_notice(self, key, expected_status):
        tmp = tempfile.TemporaryDirectory(prefix="vexnotice-")
        self.addCleanup(tmp.cleanup)
        p = ProgramSession(BIN, tmp.name, program="vexkeys", rows=20, columns=70)
        self.addCleanup(p.close)
        p.wait_for("or press q to quit.")
        p.tmux.send_keys("a", key)
        p.finish(self, expected_status)

    def test_q(self):
        self.end_in_notice("q", 0)

    def test_ctrl_c(self):
        self.end_in_notice("C-c", 130)


class Colours(VexkeysCase):
    MODES = [
        ("256", "xterm-256color", {}),
        ("truecolor", "xterm-256color", {"COLORTERM": "truecolor"}),
        ("256", "xterm", {}),
        ("16", "screen", {}),
        ("8", "linux", {}),
        ("16", "xterm-256color", {"VEXREF_COLORS": "16"}),
        ("8", "xterm-256color", {"VEXREF_COLORS": "8"}),
        ("truecolor", "linux", {"VEXREF_COLORS": "truecolor"}),
    ]

    @staticmethod
    def expected(mode, colour, background):
        if mode == "truecolor":
            return ("2", CGA[colour]), False
        if mode == "256":
            return ("5", PALETTE[colour]), False
        if mode == "16":
            return ("ansi", ANSI[colour & 7] + (8 if colour >= 8 else 0)), False
        return ("ansi", ANSI[colour & 7]), (colour >= 8 and not background)

    def test_all_attributes_in_each_mode(self):
        for mode, term, env in self.MODES:
            with self.subTest(mode=mode, term=term, env=env):
                t, log = self.start("--colours", term=term, env=env)
                screen = t.wait_for_text(" FF ")
                for bg in range(16):
                    for fg in range(16):
                        cell = screen.cell(4 + bg, 2 + fg * 5)
                        self.assertEqual(cell.char, "%X" % bg)
                        fg_colour, bold = self.expected(mode, fg, False)
                        bg_colour, _ = self.expected(mode, bg, True)
                        where = "%s attr %X%X" % (mode, bg, fg)
                        self.assertEqual(cell.fg, fg_colour, where)
                        self.assertEqual(cell.bg, bg_colour, where)
                        self.assertEqual(cell.bold, bold, where)
                t.close()


def process_state(pid):
    """The state letter of a process (R, S, T, ...), from /proc."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


class Restore(unittest.TestCase):
    """vexkeys set up and then ended each way: the terminal comes back as it was."""

    def run_and_end(self, end, expected_status):
        tmp = tempfile.TemporaryDirectory(prefix="vexrestore-")
        self.addCleanup(tmp.cleanup)
        p = ProgramSession(BIN, tmp.name, program="vexkeys")
        self.addCleanup(p.close)
        p.wait_for("vexkeys:")
        self.assertEqual(p.tmux.display("#{alternate_on} #{mouse_any_flag} #{cursor_flag} #{wrap_flag}"), "1 1 0 0")
        end(p.tmux, p.pid())
        p.finish(self, expected_status)
        self.assertNotIn("vexkeys:", p.wait_for("DONE"))  # back on the normal screen

    def test_normal_end(self):
        self.run_and_end(lambda t, pid: t.send_keys("C-x", "C-x"), 0)

    def test_kill_term(self):
        self.run_and_end(lambda t, pid: os.kill(pid, signal.SIGTERM), 128 + signal.SIGTERM)

    def test_kill_segv(self):
        self.run_and_end(lambda t, pid: os.kill(pid, signal.SIGSEGV),
                         status_ended_by(os.path.join(BIN, "vexkeys"), signal.SIGSEGV))

    def test_kill_hup(self):
        self.run_and_end(lambda t, pid: os.kill(pid, signal.SIGHUP), 128 + signal.SIGHUP)

    def test_slow_link_leaves_nothing_at_the_shell(self):
        # 150 ms each way: the answer to the exit's question comes 300 ms after it.
        tmp = tempfile.TemporaryDirectory(prefix="vexslow-")
        self.addCleanup(tmp.cleanup)
        p = ProgramSession(BIN, tmp.name, program="vexkeys", through=[sys.executable, SLOW_LINK, "150"])
        self.addCleanup(p.close)
        p.wait_for("vexkeys:")
        for column in range(10, 30):
            p.tmux.move(12, column)
        p.tmux.send_keys("C-x", "C-x")
        p.finish(self, 0)  # the line sh reads afterwards holds nothing but what was pasted

    def test_suspend_and_continue(self):
        def stop_and_go(t, pid):
            os.kill(pid, signal.SIGTSTP)
            t.wait_until(lambda s: "vexkeys:" not in s, what="normal screen while stopped")
            self.assertEqual(t.display("#{alternate_on} #{mouse_any_flag}"), "0 0")
            deadline = time.monotonic() + 10
            while process_state(pid) != "T" and time.monotonic() < deadline:
                time.sleep(0.02)
            self.assertEqual(process_state(pid), "T", "really stopped, not running on")
            os.kill(pid, signal.SIGCONT)
            t.wait_for_text("vexkeys:")  # set up again and redrawn
            self.assertEqual(t.display("#{alternate_on} #{mouse_any_flag}"), "1 1")
            t.send_keys("C-x", "C-x")
        self.run_and_end(stop_and_go, 0)


if __name__ == "__main__":
    BIN = bin_folder("vexkeys")
    unittest.main(argv=sys.argv, verbosity=2)
