#!/usr/bin/env python3
"""The interactive program in real terminal emulators, each at its defaults, on
a virtual X display: keys and the mouse through the X server, the screen read
back as pixels.

One walk through the program runs in every emulator: the main menu (its
colours measured against the CGA colours), Tab, Alt+U, a hotkey into the file
selector, its hotkey f and Ctrl+Left in the file-name field, the report browsed with
PgDn and End, the wheel in the selector's list, a click on Cancel, the window
made larger (redrawn, centred, still answering) and then 80 x 24 (the title
line left out, still answering), a click on Quit (status 0), and the terminal
afterwards as it was (a click and typed text reach the shell as typed).

What each step must show comes from the same walk in tmux: there the screen is
read as characters and colours, so the pixels of each cell are checked against
it (drawn or blank, and which neighbouring cells share a background). The
emulators run side by side; one that cannot run here is skipped with its reason,
and at least five must run. VEX_EMULATORS=xterm,kitty runs only those named;
VEX_SCREENSHOTS=FOLDER keeps the screen of each emulator that failed there.

Apart from the walk, xterm with a TrueType font runs the program under LANG=C,
where every button shadow must still be drawn over its whole cell.

Run as: python3 test_real_terminals.py --bin BUILD/bin
"""
import os
import re
import shutil
import sys
import tempfile
import time
import traceback
import unittest
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass, field

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from suite_main import bin_folder  # noqa: E402
from program_session import BROWSER_HEADER, MENU, QUESTION, SAVE_FILE, write_sample  # noqa: E402
from tmux_harness import Tmux  # noqa: E402
from x11_harness import (CGA, WITNESS, WITNESS_ROW, CannotRun, Emulator, XTerminal, cga_rgb,  # noqa: E402
                         contrast, distance, tools_missing)

BIN = None
MIN_RUNNING = 5
SIDE_BY_SIDE = 4
STEP_WAIT = 30.0
FALLBACK_WAIT = 8.0  # before a step with another way to its screen takes that way
# How far a blank cell's background may be from its CGA colour, per channel, and
# how much of the CGA contrast a hotkey letter must keep.
COLOUR_TOLERANCE = 0x20
CONTRAST_SHARE = 0.85
SAME_BG = 0x18
LIGHT_RED = CGA[12]
LIST_FILES = 30
TITLE = "VEX 7 Database Cross-Reference Utility 1.0"


def _geometry(rows, columns):
    return "%dx%d+0+0" % (columns, rows)


# Each at its defaults, but for a fixed font where the default depends on the
# machine, and bars and tabs hidden, so that the cells start near the corner.
EMULATORS = [
    Emulator("xterm", "xterm", lambda r, c, cmd: ["xterm", "-geometry", _geometry(r, c), "-e"] + cmd),
    Emulator("xterm-256color", "xterm",
             lambda r, c, cmd: ["xterm", "-tn", "xterm-256color", "-geometry", _geometry(r, c), "-e"] + cmd),
    Emulator("rxvt-unicode", "urxvt", lambda r, c, cmd: ["urxvt", "-geometry", _geometry(r, c), "-e"] + cmd),
    Emulator("xfce4-terminal", "xfce4-terminal",
             lambda r, c, cmd: ["xfce4-terminal", "--disable-server", "--geometry", _geometry(r, c),
                                "--hide-menubar", "--hide-toolbar", "--hide-scrollbar",
                                "--font", "DejaVu Sans Mono 10", "-x"] + cmd, dbus=True),
    Emulator("konsole", "konsole",
             lambda r, c, cmd: ["konsole", "--nofork", "--hide-menubar", "--hide-tabbar",
                                "-p", "ScrollBarPosition=2", "-p", "TerminalColumns=%d" % c,
                                "-p", "TerminalRows=%d" % r, "-p", "Font=DejaVu Sans Mono,10", "-e"] + cmd,
             env={"QT_QPA_PLATFORM": "xcb"}, dbus=True),
    Emulator("mlterm", "mlterm", lambda r, c, cmd: ["mlterm", "-g", _geometry(r, c), "-e"] + cmd),
    Emulator("kitty", "kitty",
             lambda r, c, cmd: ["kitty", "-o", "font_size=10", "-o", "remember_window_size=no",
                                "-o", "initial_window_width=%dc" % c, "-o", "initial_window_height=%dc" % r,
                                "-o", "window_padding_width=0", "--"] + cmd,
             env={"LIBGL_ALWAYS_SOFTWARE": "1"}),
    Emulator("alacritty", "alacritty",
             lambda r, c, cmd: ["alacritty", "-o", "window.dimensions.columns=%d" % c,
                                "-o", "window.dimensions.lines=%d" % r, "-o", "font.size=10", "-e"] + cmd,
             env={"LIBGL_ALWAYS_SOFTWARE": "1"}, keys_to_window=True,
             cannot_run="alacritty reports one wheel notch on this display as two wheel reports "
                        "(CSI <65;...M twice; every other emulator sends one), so the walk cannot follow the same "
                        "screens; kitty stands for the emulators drawn with OpenGL"),
]


