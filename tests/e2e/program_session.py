"""The interactive program in tmux, watched from outside: its exit status, its
standard error and the terminal settings before and after, kept in a state
folder of their own so the game folder holds only what the program made.

    from program_session import ProgramSession

    with ProgramSession(bin_dir, game_dir, "X", "reports") as p:
        p.wait_for_menu()
        p.tmux.send_keys("q")
        p.finish(self, 0)      # status 0, terminal as it was; returns stderr

The program runs as sh's child with its own pid written to the state folder,
so a test can signal it. When the tests run as root (as CI does), permission
bits stop nobody; `as_user=True` runs the program without the capabilities that
override them (root's files, root's uid, but modes apply).
"""

import difflib
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from tmux_harness import COLUMNS, ROWS, Tmux

MENU = "Please select a cross-reference to generate."
QUESTION = "Browse the reference ?"
SAVE_FILE = "Save File"
BROWSER_HEADER = "Scroll through the text using Cursor Up"
WAIT = 15.0
# The pane's modes once the program has gone: main screen, no mouse reporting,
# cursor shown, autowrap on.
RESTORED_FLAGS = "#{alternate_on} #{mouse_any_flag} #{mouse_button_flag} #{mouse_standard_flag} " \
                 "#{mouse_sgr_flag} #{cursor_flag} #{wrap_flag}"
RESTORED_VALUES = "0 0 0 0 0 1 1"

PASTE_PROBE = "xyz"

# sh records the terminal settings, starts the program (an inner sh that writes
# its pid and execs the program, so the pid is the program's own), records the
# status, standard error and the settings after, then reads one line, so that a
# paste shows whether bracketed paste was turned off again, and stays so the pane
# can be read. sh itself never touches the terminal's modes. Like an interactive
# shell, it outlives a Ctrl+C that the terminal sends as SIGINT to the program (the
# trap is a handler, not an ignore, so the program starts with SIGINT as usual).
_INNER = 'echo $$ > "$VEX_STATE/pid"; exec "$0" "$@"'
_SCRIPT = ('trap : INT; stty -a > "$VEX_STATE/before"; sh -c \'%s\' "$0" "$@" 2> "$VEX_STATE/err"; '
           'echo $? > "$VEX_STATE/status"; stty -a > "$VEX_STATE/after"; : > "$VEX_STATE/done"; echo DONE; '
           'IFS= read -r line; printf "%%s" "$line" > "$VEX_STATE/pasted"; : > "$VEX_STATE/pasted.done"; '
           'sleep 60') % _INNER

_SHELL_SIGNAL_LINES = {"Terminated", "Hangup", "Killed"}

# Drops the capabilities that let root ignore permission bits.
_AS_USER = ["setpriv", "--inh-caps=-dac_override,-dac_read_search,-fowner",
            "--bounding-set=-dac_override,-dac_read_search,-fowner"]


_permissions_apply = None


def as_user_command(command):
    """The command run so that permission bits apply to it (as it is when not root)."""
    return _AS_USER + list(command) if os.geteuid() == 0 else list(command)


def permissions_apply():
    """True when permission bits stop the programs the tests start: tried once on
    a folder of mode 000 (root may be unable to drop its capabilities, in a
    container for instance)."""
    global _permissions_apply
    if _permissions_apply is None:
        probe = tempfile.mkdtemp(prefix="vex-probe-")
        locked = os.path.join(probe, "locked")
        os.mkdir(locked, 0)
        try:
            result = subprocess.run(as_user_command(["ls", locked]), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, timeout=30)
            _permissions_apply = result.returncode != 0
        except (OSError, subprocess.SubprocessError):
            _permissions_apply = False
        finally:
            os.chmod(locked, 0o755)
            shutil.rmtree(probe, ignore_errors=True)
    return _permissions_apply


def write_sample(bin_dir, folder, *options):
    """Writes a vexsample database with its edge cases into folder (`--size small`
    unless options say otherwise)."""
    subprocess.run([os.path.join(bin_dir, "vexsample"), "--edge-cases", *(options or ("--size", "small")), folder],
                   check=True,
                   stdout=subprocess.DEVNULL, timeout=300)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def sanitized(program):
    """Whether the program was built with AddressSanitizer (which needs more address
    space than any memory limit leaves, and reports crash signals itself)."""
    return b"__asan_init" in read(program)


# The signals AddressSanitizer takes for a crash, whoever sends them.
_SANITIZER_SIGNALS = (signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE)


def status_ended_by(program, sig):
    """The status of a program that sig ends: 128 + sig, or 1 where the program was
    built with AddressSanitizer, whose handler the signal is handed on to once the
    terminal is restored (it reports the signal and exits)."""
    return 1 if sig in _SANITIZER_SIGNALS and sanitized(program) else 128 + sig


