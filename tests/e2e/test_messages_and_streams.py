#!/usr/bin/env python3
"""End-to-end test of what the programs say and where: control bytes from data and
file names escaped in every message, standard descriptors closed at start-up, the
end of a reader (SIGPIPE), and memory running out.

Run as: python3 test_messages_and_streams.py --bin BUILD/bin
"""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_session import ProgramSession, SampleGameCase, read, sanitized  # noqa: E402
from suite_main import bin_folder  # noqa: E402

BIN = None
SEPARATORS = b" \t,\r\n\x1a"  # end a count of data/vex.inf


def shown(data):
    """A message's bytes as a terminal should get them: controls (C0, DEL, and bytes
    80h-9Fh, none of which is part of a UTF-8 character here) as \\xHH."""
    return b"".join(b"\\x%02x" % b if b < 0x20 or b == 0x7F or 0x80 <= b <= 0x9F else bytes([b]) for b in data)


class MessagesAndStreams(SampleGameCase):
    tmp_prefix = "vex-streams."

    def run_program(self, program, *args, **kw):
        kw.setdefault("stdout", subprocess.PIPE)
        return subprocess.run([os.path.join(BIN, program), *args], cwd=self.game, stderr=subprocess.PIPE,
                              timeout=120, **kw)

    # --- control bytes -------------------------------------------------------------
    def test_every_byte_of_a_count_reaches_standard_error_escaped(self):
        inf = os.path.join(self.game, "data", "vex.inf")
        for b in range(256):
            item = b"x" if b in SEPARATORS else b"x" + bytes([b]) + b"y"
            with open(inf, "wb") as f:
                f.write(b"x" + bytes([b]) + b"y,80,12\r\n")
            result = self.run_program("vexreport", "wrestlers", "out.txt")
            self.assertEqual(result.returncode, 1, b)
            self.assertEqual(result.stderr, b'vexreport: data/vex.inf: the wrestler count is not a number ("' +
                             shown(item) + b'")\n', b)
            self.assertEqual(result.stdout, b"")

    def test_every_byte_of_an_argument_or_a_folder_name_reaches_standard_error_escaped(self):
        every = bytes(range(1, 256))
        result = self.run_program("vexreport", every, "out.txt")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr.splitlines()[0], b'vexreport: unknown category "' + shown(every) + b'"')
        # A folder name holds every byte but "/".
        name = every.replace(b"/", b"")
        missing = os.path.join(self.tmp.encode(), b"missing", name)
        result = self.run_program("vexsample", missing)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"vexsample: " + shown(missing) + b": No such file or directory\n")
        result = self.run_program("vexreport", "-C", missing, "wrestlers", "-")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"vexreport: " + shown(missing) + b": No such file or directory\n")

    def test_the_interactive_program_escapes_its_message_too(self):
        with open(os.path.join(self.game, "data", "vex.inf"), "wb") as f:
            f.write(b"\x1b]0;PWNED\x07,80,12\r\n")
        with ProgramSession(BIN, self.game, "X", "reports") as p:
            err = p.finish(self, 1)
        self.assertIn('data/vex.inf: the wrestler count is not a number ("\\x1b]0;PWNED\\x07")', err)

    # --- standard descriptors ---------------------------------------------------------
    def test_a_report_to_a_closed_standard_output_is_an_error(self):
        data = os.path.join(self.game, "data")
        runs = [("vexreport", ["wrestlers", "-"])]
        runs += [(program, [option]) for program in ("vexreport", "vexsample", "vexref") for option in ("--help", "--version")]
        for program, args in runs:
            result = self.run_program(program, *args, stdout=None, preexec_fn=lambda: os.close(1))
            self.assertEqual(result.returncode, 1, (program, args))
            self.assertEqual(result.stderr, program.encode() + b": standard output: Bad file descriptor\n", args)
        # The report went nowhere else: the index files the run wrote are index files.
        normal = tempfile.mkdtemp(prefix="vex-streams-normal.", dir=self.tmp)
        shutil.copytree(self.sample, os.path.join(normal, "game"))
        subprocess.run([os.path.join(BIN, "vexreport"), "wrestlers", "report.txt"], cwd=os.path.join(normal, "game"),
                       check=True, timeout=120)
        for name in os.listdir(data):
            self.assertEqual(read(os.path.join(data, name)), read(os.path.join(normal, "game", "data", name)), name)

    def test_closed_input_and_error_streams_change_nothing(self):
        expected = self.run_program("vexreport", "wrestlers", "-").stdout
        for closed in ((0,), (2,), (0, 2)):
            out = os.path.join(self.game, "out.txt")
            result = subprocess.run([os.path.join(BIN, "vexreport"), "wrestlers", "out.txt"], cwd=self.game,
                                    preexec_fn=lambda: [os.close(fd) for fd in closed], timeout=120)
            self.assertEqual(result.returncode, 0, closed)
            self.assertEqual(read(out), expected, closed)
            os.unlink(out)
        # An error with standard error closed: the status still tells.
        result = subprocess.run([os.path.join(BIN, "vexreport"), "nothing", "out.txt"], cwd=self.game,
                                preexec_fn=lambda: os.close(2), timeout=120)
        self.assertEqual(result.returncode, 2)
        result = subprocess.run([os.path.join(BIN, "vexsample"), os.path.join(self.tmp, "fresh")],
                                preexec_fn=lambda: os.close(1), timeout=120)
        self.assertEqual(result.returncode, 0)
        self.assertTrue(os.path.exists(os.path.join(self.tmp, "fresh", "data", "vex.inf")))

    # --- the reader going away --------------------------------------------------------
    def test_a_reader_that_stops_early_ends_the_report_by_sigpipe(self):
        script = '"$0" wrestlers - | head -c 10 > /dev/null; echo "${PIPESTATUS[0]}"'
        result = subprocess.run(["bash", "-c", script, os.path.join(BIN, "vexreport")], cwd=self.game,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(result.stdout.strip(), str(128 + signal.SIGPIPE).encode())
        self.assertEqual(result.stderr, b"")

    # --- memory -----------------------------------------------------------------------
    def test_a_line_too_long_for_memory_names_the_file(self):
        program = os.path.join(BIN, "vexreport")
        if sanitized(program):
            self.skipTest("built with AddressSanitizer: no memory limit leaves it room")
        # A record file of 256 MB whose first name never ends (a sparse file: no disk
        # space), read under a limit of 128 MB of address space.
        wrestlers = os.path.join(self.game, "data", "wrestlrs.dat")
        with open(wrestlers, "wb") as f:
            f.write(b"1\r\n")
            f.truncate(256 << 20)
        for name in os.listdir(os.path.join(self.game, "data")):
            if name.endswith(".idx"):
                os.unlink(os.path.join(self.game, "data", name))

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (128 << 20, 128 << 20))
        # For check it is no problem of the database but a check not made (status 2).
        for args, status in [(["wrestlers", "out.txt"], 1), (["--format", "html", "all", "out.txt"], 1),
                             (["check", "out.txt"], 2)]:
            result = self.run_program("vexreport", *args, preexec_fn=limit)
            self.assertEqual(result.returncode, status, (args, result.stderr))
            self.assertEqual(result.stderr, b"vexreport: data/wrestlrs.dat: not enough memory\n")
            self.assertFalse(os.path.exists(os.path.join(self.game, "out.txt")))

    def test_memory_running_out_in_vexsample_names_the_file(self):
        if sanitized(os.path.join(BIN, "vexsample")):
            self.skipTest("built with AddressSanitizer: no memory limit leaves it room")

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (64 << 20, 64 << 20))
        result = self.run_program("vexsample", "--wrestlers", "10000000", "big", preexec_fn=limit)
        self.assertEqual((result.returncode, result.stderr),
                         (1, b"vexsample: big/data/wrestlrs.dat: not enough memory to write it\n"))
        self.assertFalse(os.path.exists(os.path.join(self.game, "big", "data", "vex.inf")))

    def test_memory_running_out_while_the_site_is_made_names_the_site(self):
        if sanitized(os.path.join(BIN, "vexreport")):
            self.skipTest("built with AddressSanitizer: no memory limit leaves it room")

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (24 << 20, 24 << 20))
        # The small database loads in that much; the site's pages do not fit.
        result = self.run_program("vexreport", "--format", "html", "all", "site", preexec_fn=limit)
        self.assertEqual((result.returncode, result.stderr),
                         (1, b"vexreport: site: not enough memory to make the HTML site\n"))


if __name__ == "__main__":
    BIN = SampleGameCase.BIN = bin_folder("vexref", "vexreport", "vexsample")
    unittest.main(argv=sys.argv, verbosity=2)
