"""Drive a terminal program in a real terminal emulator on a virtual X display.

Each XTerminal starts its own Xvfb (a free display number, no window manager),
opens one terminal emulator on it at the top-left corner and runs a command in
it. Keys and the mouse go in through xdotool (the X test extension, so they
arrive as a user's would); the screen comes back as pixels (xwd, read through
ImageMagick's convert as a PPM) and is cut into cells.

The cell grid is found, not assumed: before the command starts, the shell in
the terminal paints the first and the last cell red; their rectangles give the
origin, the cell size and the size in cells, whatever font and padding the
emulator uses.

    with XTerminal(emulator, ["vexref", "X", "reports"], cwd=game) as t:
        t.wait_for_grid()             # the grid found; then the command starts
        looks = t.wait_until(differs, what="the main menu")   # differs(looks): None once shown
        looks[0][0].bg                # the first cell's background as (r, g, b)
        t.key("Tab")                  # xdotool key names: Tab, alt+u, ctrl+Left, Next ...
        t.click(12, 40)               # left button at row 12, column 40 (1-based cells)
        t.wheel(10, 20, down=True)
        t.resize(30, 100)             # rows, columns
        status = t.wait_for_exit()

Every wait has a deadline and polls the screen, so a test can fail but not hang.
"""

import os
import shutil
import subprocess
import tempfile
import time
from dataclasses import dataclass

COMMAND_TIMEOUT = 20.0
WITNESS, WITNESS_ROW = "main", 5
SCREEN = (1280, 1024)

