#!/usr/bin/env python3
"""The documents against the programs and the tree.

Every text the README and the man pages quote (see docs_text.py for how a message
is quoted) has a line in MESSAGES: the command that makes a program print it, the
keys that make vexref show it (in tmux), or, for failures no test can bring about
on demand, the fixed parts that must be in the program itself; or the reason it is
no message. A quote without a line, a line no document quotes, and a message the
program no longer prints as quoted all fail.

CONTRIBUTING's table of folders is held to the tree: every file and unit it names
exists, and every folder and every unit of src/ is in it.

Run as: python3 test_docs.py --bin BUILD/bin
"""
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import unittest
from dataclasses import dataclass, field

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import docs_text  # noqa: E402
from program_session import (SAVE_FILE, WAIT, ProgramSession, as_user_command, permissions_apply,  # noqa: E402
                             read)
from suite_main import bin_folder  # noqa: E402

BIN = None
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DOCUMENTS = ["README.md", "docs/vexref.1", "docs/vexreport.1", "docs/vexsample.1"]
PROGRAMS = ("vexref", "vexreport", "vexsample")
SETUP_LINE_OF_A_WRESTLER = 66  # the setup move, a move number
WRESTLER_LINES = 120


# --- fixtures: each changes a copy of the plain sample -------------------------------------

def _lines(path):
    return read(path).split(b"\r\n")


def _write_lines(path, lines):
    with open(path, "wb") as f:
        f.write(b"\r\n".join(lines))


def no_database(game):
    shutil.rmtree(os.path.join(game, "data"))


def setup_move_beyond_the_list(game):
    """One problem: the first wrestler's setup move is 4100, the sample has 80 moves."""
    path = os.path.join(game, "data", "wrestlrs.dat")
    lines = _lines(path)
    lines[SETUP_LINE_OF_A_WRESTLER] = b"4100"
    _write_lines(path, lines)


def wrestlers_cut_short(game):
    path = os.path.join(game, "data", "wrestlrs.dat")
    _write_lines(path, _lines(path)[:1 + 15 * WRESTLER_LINES] + [b""])


def teams_counted_beyond_the_file(game):
    path = os.path.join(game, "data", "teams.dat")
    lines = _lines(path)
    lines[0] = b"20"
    _write_lines(path, lines)


def moves_a_pipe(game):
    path = os.path.join(game, "data", "moves.dat")
    os.remove(path)
    os.mkfifo(path)


def data_a_plain_file(game):
    shutil.rmtree(os.path.join(game, "data"))
    open(os.path.join(game, "data"), "w").close()


def data_locked(game):
    os.chmod(os.path.join(game, "data"), 0)


def a_pipe_no_program_reads(game):
    os.mkfifo(os.path.join(game, "out.fifo"))


def a_link_loop(game):
    os.symlink("loop", os.path.join(game, "loop"))


def a_folder_locked(game):
    os.makedirs(os.path.join(game, "reports", "locked"))
    os.chmod(os.path.join(game, "reports", "locked"), 0o555)


def moves_edited_by_hand(game):
    with open(os.path.join(game, "data", "moves.dat"), "ab") as f:
        f.write(b"\r\n")


def a_folder_with_notes(game):
    os.mkdir(os.path.join(game, "site"))
    with open(os.path.join(game, "site", "notes.txt"), "w") as f:
        f.write("mine\n")


def escape_in_the_wrestler_count(game):
    with open(os.path.join(game, "data", "vex.inf"), "wb") as f:
        f.write(b"\x1b]0;x\x07,80,12\r\n")


def prepare_child(case):
    """In the child before it runs the program: a closed standard output, a size limit."""
    if case.close_stdout:
        os.close(1)
    if case.file_size_limit:
        resource.setrlimit(resource.RLIMIT_FSIZE, (case.file_size_limit, case.file_size_limit))


# --- the table -----------------------------------------------------------------------------

@dataclass
class Run:
    """A command that prints the message: where it shows (standard error or output, or
    the pages of the site it writes) and the status it ends with."""
    program: str
    args: tuple
    stream: str = "stderr"
    status: int = 1
    fixture: object = None
    env: dict = field(default_factory=dict)
    numbers_vary: bool = False  # the quote's numbers are an example
    close_stdout: bool = False
    as_user: bool = False
    file_size_limit: int = 0  # bytes a file may grow to (ulimit -f), SIGXFSZ left as it is
    pending: bool = False  # the programs do not print it yet


def save_report(name, overwrite=False):
    """At the menu: the wrestler report, named in the selector."""
    def steps(p):
        p.wait_for_menu()
        p.tmux.send_keys("w")
        p.wait_for(SAVE_FILE)
        p.tmux.send_keys("f")
        p.tmux.send_text(name)
        p.tmux.send_keys("Enter")
        if overwrite:
            p.wait_for("Are you sure")
            p.tmux.send_keys("y")
    return steps


