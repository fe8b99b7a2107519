"""Drive a terminal program in a detached tmux session of exactly 80 x 25.

Each Tmux object starts its own tmux server on a private socket in a fresh
temporary folder (no status line, so the pane is the whole 80 x 25 window), runs
one command in it with a controlled environment, and kills the server when it is
closed. Every wait has a deadline, so a test can fail but never hang. tmux
works detached, so no terminal is needed (CI runs with none).

    from tmux_harness import Tmux

    with Tmux(["/path/to/vexref", "X", "reports"], cwd=game_dir) as t:
        t.wait_for_text("Cross-Reference")
        t.send_keys("Down", "Enter")        # tmux key names: Up, F1, C-Left, M-q, BSpace ...
        t.send_text("report.txt")           # literal text
        t.send_bytes(b"\x1b[24~")           # raw bytes, as a terminal would send them
        t.paste("some text")                # a bracketed paste
        t.click(12, 40)                     # SGR mouse press and release at row 12, column 40
        screen = t.capture()
        assert screen.row(25).startswith("VEX 7")
        assert screen.cell(1, 1).bg == ("5", 19)   # colours as sent: see Cell
        status = t.wait_for_exit()          # the exit status; 128 + n for a signal n

A failure raises HarnessError (or TimeoutError from the waits) with the screen
attached, so the test output shows what was on it.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time
from dataclasses import dataclass, field

ROWS = 25
COLUMNS = 80
COMMAND_TIMEOUT = 10.0


class HarnessError(RuntimeError):
    pass


@dataclass
class Cell:
    """One captured cell. fg and bg are None for the terminal's default colour,
    ("ansi", n) for the 16 ANSI colours (n 0-15, 8-15 the bright ones), ("5", n)
    for a 256-colour index and ("2", (r, g, b)) for 24-bit colour."""
    char: str = " "
    fg: object = None
    bg: object = None
    bold: bool = False
    underline: bool = False
    reverse: bool = False


@dataclass
class Screen:
    """A captured pane: ROWS x COLUMNS cells, addressed 1-based like the program."""
    cells: list = field(default_factory=list)  # rows of cells

    def cell(self, row, column):
        return self.cells[row - 1][column - 1]

    def row(self, row):
        return "".join(c.char for c in self.cells[row - 1])

    def text(self):
        return "\n".join(self.row(r) for r in range(1, len(self.cells) + 1))

    def find(self, text):
        """(row, column) of the first occurrence of text, or None."""
        for r in range(1, len(self.cells) + 1):
            i = self.row(r).find(text)
            if i >= 0:
                return r, i + 1
        return None

    def __contains__(self, text):
        return self.find(text) is not None

    def __str__(self):
        return self.text()


_SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def _apply_sgr(params, state):
    values = [int(v) if v else 0 for v in re.split("[;:]", params)] if params else [0]
    i = 0
    while i < len(values):
        v = values[i]
        if v == 0:
            state.update(fg=None, bg=None, bold=False, underline=False, reverse=False)
        elif v == 1:
            state["bold"] = True
        elif v == 22:
            state["bold"] = False
        elif v in (4, 24):
            state["underline"] = v == 4
        elif v in (7, 27):
            state["reverse"] = v == 7
        elif 30 <= v <= 37:
            state["fg"] = ("ansi", v - 30)
        elif 90 <= v <= 97:
            state["fg"] = ("ansi", v - 90 + 8)
        elif 40 <= v <= 47:
            state["bg"] = ("ansi", v - 40)
        elif 100 <= v <= 107:
            state["bg"] = ("ansi", v - 100 + 8)
        elif v == 39:
            state["fg"] = None
        elif v == 49:
            state["bg"] = None
        elif v in (38, 48) and i + 1 < len(values):
            key = "fg" if v == 38 else "bg"
            if values[i + 1] == 5 and i + 2 < len(values):
                state[key] = ("5", values[i + 2])
                i += 2
            elif values[i + 1] == 2 and i + 4 < len(values):
                state[key] = ("2", tuple(values[i + 2:i + 5]))
                i += 4
        i += 1


def parse_capture(text, rows=ROWS, columns=COLUMNS):
    """Parses `capture-pane -p -e -N` output into a Screen. tmux carries the
    attributes from one line to the next, so the state runs across lines."""
    state = {"fg": None, "bg": None, "bold": False, "underline": False, "reverse": False}
    lines = text.split("\n")
    screen = Screen()
    for r in range(rows):
        line = lines[r] if r < len(lines) else ""
        row = []
        pos = 0
        while pos < len(line):
            if line[pos] == "\x1b":
                m = _SGR.match(line, pos)
                if m:
                    _apply_sgr(m.group(1), state)
                    pos = m.end()
                    continue
                # Other sequences (hyperlinks, ...) are skipped to their end.
                m = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|\][^\x07\x1b]*(\x07|\x1b\\)|.)").match(line, pos)
                pos = m.end() if m else pos + 1
                continue
            row.append(Cell(line[pos], **state))
            pos += 1
        while len(row) < columns:
            row.append(Cell(" ", **state))
        screen.cells.append(row[:columns])
    return screen


class Tmux:
    """One program in its own detached tmux session of rows x columns.

    command: argv list. env: extra variables for the program (the environment
    is otherwise minimal: PATH, HOME, LANG, TERM). term: the TERM it sees.
    cwd: its working folder. An exit leaves the pane in place (remain-on-exit),
    so the last screen and the exit status can still be read.
    """

    def __init__(self, command, env=None, term="xterm-256color", cwd=None, rows=ROWS, columns=COLUMNS):
        self.tmux = shutil.which("tmux")
        if not self.tmux:
            raise HarnessError("tmux is not installed: the terminal tests need it")
        self.rows, self.columns = rows, columns
        self.dir = tempfile.mkdtemp(prefix="vex-tmux-")
        self.socket = os.path.join(self.dir, "socket")
        config = os.path.join(self.dir, "tmux.conf")
        with open(config, "w") as f:
            f.write("set -g status off\n"
                    "set -s escape-time 0\n"
                    "set -g history-limit 50\n"
                    "set -g default-size %dx%d\n" % (columns, rows))
        self.base = [self.tmux, "-u", "-S", self.socket, "-f", config]
        program_env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.environ.get("HOME", "/root"),
            "LANG": "C.UTF-8",
            "TERM": term,
        }
        program_env.update(env or {})
        argv = ["env", "-i"] + ["%s=%s" % kv for kv in program_env.items()] + list(command)
        try:
            # Window options go on the command line: tmux 3.3 does not take them
            # from the configuration file of a server without sessions.
            self._tmux("new-session", "-d", "-s", "vex", "-x", str(columns), "-y", str(rows),
                       "-c", cwd or os.getcwd(), "--", *argv,
                       ";", "set", "-wg", "remain-on-exit", "on", ";", "set", "-wg", "window-size", "manual")
            size = self.display("#{pane_width}x#{pane_height}")
            if size != "%dx%d" % (columns, rows):
                raise HarnessError("tmux pane is %s, not %dx%d" % (size, columns, rows))
        except BaseException:
            self.close()
            raise

    # --- running tmux ---
    def _tmux(self, *args, check=True):
        env = dict(os.environ, LC_ALL="C.UTF-8")
        env.pop("TMUX", None)
        try:
            result = subprocess.run(self.base + list(args), capture_output=True, text=True,
                                    timeout=COMMAND_TIMEOUT, env=env)
        except subprocess.TimeoutExpired:
            raise HarnessError("tmux %s did not answer within %ss" % (args[0], COMMAND_TIMEOUT))
        if check and result.returncode != 0:
            raise HarnessError("tmux %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def display(self, fmt):
        """A tmux format of the pane, e.g. '#{alternate_on}' or '#{mouse_any_flag}'."""
        return self._tmux("display-message", "-p", "-t", "vex", fmt).rstrip("\n")

    def close(self):
        if getattr(self, "base", None):
            self._tmux("kill-server", check=False)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- input ---
    def send_keys(self, *keys):
        """tmux key names: "Enter", "Escape", "Up", "F1", "C-Left", "M-q", "BSpace", "BTab", "a" ..."""
        self._tmux("send-keys", "-t", "vex", *keys)

    def send_text(self, text):
        """Literal text, as typed."""
        self._tmux("send-keys", "-t", "vex", "-l", "--", text)

    def send_bytes(self, data):
        """Raw bytes as the terminal would send them (escape sequences, mouse reports)."""
        if isinstance(data, str):
            data = data.encode("utf-8")
        if data:
            self._tmux("send-keys", "-t", "vex", "-H", *("%02x" % b for b in data))

    def paste(self, text):
        """Pastes text as the terminal would: in bracketed-paste markers when the
        program asked for them."""
        self._tmux("set-buffer", "--", text)
        self._tmux("paste-buffer", "-p", "-t", "vex")

    @staticmethod
    def _sgr_mouse(code, row, column, release=False):
        return ("\x1b[<%d;%d;%d%s" % (code, column, row, "m" if release else "M")).encode()

    def press(self, row, column, button=0):
        """Mouse button down at (row, column); button 0 left, 1 middle, 2 right (SGR report)."""
        self.send_bytes(self._sgr_mouse(button, row, column))

    def release(self, row, column, button=0):
        self.send_bytes(self._sgr_mouse(button, row, column, release=True))

    def move(self, row, column, button=None):
        """Pointer motion, with a button held (a drag) or none."""
        self.send_bytes(self._sgr_mouse(32 + (3 if button is None else button), row, column))

    def click(self, row, column, button=0):
        self.press(row, column, button)
        self.release(row, column, button)

    def drag(self, start, end, button=0):
        """Press at start (row, column), move cell by cell along the row or column to end, release."""
        (r, c), (r2, c2) = start, end
        self.press(r, c, button)
        while (r, c) != (r2, c2):
            r += (r2 > r) - (r2 < r)
            c += (c2 > c) - (c2 < c)
            self.move(r, c, button)
        self.release(r2, c2, button)

    def resize(self, rows, columns):
        """Resizes the terminal; the program gets SIGWINCH."""
        self._tmux("resize-window", "-t", "vex", "-x", str(columns), "-y", str(rows))
        self.rows, self.columns = rows, columns

    # --- output ---
    def capture(self):
        """The pane as a Screen of characters and colours."""
        text = self._tmux("capture-pane", "-p", "-e", "-N", "-t", "vex")
        return parse_capture(text, self.rows, self.columns)

    def wait_until(self, predicate, timeout=5.0, what="condition"):
        """Captures until predicate(screen) is true and the screen has settled (a
        large frame reaches the terminal in pieces, so the text looked for can show
        before the rest of the frame); returns that screen."""
        deadline = time.monotonic() + timeout
        settled = None  # the last capture that met the predicate
        while True:
            screen = self.capture()
            if predicate(screen):
                if screen == settled or time.monotonic() > deadline:
                    return screen
                settled = screen
                time.sleep(0.03)
                continue
            settled = None
            if time.monotonic() > deadline:
                raise TimeoutError("%s not reached within %ss; screen:\n%s" % (what, timeout, screen))
            time.sleep(0.02)

    def wait_for_text(self, text, timeout=5.0):
        """Waits until text is on screen; returns the screen."""
        return self.wait_until(lambda s: text in s, timeout, repr(text))

    # --- the program ---
    def pane_pid(self):
        return int(self.display("#{pane_pid}"))

    def pane_tty(self):
        return self.display("#{pane_tty}")

    def dead(self):
        return self.display("#{pane_dead}") == "1"

    def wait_for_exit(self, timeout=10.0):
        """Waits for the program to end; returns its status (128 + n when signal n ended it)."""
        deadline = time.monotonic() + timeout
        while not self.dead():
            if time.monotonic() > deadline:
                raise TimeoutError("program still running after %ss; screen:\n%s" % (timeout, self.capture()))
            time.sleep(0.02)
        signal = self.display("#{pane_dead_signal}")
        if signal and signal != "0":
            return 128 + int(signal)
        return int(self.display("#{pane_dead_status}") or 0)