# The colours of the colour graphics adapter, by DOS colour number.
CGA = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
       (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
       (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
       (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]
# The 256-colour index the program uses for each DOS colour.
CGA_256 = [16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231]
# ANSI colour n is DOS colour ANSI_TO_DOS[n] (the order of red and blue differs).
ANSI_TO_DOS = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]


class HarnessError(RuntimeError):
    pass


class CannotRun(HarnessError):
    """The emulator cannot run on this machine (not installed, or it never opened
    a window); the reason says which."""


def cga_rgb(colour):
    """The CGA colour a captured tmux colour stands for: ("5", n), ("2", rgb) or
    ("ansi", n); None for the default colour or an index that is no DOS colour."""
    if colour is None:
        return None
    kind, value = colour
    if kind == "2":
        return tuple(value)
    if kind == "ansi":
        return CGA[ANSI_TO_DOS[value]]
    return CGA[CGA_256.index(value)] if value in CGA_256 else None


def luminance(rgb):
    def channel(v):
        v /= 255.0
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    """The contrast ratio of two colours (1 to 21)."""
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def distance(a, b):
    """The largest difference of one channel."""
    return max(abs(x - y) for x, y in zip(a, b))


# --- pixels ---------------------------------------------------------------------------

class Image:
    """A screenshot: width x height RGB pixels, row after row."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    @staticmethod
    def from_ppm(ppm):
        # P6, width, height, maxval, then the pixels; a field may be a comment.
        fields, pos = [], 0
        while len(fields) < 4:
            while ppm[pos:pos + 1].isspace():
                pos += 1
            if ppm[pos:pos + 1] == b"#":
                pos = ppm.index(b"\n", pos)
                continue
            start = pos
            while not ppm[pos:pos + 1].isspace():
                pos += 1
            fields.append(ppm[start:pos])
        if fields[0] != b"P6" or fields[3] != b"255":
            raise HarnessError("convert gave no 8-bit PPM: %r" % fields)
        width, height = int(fields[1]), int(fields[2])
        data = ppm[pos + 1:pos + 1 + width * height * 3]
        if len(data) != width * height * 3:
            raise HarnessError("screenshot cut short")
        return Image(width, height, data)


@dataclass
class Grid:
    """Where the terminal's cells are on the screen."""
    x0: int
    y0: int
    width: int   # of one cell, in pixels
    height: int
    rows: int
    columns: int

    def centre(self, row, column):
        return (self.x0 + (column - 1) * self.width + self.width // 2,
                self.y0 + (row - 1) * self.height + self.height // 2)


@dataclass
class CellLook:
    """One cell as it shows: its background (the commonest colour), whether
    anything is drawn on it (ink) and the drawn colour that stands out most."""
    bg: tuple
    ink: bool
    fg: tuple


def _is_mark(rgb):
    r, g, b = rgb
    return r - max(g, b) > 60


def find_grid(image, rows, columns):
    """The grid from the two red marks in the first and the last cell; None while
    they are not both shown."""
    data, width = image.data, image.width
    first = None
    for y in range(0, image.height):
        row = data[y * width * 3:(y + 1) * width * 3]
        for x in range(0, width):
            i = x * 3
            if row[i] - max(row[i + 1], row[i + 2]) > 60:
                first = (x, y)
                break
        if first:
            break
    if not first:
        return None
    x0, y0 = first
    x1 = x0
    while x1 + 1 < width and _is_mark(image.pixel(x1 + 1, y0)):
        x1 += 1
    y1 = y0
    while y1 + 1 < image.height and _is_mark(image.pixel(x0, y1 + 1)):
        y1 += 1
    grid = Grid(x0, y0, x1 - x0 + 1, y1 - y0 + 1, rows, columns)
    # The last cell's mark must fill exactly the cell the first one predicts.
    lx, ly = x0 + (columns - 1) * grid.width, y0 + (rows - 1) * grid.height
    if lx + grid.width > width or ly + grid.height > image.height:
        return None
    inside = [(lx + 1, ly + 1), (lx + grid.width - 2, ly + grid.height - 2)]
    outside = [(lx - 1, ly + grid.height // 2), (lx + grid.width // 2, ly - 1)]
    if all(_is_mark(image.pixel(x, y)) for x, y in inside) and \
            not any(_is_mark(image.pixel(x, y)) for x, y in outside):
        return grid
    return None


def look_at(image, grid):
    """The grid's CellLooks, row by row: cell (row, column) is
    [row - 1][column - 1]. The outer columns of pixels of each cell are not read
    (they can hold a neighbour's overhang)."""
    data, width = image.data, image.width
    looks = []
    for r in range(grid.rows):
        line = []
        top = grid.y0 + r * grid.height
        for c in range(grid.columns):
            left = grid.x0 + c * grid.width
            spans = [data[((top + y) * width + left + 1) * 3:((top + y) * width + left + grid.width - 1) * 3]
                     for y in range(grid.height)]
            line.append(_cell_look(spans))
        looks.append(line)
    return looks


def _cell_look(spans):
    first = spans[0][0:3]
    whole = first * (len(spans[0]) // 3)
    if all(s == whole for s in spans):
        rgb = tuple(first)
        return CellLook(rgb, False, rgb)
    counts = {}
    for s in spans:
        for i in range(0, len(s), 3):
            p = s[i:i + 3]
            counts[p] = counts.get(p, 0) + 1
    bg = tuple(max(counts, key=counts.get))
    ink = 0
    fg, best = bg, 1.0
    for p, n in counts.items():
        p = tuple(p)
        if distance(p, bg) > 0x40:
            ink += n
            ratio = contrast(p, bg)
            if ratio > best:
                fg, best = p, ratio
    return CellLook(bg, ink >= 2, fg)


# --- the display and the terminal -----------------------------------------------------

def _run(argv, env, timeout=COMMAND_TIMEOUT, check=True, input=None):
    try:
        result = subprocess.run(argv, env=env, capture_output=True, timeout=timeout, input=input)
    except subprocess.TimeoutExpired:
        raise HarnessError("%s did not answer within %ss" % (argv[0], timeout))
    if check and result.returncode != 0:
        raise HarnessError("%s failed: %s" % (" ".join(argv), result.stderr.decode("utf-8", "replace").strip()))
    return result.stdout


def tools_missing():
    """The programs the suite needs that are not installed."""
    return [p for p in ("Xvfb", "xdotool", "xwd", "convert") if not shutil.which(p)]


@dataclass
class Emulator:
    """A terminal emulator: how to start it with a size and a command."""
    name: str
    program: str
    # argv(rows, columns, command) -> the emulator's argv
    argv: object
    env: dict = None
    dbus: bool = False  # needs a session bus
    cannot_run: str = None  # why it cannot be driven here, when known beforehand
    # Keys sent to the window as events of their own instead of through the X
    # test extension: an emulator that reads the modifiers apart from the keys
    # can see the key before its Alt or Ctrl that way.
    keys_to_window: bool = False


# The shell in the terminal: marks the first and the last cell, waits for the go
# ahead, clears the screen and writes WITNESS at the start of WITNESS_ROW (it is
# on the screen again after the command only if the command gave the shell's
# screen back), records the terminal settings, runs the command (its pid,
# standard error and status kept in the state folder), records the settings
# again, marks the two cells once more without clearing, puts the cursor at the
# start of row 2, then reads one line so that a test can type and click at it
# and see what arrives.
_SCRIPT = r'''
S="$VEX_STATE"
mark() { set -- $(stty size); printf '\033[?25l\033[H\033[41m \033[0m\033[%d;%dH\033[41m \033[0m\033[H' "$1" "$2"; }
stty size > "$S/size.tmp"; mv "$S/size.tmp" "$S/size"; printf '\033[2J'; mark
while [ ! -e "$S/go" ]; do sleep 0.02; done
printf '\033[2J\033[%d;1H%s\033[H\033[?25h' "$VEX_WITNESS_ROW" "$VEX_WITNESS"
stty -a > "$S/before"
sh -c 'echo $$ > "$VEX_STATE/pid"; exec "$0" "$@"' "$@" 2> "$S/err"
echo $? > "$S/status"
stty -a > "$S/after"
stty size > "$S/size"; mark; printf '\033[2;1H\033[?25h'
: > "$S/done"
IFS= read -r line; printf "%s" "$line" > "$S/line"; : > "$S/line.done"
sleep 120
'''


class XTerminal:
    def __init__(self, emulator, command, cwd, env=None, rows=25, columns=80):
        if emulator.cannot_run:
            raise CannotRun(emulator.cannot_run)
        if not shutil.which(emulator.program):
            raise CannotRun("%s is not installed" % emulator.program)
        self.emulator = emulator
        self.dir = tempfile.mkdtemp(prefix="vex-x11-")
        self.state = os.path.join(self.dir, "state")
        os.mkdir(self.state)
        self.xvfb = self.terminal = self.bus = None
        self.grid = None
        try:
            self._start_display()
            self._start_terminal(command, cwd, env or {}, rows, columns)
        except BaseException:
            self.close()
            raise

    # --- starting and stopping ---
    def _start_display(self):
        read_end, write_end = os.pipe()
        self.xvfb_log = open(os.path.join(self.dir, "xvfb.log"), "wb")
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN,
             "-nolisten", "tcp", "-br", "-noreset"],
            pass_fds=(write_end,), stdout=self.xvfb_log, stderr=subprocess.STDOUT, start_new_session=True)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + COMMAND_TIMEOUT
        with os.fdopen(read_end, "rb") as r:
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline:
                    raise HarnessError("Xvfb did not start")
                chunk = r.read(1)
                if not chunk:
                    raise HarnessError("Xvfb did not start: %s" % self._log("xvfb.log"))
                number += chunk
        self.display = ":" + number.decode().strip()
        self.x_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.display,
                      "HOME": self.dir, "LANG": "C.UTF-8", "XDG_RUNTIME_DIR": self.dir}

    def _log(self, name):
        try:
            with open(os.path.join(self.dir, name), "rb") as f:
                return f.read().decode("utf-8", "replace")[-2000:].strip()
        except OSError:
            return ""

    def _start_terminal(self, command, cwd, env, rows, columns):
        environment = dict(self.x_env)
        environment.update(self.emulator.env or {})
        environment.update(env)
        environment.update(VEX_STATE=self.state, VEX_WITNESS=WITNESS, VEX_WITNESS_ROW=str(WITNESS_ROW))
        environment.pop("TERM", None)  # the emulator sets its own
        inner = ["sh", "-c", _SCRIPT, "sh"] + list(command)
        argv = self.emulator.argv(rows, columns, inner)
        if self.emulator.dbus:
            argv = ["dbus-run-session", "--"] + argv
        self.terminal_log = open(os.path.join(self.dir, "terminal.log"), "wb")
        self.terminal = subprocess.Popen(argv, cwd=cwd, env=environment, stdin=subprocess.DEVNULL,
                                         stdout=self.terminal_log, stderr=subprocess.STDOUT,
                                         start_new_session=True)

    def close(self):
        for process in (self.terminal, self.xvfb):
            if process and process.poll() is None:
                try:
                    os.killpg(process.pid, 9)
                except OSError:
                    pass
                process.wait()
        for log in ("terminal_log", "xvfb_log"):
            if getattr(self, log, None):
                getattr(self, log).close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- the grid ---
    def _size(self):
        try:
            with open(os.path.join(self.state, "size")) as f:
                rows, columns = f.read().split()
                return int(rows), int(columns)
        except (OSError, ValueError):
            return None

    def wait_for_grid(self, timeout=60.0):
        """Waits for the marks, finds the grid, then lets the command start. A
        terminal that never shows them cannot run here."""
        deadline = time.monotonic() + timeout
        while True:
            if self.terminal.poll() is not None:
                raise CannotRun("%s ended with status %s before it showed anything: %s"
                                % (self.emulator.program, self.terminal.returncode, self._log("terminal.log")))
            size = self._size()
            if size:
                grid = find_grid(self.screenshot(), *size)
                if grid:
                    self.grid = grid
                    self.window = self._window()
                    # Without a window manager the keys go to the window under
                    # the pointer: put it there, and the focus too, before the
                    # command asks for mouse reports.
                    self.xdotool("mousemove", *(str(v) for v in grid.centre(grid.rows, grid.columns)))
                    self.xdotool("windowfocus", "--sync", self.window, check=False)
                    open(os.path.join(self.state, "go"), "w").close()
                    return grid
            if time.monotonic() > deadline:
                raise CannotRun("%s showed no terminal within %ss (size %s): %s"
                                % (self.emulator.program, timeout, size, self._log("terminal.log")))
            time.sleep(0.05)

    def _window(self):
        """The emulator's top-level window: the largest child of the root
        window (no window manager adds frames)."""
        best, area = None, 0
        for w in self.xdotool("search", "--maxdepth", "1", "--onlyvisible", "--name", "", check=False).split():
            width, height = self._geometry(w)
            if (width, height) != SCREEN and width * height > area:
                best, area = w, width * height
        if not best:
            raise HarnessError("no window of %s found" % self.emulator.program)
        return best

    def _geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window, check=False)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))

    def tty_size(self):
        """(rows, columns) of the command's terminal as the kernel has it."""
        tty = os.readlink("/proc/%d/fd/0" % int(self.read_state("pid")))
        rows, columns = _run(["stty", "-F", tty, "size"], self.x_env).split()
        return int(rows), int(columns)

    # --- input and output ---
    def xdotool(self, *args, check=True):
        return _run(["xdotool"] + list(args), self.x_env, check=check).decode("utf-8", "replace")

    def screenshot(self, path=None):
        """The screen now; with a path, also written there as a picture (its
        kind from the name's ending, e.g. .png)."""
        xwd = _run(["xwd", "-root", "-silent", "-display", self.display], self.x_env)
        if path:
            _run(["convert", "xwd:-", path], self.x_env, input=xwd)
        return Image.from_ppm(_run(["convert", "xwd:-", "ppm:-"], self.x_env, input=xwd))

    def _to_window(self):
        return ["--window", self.window] if self.emulator.keys_to_window else []

    def key(self, *keys):
        """xdotool key names: Tab, alt+u, ctrl+Left, Next, End, Return ..."""
        self.xdotool("key", "--clearmodifiers", *self._to_window(), *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "20", *self._to_window(), text)

    def move_to(self, row, column):
        """Moves the pointer to a cell, by way of a neighbouring one: some
        emulators hide the pointer while keys are typed and report the next
        click at the wrong place unless the pointer moved first."""
        x, y = self.grid.centre(row, column)
        self.xdotool("mousemove", str(x + self.grid.width), str(y))
        self.xdotool("mousemove", str(x), str(y))

    def click(self, row, column, button=1):
        self.move_to(row, column)
        self.xdotool("click", str(button))

    def wheel(self, row, column, down=True):
        self.click(row, column, 5 if down else 4)

    def resize(self, rows, columns, timeout=COMMAND_TIMEOUT):
        """Resizes the window by whole cells and waits until the terminal has
        that size; the grid keeps its origin."""
        width, height = self._geometry(self.window)
        width += (columns - self.grid.columns) * self.grid.width
        height += (rows - self.grid.rows) * self.grid.height
        self.xdotool("windowsize", self.window, str(width), str(height))
        deadline = time.monotonic() + timeout
        while self.tty_size() != (rows, columns):
            if time.monotonic() > deadline:
                raise HarnessError("%s is %s after a resize to %dx%d"
                                   % (self.emulator.name, self.tty_size(), rows, columns))
            time.sleep(0.05)
        self.grid = Grid(self.grid.x0, self.grid.y0, self.grid.width, self.grid.height, rows, columns)

    def look(self):
        return look_at(self.screenshot(), self.grid)

    def wait_until(self, predicate, timeout=30.0, what="condition"):
        """Screenshots until predicate(looks) holds twice running (a frame can
        arrive in pieces); returns those looks. predicate returns None when it
        holds, else a text saying what differs."""
        deadline = time.monotonic() + timeout
        held = False
        while True:
            looks = self.look()
            differs = predicate(looks)
            if differs is None:
                if held:
                    return looks
                held = True
                continue
            held = False
            if time.monotonic() > deadline:
                raise TimeoutError("%s not shown within %ss: %s" % (what, timeout, differs))
            time.sleep(0.05)

    # --- the command ---
    def read_state(self, name):
        with open(os.path.join(self.state, name), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_for_file(self, name, timeout=30.0):
        deadline = time.monotonic() + timeout
        while not os.path.exists(os.path.join(self.state, name)):
            if time.monotonic() > deadline:
                raise TimeoutError("%s never came (%s)" % (name, self.emulator.name))
            time.sleep(0.05)

    def wait_for_exit(self, timeout=30.0):
        """The command's exit status, once it ended and the shell took the terminal back."""
        self.wait_for_file("done", timeout)
        return int(self.read_state("status"))