class SampleGameCase(unittest.TestCase):
    """A fresh copy of one sample game for each test: written once per class with
    write_sample, copied to self.game below self.tmp, which goes when the test ends.
    The suite's main sets BIN; a class may place self.tmp elsewhere (tmp_parent)."""

    BIN = None
    tmp_prefix = "vex-e2e."
    tmp_parent = None

    @classmethod
    def setUpClass(cls):
        cls.sample = tempfile.mkdtemp(prefix=cls.tmp_prefix + "sample.")
        write_sample(cls.BIN, cls.sample)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.sample, ignore_errors=True)

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix=self.tmp_prefix, dir=self.tmp_parent)
        self.addCleanup(self.remove_tmp)
        self.game = os.path.join(self.tmp, "game")
        shutil.copytree(self.sample, self.game)
        self.reports = os.path.join(self.game, "reports")

    def remove_tmp(self):
        shutil.rmtree(self.tmp, ignore_errors=True)


class ProgramSession:
    def __init__(self, bin_dir, cwd, *args, as_user=False, program="vexref", rows=ROWS, columns=COLUMNS,
                 through=(), env=None):
        """through: a command that runs the rest between tmux and sh (a slow link)."""
        self.state = tempfile.mkdtemp(prefix="vex-session-")
        self._paste_sent, self._pasted = False, None
        command = [os.path.join(bin_dir, program), *args]
        if as_user:
            command = as_user_command(command)
        self.tmux = Tmux([*through, "sh", "-c", _SCRIPT, *command], cwd=cwd, env={**(env or {}), "VEX_STATE": self.state}, rows=rows,
                         columns=columns)

    def close(self):
        self.tmux.close()
        shutil.rmtree(self.state, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- waiting -----------------------------------------------------------------
    def wait_for(self, text, timeout=WAIT):
        return self.tmux.wait_for_text(text, timeout)

    def wait_for_menu(self):
        return self.tmux.wait_until(lambda s: MENU in s and QUESTION not in s and SAVE_FILE not in s, WAIT,
                                    "the main menu")

    def pid(self):
        deadline = time.monotonic() + WAIT
        path = os.path.join(self.state, "pid")
        while True:
            try:
                return int(read(path))
            except (OSError, ValueError):
                if time.monotonic() > deadline:
                    raise TimeoutError("the program never started")
                time.sleep(0.02)

    def signal(self, sig):
        os.kill(self.pid(), sig)

    def ended(self):
        return os.path.exists(os.path.join(self.state, "done"))

    def wait_for_end(self, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while not self.ended():
            if time.monotonic() > deadline:
                raise TimeoutError("the program did not end; screen:\n%s" % self.tmux.capture())
            time.sleep(0.02)

    # --- the end -----------------------------------------------------------------
    def status(self):
        return int(read(os.path.join(self.state, "status")))

    def stderr(self):
        """The program's standard error, without the line sh adds when a signal
        ended its child ("Terminated", "Hangup", "Killed")."""
        err = read(os.path.join(self.state, "err")).decode("utf-8", "replace")
        lines = err.split("\n")
        if len(lines) >= 2 and lines[-1] == "" and lines[-2] in _SHELL_SIGNAL_LINES:
            err = "\n".join(lines[:-2] + [""])
        return err

    def restore_faults(self):
        """What the program left set in the terminal: settings other than before,
        the alternate screen, mouse reporting, a hidden cursor, autowrap off, or
        bracketed paste (tmux has no format for it, so a line is pasted to sh and
        must arrive without its markers). Empty when the terminal came back."""
        faults = []
        before = read(os.path.join(self.state, "before")).decode("utf-8", "replace").splitlines()
        after = read(os.path.join(self.state, "after")).decode("utf-8", "replace").splitlines()
        if after != before:
            faults.append("stty -a differs:\n" + "\n".join(
                difflib.unified_diff(before, after, "before", "after", lineterm="")))
        flags = self.tmux.display(RESTORED_FLAGS)
        if flags != RESTORED_VALUES:
            faults.append("%s is %r, not %r" % (RESTORED_FLAGS, flags, RESTORED_VALUES))
        pasted = self.pasted()
        if pasted != PASTE_PROBE:
            faults.append("a paste reached sh as %r, not %r (bracketed paste still on?)" % (pasted, PASTE_PROBE))
        return faults

    def pasted(self):
        """Pastes PASTE_PROBE and a line end to sh once the program has ended (sh
        reads one line only); returns the line sh read, None if it read none."""
        if not self._paste_sent:
            self._paste_sent = True
            self.tmux.paste(PASTE_PROBE + "\n")
            deadline = time.monotonic() + WAIT
            while not os.path.exists(os.path.join(self.state, "pasted.done")):
                if time.monotonic() > deadline:
                    return None
                time.sleep(0.02)
            self._pasted = read(os.path.join(self.state, "pasted")).decode("utf-8", "replace")
        return self._pasted

    def terminal_restored(self):
        """The settings are as before and every mode the program set is off again."""
        return not self.restore_faults()

    def finish(self, test, expected_status, restored=True):
        """Waits for the end; checks the status and that the terminal came back.
        Returns standard error."""
        self.wait_for_end()
        err = self.stderr()
        test.assertEqual(self.status(), expected_status, "stderr: %r" % err)
        if restored:
            faults = self.restore_faults()
            if faults:
                test.fail("the terminal was not restored:\n%s\nscreen:\n%s"
                          % ("\n".join(faults), self.tmux.capture()))
        return err