# --- the walk ---------------------------------------------------------------------------

@dataclass
class Step:
    """One action, as done in an emulator (x) and in tmux (tmux). shows, when
    given, is a text the screen shows once the action is done, or a test of the
    screen (other steps wait for any change). fallback, when the emulator's
    screen does not follow, is another way to the same screen, so that the walk
    goes on past the fault."""
    name: str
    x: object = None
    tmux: object = None
    shows: object = None
    fallback: object = None
    pointer: str = None  # the cell of _where the pointer is left on


def _text_at(screen, text):
    where = screen.find(text)
    if where is None:
        raise AssertionError("%r not on screen:\n%s" % (text, screen))
    return where


def _tmux_click(t, row, column, button=0):
    t.move(row, column)
    t.click(row, column, button)


def _tmux_wheel(t, row, column):
    t.move(row, column)
    t.press(row, column, 65)


def _menu_moved(screen, rows, columns):
    """The menu's question is that far from where it is at 80 x 25 (tmux shows
    the old screen cut or widened until the program has drawn the new one)."""
    return screen.find(MENU) == (_where["menu"][0] + rows, _where["menu"][1] + columns)


# Cells the steps click, found on the reference screens as they are made.
_where = {}


def _remember(name, text, offset=0):
    def find(screen):
        row, column = _text_at(screen, text)
        _where[name] = (row, column + offset)
    return find


WALK = [
    Step("the main menu"),
    Step("Tab", lambda t: t.key("Tab"), lambda t: t.send_keys("Tab")),
    Step("Alt+U", lambda t: t.key("alt+u"), lambda t: t.send_keys("M-u"), fallback=lambda t: t.key("u")),
    Step("the hotkey w", lambda t: t.key("w"), lambda t: t.send_keys("w"), SAVE_FILE),
    Step("the hotkey f and a name", lambda t: (t.key("f"), t.type("one two three")),
         lambda t: (t.send_keys("f"), t.send_text("one two three")), "one two three"),
    Step("Ctrl+Left in the line editor", lambda t: (t.key("ctrl+Left"), t.type("x")),
         lambda t: (t.send_keys("C-Left"), t.send_text("x"))),
    Step("Enter", lambda t: t.key("Return"), lambda t: t.send_keys("Enter"), QUESTION),
    Step("y: the browser", lambda t: t.key("y"), lambda t: t.send_keys("y"), BROWSER_HEADER),
    Step("PgDn in the browser", lambda t: t.key("Next"), lambda t: t.send_keys("NPage")),
    Step("End in the browser", lambda t: t.key("End"), lambda t: t.send_keys("End")),
    Step("q: the menu again", lambda t: t.key("q"), lambda t: t.send_keys("q"), MENU),
    Step("the hotkey m", lambda t: t.key("m"), lambda t: t.send_keys("m"), SAVE_FILE),
    Step("the wheel in the file list", lambda t: t.wheel(*_where["files"]),
         lambda t: _tmux_wheel(t, *_where["files"]), pointer="files"),
    Step("a click on Cancel", lambda t: t.click(*_where["cancel"]),
         lambda t: _tmux_click(t, *_where["cancel"]), MENU, pointer="cancel"),
    Step("a larger window", lambda t: t.resize(30, 100), lambda t: t.resize(30, 100),
         lambda s: _menu_moved(s, 2, 10)),
    Step("Tab in the larger window", lambda t: t.key("Tab"), lambda t: t.send_keys("Tab")),
    Step("80 x 24", lambda t: t.resize(24, 80), lambda t: t.resize(24, 80), lambda s: _menu_moved(s, 0, 0)),
    Step("Tab at 80 x 24", lambda t: t.key("Tab"), lambda t: t.send_keys("Tab")),
]
# Where the steps that click find their cells, from the screen before them.
_FINDS = {"the main menu": [_remember("menu", MENU)],
          "the hotkey m": [_remember("files", "list03.txt", 1), _remember("cancel", "Cancel", 1)]}