@dataclass
class OnScreen:
    """Keys that make vexref (in tmux, from the game's folder) show the text."""
    steps: object = None
    rows: int = 25
    fixture: object = None
    as_user: bool = False


@dataclass
class InProgram:
    """A text of a failure no test brings about on demand (a file changed under the
    program, memory running out, a window that cannot be drawn): its fixed parts
    are in the program, and in the quote."""
    program: str
    fragments: tuple = ()


@dataclass
class NotMessage:
    reason: str


MESSAGES = {
    # vexref's command line and terminal
    "Sorry... you can't run this from the command line.": Run("vexref", (), stream="stdout"),
    "Try 'vexref --help'.": Run("vexref", ()),
    "option --version stands alone": Run("vexref", ("--version", "extra"), status=2),
    "vexref: this terminal (TERM=dumb) cannot show the screen": Run("vexref", ("X", "reports"), env={"TERM": "dumb"}),
    # vexref's screens
    "Browse the reference ?": OnScreen(save_report("w.txt")),
    "Please enlarge the terminal": OnScreen(rows=20),
    "Cannot write PATH: REASON": OnScreen(save_report("/dev/full", overwrite=True)),
    "Cannot write \u27e8path\u27e9: \u27e8reason\u27e9": OnScreen(save_report("/dev/full", overwrite=True)),
    "\u27e8path\u27e9 cannot be created: permission denied":
        OnScreen(save_report("locked/out.txt"), fixture=a_folder_locked, as_user=True),
    "Cannot handle window.": InProgram("vexref"),
    # (test_faults runs vexref under a file size limit; the reason is the system's wording)
    "Cannot write \u27e8path\u27e9: File too large": InProgram("vexref", ("Cannot write ",)),
    "HOME is not set: ~/x.txt names no folder.": InProgram("vexref", ("HOME is not set: ", " names no folder.")),
    "Folder \u27e8path\u27e9 cannot be read: permission denied": InProgram("vexref", ("Folder ", " cannot be read: ")),
    "Cannot read FILE: it became shorter while it was shown":
        InProgram("vexref", ("Cannot read ", "it became shorter while it was shown")),
    "Cannot browse \u27e8file\u27e9: not enough memory": InProgram("vexref", ("Cannot browse ", "not enough memory")),
    # the database
    "file not found": Run("vexreport", ("wrestlers", "-"), fixture=no_database),
    "data/vex.inf: file not found": Run("vexreport", ("wrestlers", "-"), fixture=no_database),
    "vexreport: data/vex.inf: file not found": Run("vexreport", ("wrestlers", "-"), fixture=no_database),
    "Not a directory": Run("vexreport", ("wrestlers", "-"), fixture=data_a_plain_file),
    "data/vex.inf: Permission denied": Run("vexreport", ("wrestlers", "-"), fixture=data_locked, as_user=True),
    "data/moves.dat: not a regular file": Run("vexreport", ("moves", "-"), fixture=moves_a_pipe),
    "data/vex.inf: the wrestler count is not a number (\"\\x1b]0;x\\x07\")":
        Run("vexreport", ("wrestlers", "-"), fixture=escape_in_the_wrestler_count),
    "data/wrestlrs.dat: ends after 15 of 46 records":
        Run("vexreport", ("wrestlers", "w.txt"), fixture=wrestlers_cut_short, numbers_vary=True),
    "data/teams.dat: ends after 18 of 20 records":
        Run("vexreport", ("teams", "t.txt"), fixture=teams_counted_beyond_the_file, numbers_vary=True),
    "FILE: the file changed while it was read": InProgram("vexreport", (": the file changed while it was read",)),
    "data/wrestlrs.dat: the file changed while it was read":
        InProgram("vexreport", (": the file changed while it was read",)),
    "... since the database was loaded": InProgram("vexref", (" since the database was loaded",)),
    "data/wrestlrs.dat: not enough memory": InProgram("vexreport", (": not enough memory",)),
    # writing files
    "data/wrestlrs.dat is a file of the database being read":
        Run("vexreport", ("wrestlers", "data/wrestlrs.dat")),
    "data is a name of the database being read": Run("vexreport", ("--format", "html", "all", "data")),
    "no program reads this pipe": Run("vexreport", ("wrestlers", "out.fifo"), fixture=a_pipe_no_program_reads),
    "Too many levels of symbolic links": Run("vexreport", ("wrestlers", "loop"), fixture=a_link_loop),
    "File name too long": Run("vexreport", ("wrestlers", "n" * 300)),
    "\u27e8OUTPUT\u27e9: the copy in /tmp: No space left on device": InProgram("vexreport", ("the copy in ",)),
    "standard output: Bad file descriptor": Run("vexreport", ("wrestlers", "-"), close_stdout=True),
    "site: not enough memory to make the HTML site":
        InProgram("vexreport", (": not enough memory to ", "make the HTML site")),
    "all.json: not enough memory to make the JSON export":
        InProgram("vexreport", (": not enough memory to make the JSON export",)),
    # vexsample
    "\u27e8DIR\u27e9: holds a database that vexsample did not write (\u27e8data/moves.dat\u27e9); --force replaces it":
        Run("vexsample", (".",), fixture=moves_edited_by_hand),
    "\u27e8DIR\u27e9/data/moves.dat: File too large": Run("vexsample", ("--force", "big"), file_size_limit=4096),
    "\u27e8OUTPUT\u27e9: File too large": Run("vexreport", ("wrestlers", "w.txt"), file_size_limit=4096),
    "File too large": Run("vexreport", ("wrestlers", "w.txt"), file_size_limit=4096),
    "\u27e8DIR\u27e9/data/wrestlrs.dat: not enough memory to write it":
        InProgram("vexsample", (": not enough memory to write it",)),
    "\u27e8FOLDER\u27e9: holds notes.txt, which is not a page of a site: left as it is":
        Run("vexreport", ("--format", "html", "all", "site"), fixture=a_folder_with_notes),
    # check and the site
    "no problems found": Run("vexreport", ("check",), stream="stdout", status=0),
    "1 problem found": Run("vexreport", ("check",), stream="stdout", fixture=setup_move_beyond_the_list),
    "N problems found": Run("vexreport", ("check",), stream="stdout", fixture=wrestlers_cut_short),
    "setup move holds move 4,100, outside the move list (3,000 moves)":
        Run("vexreport", ("check",), stream="stdout", fixture=setup_move_beyond_the_list, numbers_vary=True),
    "move 4100 (not in the list)":
        Run("vexreport", ("--format", "html", "all", "site"), stream="site", status=0,
            fixture=setup_move_beyond_the_list),
    # the finisher notation's characters, as check names them
    "!": NotMessage("a character of the finisher notation"),
    "-": NotMessage("a character of the finisher notation"),
}


