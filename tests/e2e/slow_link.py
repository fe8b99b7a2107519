#!/usr/bin/env python3
"""A slow link between a terminal and a command: runs the command on a
pseudo-terminal of its own and relays every byte both ways after a delay, so a
round trip takes twice the delay, as over a slow ssh connection.

    python3 slow_link.py DELAY_MS COMMAND [ARG...]

The inner terminal takes the outer one's size, again on every resize. The relay
ends when the command has ended and everything it wrote has been passed on; its
status is the command's.
"""

import collections
import fcntl
import os
import pty
import select
import signal
import sys
import termios
import time
import tty


def copy_size(outer, inner):
    try:
        size = fcntl.ioctl(outer, termios.TIOCGWINSZ, b"\0" * 8)
        fcntl.ioctl(inner, termios.TIOCSWINSZ, size)
    except OSError:
        pass


def main():
    delay = int(sys.argv[1]) / 1000.0
    command = sys.argv[2:]
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    outer_in, outer_out = sys.stdin.fileno(), sys.stdout.fileno()
    copy_size(outer_in, master)
    signal.signal(signal.SIGWINCH, lambda *_: copy_size(outer_in, master))
    saved = termios.tcgetattr(outer_in)
    tty.setraw(outer_in)
    # Bytes on their way: (time due, bytes), per direction.
    to_inner, to_outer = collections.deque(), collections.deque()
    inner_open = True
    try:
        while inner_open or to_outer:
            now = time.monotonic()
            for queue, fd in ((to_inner, master), (to_outer, outer_out)):
                while queue and queue[0][0] <= now:
                    data = queue.popleft()[1]
                    try:
                        os.write(fd, data)
                    except OSError:
                        pass
            due = [q[0][0] for q in (to_inner, to_outer) if q]
            timeout = max(0.0, min(due) - now) if due else None
            readers = [outer_in] + ([master] if inner_open else [])
            try:
                ready, _, _ = select.select(readers, [], [], timeout)
            except InterruptedError:
                continue
            now = time.monotonic()
            if outer_in in ready:
                data = os.read(outer_in, 4096)
                # Each byte on its own, so that a byte is never held back by the
                # bytes read with it.
                to_inner.extend((now + delay, data[i:i + 1]) for i in range(len(data)))
            if master in ready:
                try:
                    data = os.read(master, 4096)
                except OSError:
                    data = b""
                if data:
                    to_outer.extend((now + delay, data[i:i + 1]) for i in range(len(data)))
                else:
                    inner_open = False
    finally:
        termios.tcsetattr(outer_in, termios.TCSADRAIN, saved)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status) if hasattr(os, "waitstatus_to_exitcode") else status >> 8


if __name__ == "__main__":
    sys.exit(main())