QUIT_STEP = "a click on Quit"


@dataclass
class Expected:
    screen: object
    cursor: tuple  # (row, column) of a shown cursor, or None
    # Where the mouse pointer was last: emulators differ in the motion they
    # report, so whether the program shows it there is not compared.
    pointer: tuple = None


def _cursor(t):
    shown, x, y = t.display("#{cursor_flag} #{cursor_x} #{cursor_y}").split()
    return (int(y) + 1, int(x) + 1) if shown == "1" else None


def reference_walk(game):
    """The screen after each step of the walk, in tmux; then where Quit is."""
    expected = []
    pointer = None
    with Tmux([os.path.join(BIN, "vexref"), "X", "reports"], cwd=game) as t:
        screen = t.wait_until(lambda s: MENU in s, STEP_WAIT, "the main menu")
        for step in WALK:
            if step.tmux:
                before = screen
                step.tmux(t)
                shows = step.shows if callable(step.shows) else lambda s: (step.shows or "") in s
                screen = t.wait_until(lambda s: s != before and shows(s), STEP_WAIT,
                                      "the screen after %s" % step.name)
            pointer = _where[step.pointer] if step.pointer else pointer
            expected.append(Expected(screen, _cursor(t), pointer))
            for find in _FINDS.get(step.name, []):
                find(screen)
        quit_at = _text_at(screen, "Quit")
        t.send_keys("q")
        t.wait_for_exit()
    return expected, (quit_at[0], quit_at[1] + 1)


def _shaded(char):
    """Frames, blocks and arrows: their colour is not the background's."""
    return "\u2190" <= char <= "\u21ff" or "\u2500" <= char <= "\u259f"


def differences(looks, expected):
    """Where the cells differ from the expected screen: drawn or blank, and
    which neighbours share a background. None when they agree."""
    faults = []
    screen = expected.screen
    rows, columns = len(screen.cells), len(screen.cells[0])
    if len(looks) != rows or len(looks[0]) != columns:
        return "the terminal is %dx%d, not %dx%d" % (len(looks), len(looks[0]), rows, columns)
    for r in range(rows):
        for c in range(columns):
            if expected.cursor == (r + 1, c + 1):
                continue
            cell, look = screen.cells[r][c], looks[r][c]
            # A full block is all one colour: it shows as a blank cell of its colour.
            if cell.char != "\u2588" and look.ink != (cell.char != " "):
                faults.append("(%d,%d) %s, expected %r" % (r + 1, c + 1, "drawn" if look.ink else "blank", cell.char))
            if c + 1 < columns and not {expected.cursor, expected.pointer} & {(r + 1, c + 1), (r + 1, c + 2)}:
                right, look_right = screen.cells[r][c + 1], looks[r][c + 1]
                if not _shaded(cell.char) and not _shaded(right.char):
                    same = cga_rgb(cell.bg) == cga_rgb(right.bg)
                    if same != (distance(look.bg, look_right.bg) <= SAME_BG):
                        faults.append("(%d,%d)-(%d,%d) %s background, expected %s"
                                      % (r + 1, c + 1, r + 1, c + 2, "same" if not same else "other",
                                         "same" if same else "other"))
    if not faults:
        return None
    return "%d cells differ: %s" % (len(faults), "; ".join(faults[:8]))


# --- the colours -----------------------------------------------------------------------

@dataclass
class Colours:
    worst_background: int = 0          # the largest channel difference of a blank cell
    worst_background_at: tuple = None
    background_faults: list = field(default_factory=list)
    lowest_share: float = 1e9          # the smallest measured / CGA contrast of a hotkey letter
    lowest_share_at: tuple = None
    contrast_faults: list = field(default_factory=list)

    def summary(self):
        return ("blank cells at most %02Xh off their CGA colour%s; hotkey letters at least %.0f %% of the "
                "CGA contrast (at %s)" % (self.worst_background,
                                          " (at %s)" % (self.worst_background_at,) if self.worst_background_at else "",
                                          100 * self.lowest_share, self.lowest_share_at))