def documents():
    """{document: its running text}"""
    texts = {}
    for name in DOCUMENTS:
        with open(os.path.join(ROOT, name), encoding="utf-8") as f:
            source = f.read()
        texts[name] = docs_text.readme_text(source) if name.endswith(".md") else docs_text.man_text(source)
    return texts


def quoted():
    """{quote: the documents that quote it}"""
    found = {}
    for name, text in documents().items():
        for quote in docs_text.quotes(text):
            found.setdefault(quote, []).append(name)
    return found


class QuotedMessages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vex-docs.")
        cls.addClassCleanup(shutil.rmtree, cls.tmp, True)
        cls.sample = os.path.join(cls.tmp, "sample")
        subprocess.run([os.path.join(BIN, "vexsample"), cls.sample], check=True, stdout=subprocess.DEVNULL,
                       timeout=120)
        cls.quoted = quoted()

    def test_every_quote_has_a_line_in_the_table(self):
        missing = ["%s: \"%s\"" % (", ".join(sorted(set(docs))), q) for q, docs in self.quoted.items()
                   if q not in MESSAGES]
        self.assertEqual(missing, [], "quoted but not in MESSAGES")
        stale = [q for q in MESSAGES if q not in self.quoted]
        self.assertEqual(stale, [], "in MESSAGES but quoted nowhere")

    def fresh_game(self, case):
        game = os.path.join(self.tmp, "case")
        shutil.rmtree(game, ignore_errors=True)
        shutil.copytree(self.sample, game)
        if case.fixture:
            case.fixture(game)
        return game

    def run_case(self, quote, case):
        game = self.fresh_game(case)
        command = [os.path.join(BIN, case.program), *case.args]
        if case.as_user:
            command = as_user_command(command)
        env = dict(os.environ, **case.env)
        try:
            result = subprocess.run(command, cwd=game, env=env, stdin=subprocess.DEVNULL,
                                    stdout=None if case.close_stdout else subprocess.PIPE, stderr=subprocess.PIPE,
                                    preexec_fn=lambda: prepare_child(case), timeout=120)
        finally:
            if os.path.isdir(os.path.join(game, "data")):
                os.chmod(os.path.join(game, "data"), 0o755)  # so that the copy can go
        if case.stream == "site":
            folder = os.path.join(game, case.args[-1])
            shown = b"".join(read(os.path.join(folder, n)) for n in sorted(os.listdir(folder)) if n.endswith(".html"))
        else:
            shown = getattr(result, case.stream) or b""
        text = shown.decode("utf-8", "replace")
        printed = re.search(docs_text.pattern(quote, case.numbers_vary), text) is not None
        if case.pending:
            if not printed:
                self.skipTest("not printed yet")
            self.fail("printed now: drop the pending mark")
        self.assertTrue(printed, "%s %s (status %d) printed on %s:\n%s"
                        % (case.program, " ".join(case.args)[:60], result.returncode, case.stream, text[:2000]))
        self.assertEqual(result.returncode, case.status, text[:2000])

    def for_each(self, kind, check):
        """check(quote, case) for every line of that kind, each a subtest."""
        for quote, case in MESSAGES.items():
            if not isinstance(case, kind):
                continue
            with self.subTest(quote=quote):
                if getattr(case, "as_user", False) and not permissions_apply():
                    self.skipTest("permission bits stop nobody here")
                check(quote, case)

    def test_the_programs_print_what_the_documents_quote(self):
        self.for_each(Run, self.run_case)

    def test_the_screens_show_what_the_documents_quote(self):
        def check(quote, case):
            game = self.fresh_game(case)
            with ProgramSession(BIN, game, "X", "reports", rows=case.rows, as_user=case.as_user) as p:
                if case.steps:
                    case.steps(p)
                found = docs_text.pattern(quote)
                p.tmux.wait_until(lambda s: re.search(found, s.text()), WAIT, quote)
        self.for_each(OnScreen, check)

    def test_the_texts_no_run_provokes_are_in_the_programs(self):
        binaries = {p: read(os.path.join(BIN, p)) for p in PROGRAMS}

        def check(quote, case):
            for fragment in case.fragments or tuple(docs_text.fixed_parts(quote)):
                self.assertIn(fragment, quote)
                self.assertTrue(fragment.encode("utf-8") in binaries[case.program],
                                "%r is not in %s" % (fragment, case.program))
        self.for_each(InProgram, check)

    def test_a_changed_message_is_noticed(self):
        # A quote that says what the program no longer prints, and the one it prints.
        case = Run("vexreport", ("wrestlers", "-"), fixture=no_database)
        with self.assertRaises(AssertionError):
            self.run_case("data/vex.inf: no such file", case)
        self.run_case("vexreport: data/vex.inf: file not found", case)


