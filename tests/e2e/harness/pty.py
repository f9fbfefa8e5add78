"""The program on a pty of the test's own, the test standing for the terminal (PtyRun), and
readers of the bytes the terminal was sent."""

import fcntl
import os
import re
import select
import struct
import subprocess
import termios
import time

from .cases import check
from .tmux import COLUMNS, ROWS


class PtyRun:
    """The program on a pty of the test's own, the test standing for the terminal: it sees every
    byte the program writes, and can stop the output, resize, and type. A context manager that
    kills the program however the case ends."""

    def __init__(self, binary, width=COLUMNS, height=ROWS, args=("--terminal",), env=None):
        self.output = b""
        self.status = None
        # A value of None leaves the variable out.
        env = {**os.environ, "TERM": "xterm-256color", "COLORTERM": "", **(env or {})}
        env = {name: value for name, value in env.items() if value is not None}
        self.fd, self.slave = os.openpty()
        set_winsize(self.fd, width, height)
        self.modes_before = termios.tcgetattr(self.slave)
        self.process = subprocess.Popen(
            [binary, *args], stdin=self.slave, stdout=self.slave, stderr=subprocess.PIPE,
            env=env, start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        self.pid = self.process.pid

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self.status is None:
            self.process.kill()
            self.process.wait()
        self.process.stderr.close()
        os.close(self.fd)
        os.close(self.slave)

    def pump(self, seconds):
        """Takes what the program wrote within seconds."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                return
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                return
            if not chunk:
                return
            self.output += chunk

    def expect(self, data, seconds=5, start=0):
        """Reads until data appears in the output after start; its position."""
        deadline = time.monotonic() + seconds
        while data not in self.output[start:]:
            check(time.monotonic() < deadline,
                  f"timed out waiting for {data!r}; the program wrote {self.output[-400:]!r}")
            self.pump(0.05)
        return self.output.index(data, start)

    def resize(self, width, height):
        set_winsize(self.fd, width, height)

    def type(self, data):
        os.write(self.fd, data)

    def stop_output(self):
        """The terminal takes no more output, as a frozen emulator or a stalled link."""
        termios.tcflow(self.slave, termios.TCOOFF)

    def wait(self, seconds=5):
        """The exit status (128 + n when a signal ended it), reading all the while."""
        deadline = time.monotonic() + seconds
        while self.status is None:
            code = self.process.poll()
            if code is not None:
                self.status = 128 - code if code < 0 else code
                self.ended_at = time.monotonic()
                break
            check(time.monotonic() < deadline, f"the program still runs after {seconds} s")
            self.pump(0.01)
        self.pump(0.1)
        return self.status


def set_winsize(fd, width, height):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", height, width, 0, 0))


def modes_of(tty):
    return subprocess.run(["stty", "-g", "-F", tty], capture_output=True, text=True,
                          timeout=5).stdout.strip()


# The number of the write system call, by machine.


def unread(fd):
    """Bytes waiting in a terminal's input queue."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


def control_sequences(data):
    """The CSI sequences in data as (parameters, intermediates, final) strings."""
    return [(m.group(1).decode(), m.group(2).decode(), m.group(3).decode())
            for m in re.finditer(rb"\x1b\[([0-9;:?<=>]*)([ -/]*)([@-~])", data)]


def sgr_numbers(sequences):
    numbers = []
    for parameters, intermediates, final in sequences:
        if final == "m" and not intermediates:
            numbers += [int(n) if n else 0 for n in re.split("[;:]", parameters)]
    return numbers