def measure_colours(looks, screen):
    colours = Colours()
    for r, row in enumerate(screen.cells):
        for c, cell in enumerate(row):
            look = looks[r][c]
            want_bg = cga_rgb(cell.bg)
            if cell.char == " " and want_bg:
                off = distance(look.bg, want_bg)
                if off > colours.worst_background:
                    colours.worst_background, colours.worst_background_at = off, (r + 1, c + 1)
                if off > COLOUR_TOLERANCE:
                    colours.background_faults.append("(%d,%d) #%02x%02x%02x, not #%02x%02x%02x"
                                                     % ((r + 1, c + 1) + look.bg + want_bg))
            if cell.char.isalpha() and cga_rgb(cell.fg) == LIGHT_RED and want_bg:
                share = contrast(look.fg, look.bg) / contrast(LIGHT_RED, want_bg)
                if share < colours.lowest_share:
                    colours.lowest_share, colours.lowest_share_at = share, (r + 1, c + 1)
                if share < CONTRAST_SHARE:
                    colours.contrast_faults.append(
                        "%r at (%d,%d): #%02x%02x%02x on #%02x%02x%02x, %.2f of the CGA %.2f"
                        % ((cell.char, r + 1, c + 1) + look.fg + look.bg
                           + (contrast(look.fg, look.bg), contrast(LIGHT_RED, want_bg))))
    return colours


# --- one emulator ---------------------------------------------------------------------------

@dataclass
class Outcome:
    skipped: str = None
    faults: list = field(default_factory=list)
    detours: list = field(default_factory=list)  # steps whose screen came only the other way
    colours: Colours = None
    grid: object = None
    term: str = None
    seconds: float = 0.0


def _blank_but(looks, drawn):
    """None when only the cells in drawn show anything."""
    stray = ["(%d,%d)" % (r + 1, c + 1) for r, row in enumerate(looks) for c, look in enumerate(row)
             if look.ink and (r + 1, c + 1) not in drawn]
    return "drawn: %s" % ", ".join(stray[:10]) if stray else None