# --- CONTRIBUTING's table of folders -------------------------------------------------------

def layout_rows():
    """[(folders of the row, the names in backquotes of its text)]"""
    with open(os.path.join(ROOT, "CONTRIBUTING.md"), encoding="utf-8") as f:
        source = f.read()
    rows = []
    for line in source.splitlines():
        cells = line.split(" | ")
        if len(cells) != 2 or not line.startswith("| `"):
            continue
        folders = re.findall(r"`([^`]+)`", cells[0])
        rows.append((folders, re.findall(r"`([^`]+)`", cells[1])))
    return rows


def units(folder):
    # A unit's bodies for each operating system (x_posix.cpp, x_windows.cpp) are part of unit x.
    return {re.sub(r"_(posix|windows)$", "", os.path.splitext(n)[0])
            for n in os.listdir(os.path.join(ROOT, folder)) if n.endswith((".h", ".cpp"))}


class ContributingLayout(unittest.TestCase):
    def test_every_name_in_the_table_is_in_the_tree(self):
        rows = layout_rows()
        self.assertTrue(rows)
        wrong = []
        for folders, names in rows:
            for name in names:
                if folders[0].startswith("src/"):
                    # Units by their name; a name in capitals is a function the text mentions.
                    if re.fullmatch(r"[a-z][a-z0-9_]*", name) and name not in units(folders[0]):
                        wrong.append("%s%s" % (folders[0], name))
                elif not any(os.path.exists(os.path.join(ROOT, base, name)) for base in folders + [""]):
                    wrong.append("%s %s" % (" ".join(folders), name))
        self.assertEqual(wrong, [], "named in CONTRIBUTING.md but not in the tree")

    def test_every_folder_and_unit_of_src_is_in_the_table(self):
        rows = layout_rows()
        listed = {f for folders, _ in rows for f in folders}
        folders = [n + "/" for n in os.listdir(ROOT)
                   if os.path.isdir(os.path.join(ROOT, n)) and not n.startswith(("build", ".git"))
                   and (not n.startswith(".") or n == ".ci")]
        folders += ["src/%s/" % n for n in os.listdir(os.path.join(ROOT, "src"))]
        self.assertEqual(sorted(f for f in folders if f not in listed and f != "src/"), [],
                         "folders not in CONTRIBUTING.md")
        for folder_names, names in rows:
            folder = folder_names[0]
            if folder.startswith("src/"):
                self.assertEqual(sorted(units(folder) - set(names)), [], "units of %s not named" % folder)


if __name__ == "__main__":
    BIN = bin_folder(*PROGRAMS)
    unittest.main(argv=sys.argv, verbosity=2)