def walk(emulator, game, expected, quit_at):
    outcome = Outcome()
    start = time.monotonic()
    t = None
    try:
        t = XTerminal(emulator, [os.path.join(BIN, "vexref"), "X", "reports"], cwd=game)
        outcome.grid = t.wait_for_grid()
        outcome.term = _program_term(t)
        for step, want in zip(WALK, expected):
            if step.x:
                step.x(t)
            try:
                looks = t.wait_until(lambda looks: differences(looks, want),
                                     FALLBACK_WAIT if step.fallback else STEP_WAIT, step.name)
            except TimeoutError as e:
                if step.name == "the main menu":
                    outcome.colours = measure_colours(t.look(), want.screen)
                if not step.fallback:
                    raise
                outcome.detours.append(str(e))
                step.fallback(t)
                looks = t.wait_until(lambda looks: differences(looks, want), STEP_WAIT, step.name)
            if step.name == "the main menu":
                outcome.colours = measure_colours(looks, want.screen)

        t.click(*quit_at)
        status = t.wait_for_exit()
        if status != 0:
            outcome.faults.append("%s: status %d, stderr %r" % (QUIT_STEP, status, t.read_state("err")))
        before, after = _settings(t.read_state("before")), _settings(t.read_state("after"))
        if before != after:
            outcome.faults.append("the terminal settings differ after the program:\n%s\n%s" % (before, after))
        # Back on the shell's screen: the two marks, the cursor below the first
        # and the text the shell wrote before the program (on its row, or moved
        # by the resizes where the emulator keeps the text at the bottom).
        rows, columns = t.grid.rows, t.grid.columns
        marks = {(1, 1), (rows, columns), (2, 1)}
        shell_screen = lambda looks: _blank_but(looks, marks | _witness(looks))  # noqa: E731
        looks = t.wait_until(shell_screen, STEP_WAIT, "the shell's screen after the end")
        if not _witness(looks):
            outcome.faults.append("the shell's screen did not come back: %r is not on it" % WITNESS)
        # A click and a typed line reach the shell as they are, and show only the typed text.
        t.click(rows // 2, columns // 2)
        t.type("xyz")
        t.key("Return")
        t.wait_for_file("line.done", STEP_WAIT)
        line = t.read_state("line")
        if line != "xyz":
            outcome.faults.append("after the end, a click and 'xyz' reached the shell as %r" % line)
        t.wait_until(lambda looks: _blank_but(looks, marks | _witness(looks) | {(2, 2), (2, 3), (3, 1)}),
                     STEP_WAIT, "only the typed text after the end")
    except CannotRun as e:
        outcome.skipped = str(e)
    except Exception:
        outcome.faults.append(traceback.format_exc(limit=3))
        if t and os.environ.get("VEX_SCREENSHOTS"):
            path = os.path.join(os.environ["VEX_SCREENSHOTS"], emulator.name + ".png")
            t.screenshot(path)
            outcome.faults.append("the screen is in %s" % path)
    finally:
        if t:
            t.close()
    outcome.seconds = time.monotonic() - start
    return outcome


def _witness(looks):
    """The cells of the shell's text, on the first row from WITNESS_ROW on
    that starts with as many drawn cells; empty when there is none."""
    for r in range(WITNESS_ROW - 1, len(looks)):
        if all(look.ink for look in looks[r][:len(WITNESS)]):
            return {(r + 1, c + 1) for c in range(len(WITNESS))}
    return set()


def _settings(stty):
    """stty -a without the size (the walk resizes the window)."""
    return re.sub(r"rows \d+; columns \d+;", "", stty)


def _program_term(t):
    """The TERM the emulator gave the program (read while it runs)."""
    t.wait_for_file("pid")
    try:
        with open("/proc/%d/environ" % int(t.read_state("pid")), "rb") as f:
            for entry in f.read().split(b"\0"):
                if entry.startswith(b"TERM="):
                    return entry[5:].decode("utf-8", "replace")
    except (OSError, ValueError):
        pass
    return None


class RealTerminals(unittest.TestCase):
    outcomes = {}

    @classmethod
    def setUpClass(cls):
        missing = tools_missing()
        if missing:
            raise unittest.SkipTest("not installed: %s" % ", ".join(missing))
        cls.tmp = tempfile.mkdtemp(prefix="vexref-x11.")
        cls.addClassCleanup(shutil.rmtree, cls.tmp, True)
        sample = os.path.join(cls.tmp, "sample")
        write_sample(BIN, sample)
        os.makedirs(os.path.join(sample, "reports"), exist_ok=True)
        for i in range(LIST_FILES):  # enough for the selector's list to scroll
            open(os.path.join(sample, "reports", "list%02d.txt" % i), "w").close()
        # Game folders of one length, since the selector shows the path.
        cls.reference = os.path.join(cls.tmp, "game00")
        shutil.copytree(sample, cls.reference)
        cls.expected, quit_at = reference_walk(cls.reference)
        expected = cls.expected
        only = os.environ.get("VEX_EMULATORS")
        emulators = [e for e in EMULATORS if not only or e.name in only.split(",")]
        games = []
        for i, e in enumerate(emulators):
            games.append(os.path.join(cls.tmp, "game%02d" % (i + 1)))
            shutil.copytree(sample, games[-1])
        with ThreadPoolExecutor(SIDE_BY_SIDE) as pool:
            futures = [pool.submit(walk, e, g, expected, quit_at) for e, g in zip(emulators, games)]
            cls.outcomes = {e.name: f.result() for e, f in zip(emulators, futures)}
        for name, o in cls.outcomes.items():
            if o.skipped:
                print("%s: skipped: %s" % (name, o.skipped), file=sys.stderr)
            else:
                cells = "%dx%d px" % (o.grid.width, o.grid.height) if o.grid else "no grid"
                colours = o.colours.summary() if o.colours else "no colours measured"
                print("%s (TERM=%s, %.1f s, cells %s): %s" % (name, o.term, o.seconds, cells, colours),
                      file=sys.stderr)

    def check(self, name):
        o = self.outcomes.get(name)
        if o is None:
            self.skipTest("not chosen in VEX_EMULATORS")
        if o.skipped:
            self.skipTest(o.skipped)
        # A step that reached its screen only the other way (Alt+U only as plain U)
        # is a fault too: the walk goes on so the later steps are still checked.
        faults = list(o.faults) + o.detours
        if o.colours:
            faults += ["background off: " + f for f in o.colours.background_faults[:5]]
            faults += ["hotkey contrast low: " + f for f in o.colours.contrast_faults[:5]]
        if faults:
            self.fail("%s:\n%s" % (name, "\n".join(faults)))

    def test_80x24_shows_rows_1_to_24_of_the_screen(self):
        # From the walk in tmux: at 80 x 24 the screen is the one the larger
        # window showed centred, less its last row (the title line).
        names = [s.name for s in WALK]
        small = self.expected[names.index("80 x 24")].screen
        large = self.expected[names.index("Tab in the larger window")].screen
        self.assertEqual(len(small.cells), 24)
        for r in range(24):
            self.assertEqual([(c.char, c.fg, c.bg) for c in small.cells[r]],
                             [(c.char, c.fg, c.bg) for c in large.cells[r + 2][10:90]], "row %d" % (r + 1))
        self.assertNotIn(TITLE, small)
        self.assertIn(TITLE, large)

    def test_enough_emulators_ran(self):
        ran = [n for n, o in self.outcomes.items() if not o.skipped]
        self.assertGreaterEqual(len(ran), MIN_RUNNING, "only %s ran" % ran)


for _e in EMULATORS:
    setattr(RealTerminals, "test_" + _e.name.replace("-", "_"), lambda self, n=_e.name: self.check(n))


# --- outside UTF-8 --------------------------------------------------------------------------

SHADOW_CHARS = ("\u2584", "\u2580")  # the half blocks of button shadows
XTERM_TRUETYPE = Emulator("xterm-truetype", "xterm",
                          lambda r, c, cmd: ["xterm", "-fa", "DejaVu Sans Mono", "-fs", "10",
                                             "-geometry", _geometry(r, c), "-e"] + cmd)


def _inked(pixel, bg):
    return distance(pixel, bg) > 0x40


def _shadow_fault(image, grid, looks, row, column):
    """None when the cell's ink spreads over the whole cell, as a shadow's should; a
    glyph of one scan line, an empty cell or a hollow missing-glyph box do not."""
    bg = looks[row - 1][column - 1].bg
    left, top = grid.x0 + (column - 1) * grid.width, grid.y0 + (row - 1) * grid.height
    inked = {(x, y) for y in range(grid.height) for x in range(1, grid.width - 1)
             if _inked(image.pixel(left + x, top + y), bg)}
    thirds = {y * 3 // grid.height for _, y in inked}
    centre = [p for p in inked if grid.width // 4 <= p[0] < grid.width - grid.width // 4
              and grid.height // 4 <= p[1] < grid.height - grid.height // 4]
    if thirds == {0, 1, 2} and centre:
        return None
    return "(%d,%d): ink in thirds %s of the cell, %d pixels in its centre" % (row, column, sorted(thirds), len(centre))


class NarrowLocale(unittest.TestCase):
    """LANG=C in xterm with a TrueType font: frames and shadows through the
    terminal's line-drawing set, every shadow cell drawn with a glyph the font has."""

    def test_button_shadows_are_drawn_over_their_whole_cells(self):
        missing = tools_missing()
        if missing:
            self.skipTest("not installed: %s" % ", ".join(missing))
        tmp = tempfile.mkdtemp(prefix="vexref-x11-narrow.")
        self.addCleanup(shutil.rmtree, tmp, True)
        game = os.path.join(tmp, "game")
        write_sample(BIN, game)
        # Where the shadows are, from the same menu in tmux in UTF-8.
        with Tmux([os.path.join(BIN, "vexref"), "X", "reports"], cwd=game) as t:
            screen = t.wait_until(lambda s: MENU in s, STEP_WAIT, "the main menu")
            shadows = [(r + 1, c + 1) for r, row in enumerate(screen.cells) for c, cell in enumerate(row)
                       if cell.char in SHADOW_CHARS]
            t.send_keys("q")
            t.wait_for_exit()
        self.assertGreater(len(shadows), 20)
        try:
            x = XTerminal(XTERM_TRUETYPE, [os.path.join(BIN, "vexref"), "X", "reports"], cwd=game, env={"LANG": "C"})
        except CannotRun as e:
            self.skipTest(str(e))
        with x:
            grid = x.wait_for_grid()

            def drawn(looks):
                undrawn = [p for p in shadows if not looks[p[0] - 1][p[1] - 1].ink]
                return "shadow cells blank: %s" % undrawn[:8] if undrawn else None
            try:
                looks = x.wait_until(drawn, STEP_WAIT, "the menu's button shadows")
            except TimeoutError as e:
                self.fail(str(e))
            image = x.screenshot()
            faults = [f for f in (_shadow_fault(image, grid, looks, r, c) for r, c in shadows) if f]
            self.assertEqual(faults[:8], [])
            x.key("q")
            self.assertEqual(x.wait_for_exit(), 0)


if __name__ == "__main__":
    BIN = bin_folder("vexref", "vexsample")
    unittest.main(argv=sys.argv, verbosity=2)
