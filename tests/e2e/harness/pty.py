"""The program on a pty of the test's own, the test standing for the terminal (PtyRun), and
readers of the bytes the terminal was sent."""

import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import termios
import time

from .cases import check, fail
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


_KEEP = object()  # resize: the answers stay as they are


class Terminal:
    """telskar --terminal on a pty of the case's own that answers the start-up probe as a given
    terminal would: the n-th DA1 gets answers[min(n, len(answers)) - 1] (answers None: never
    answered), each cursor position query (CSI 6 n) the next of cursor_reports. The pty is no
    controlling terminal for telskar, so a resize reaches it only as the SIGWINCH the case sends
    (or not). A context manager that ends the program and closes the pty however the case ends.

    on_da1(terminal, n) is called as the n-th DA1 comes, before its answer; on_fence, a pair of
    bytes (before, after), is sent around the answer to the first DA1 after the kitty
    keyboard's pop, as keys typed then would be. With keep_slave the pty stays open on the
    program's side too and holds what it left unread for whatever runs after it. send() and
    deliver() are what a slower terminal changes."""

    def __init__(self, binary, answers, options=(), rows=26, columns=80, pixels=(0, 0),
                 typed_at_start=b"", term="xterm-256color", keep_slave=False,
                 cursor_reports=None, stderr=subprocess.DEVNULL, on_da1=None):
        self.master, slave = os.openpty()
        self.set_size(rows, columns, pixels)
        self.modes_before = termios.tcgetattr(slave)
        env = dict(os.environ, TERM=term, COLORTERM="truecolor")
        self.process = subprocess.Popen([binary, "--terminal", *options], stdin=slave,
                                        stdout=slave, stderr=stderr, env=env,
                                        start_new_session=True, close_fds=True)
        self.slave = slave if keep_slave else None
        if not keep_slave:
            os.close(slave)
        self.answers = answers
        self.cursor_reports = list(cursor_reports) if cursor_reports else None
        self.on_da1 = on_da1
        self.on_fence = None
        self.da1_seen = 0
        self.out = b""
        self.started = time.monotonic()
        if typed_at_start:
            os.write(self.master, typed_at_start)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.process.stderr is not None:
            self.process.stderr.close()
        for fd in (self.master, self.slave):
            if fd is not None:
                os.close(fd)
        self.master = self.slave = None

    def set_size(self, rows, columns, pixels=(0, 0)):
        fcntl.ioctl(self.master, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, columns, pixels[0], pixels[1]))

    def resize(self, rows, columns, answers=_KEEP, pixels=(0, 0), tell=True):
        """A new size, told with SIGWINCH where tell; answers given: from now on DA1 gets
        answers[1] (None: no answer at all)."""
        self.set_size(rows, columns, pixels)
        if answers is not _KEEP:
            self.answers = answers
        if tell:
            self.process.send_signal(signal.SIGWINCH)

    def send(self, data, answer=False):
        """What the terminal sends: a key typed, or (answer) its answer to a query."""
        del answer  # this terminal sends both at once
        os.write(self.master, data)

    def deliver(self):
        """Sends what is due of what was held back (a slow terminal's)."""

    def type(self, keys):
        self.send(keys)

    def pump(self, seconds, until=None):
        """Reads (and answers) for up to seconds, or until until(out) holds; whether it
        does."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.deliver()
            if until is not None and until(self.out):
                return True
            ready, _, _ = select.select([self.master], [], [], 0.01)
            if not ready:
                continue
            try:
                chunk = os.read(self.master, 1 << 20)
            except OSError:
                break
            if not chunk:
                break
            self.out += chunk
            for _ in range(chunk.count(b"\x1b[6n") if self.cursor_reports else 0):
                self.send(self.cursor_reports.pop(0) if self.cursor_reports else b"", answer=True)
            for _ in range(chunk.count(b"\x1b[c")):
                self.da1_seen += 1
                if self.on_da1 is not None:
                    self.on_da1(self, self.da1_seen)
                if self.answers is None:
                    continue
                answer = self.answers[min(self.da1_seen, len(self.answers)) - 1]
                before, after = b"", b""
                if self.on_fence is not None and b"\x1b[<u" in self.out:
                    before, after = self.on_fence
                    self.on_fence = None
                self.send(before)
                self.send(answer, answer=True)
                self.send(after)
        return until is not None and until(self.out)

    def wait_end(self, seconds):
        """The exit status once it ended within seconds, else None."""
        self.pump(seconds, lambda out: self.process.poll() is not None)
        try:
            code = self.process.wait(timeout=0.1)
        except subprocess.TimeoutExpired:
            return None
        self.pump(0.2)
        return code

    def end(self):
        """Quits at the menu; the exit code."""
        self.type(b"q")
        code = self.wait_end(5)
        if code is None:
            self.process.kill()
            fail("telskar did not end after q")
        return code

    def left_unread(self):
        """What is still in the pty's input queue for the shell (keep_slave only)."""
        attributes = termios.tcgetattr(self.slave)
        attributes[3] &= ~termios.ICANON
        attributes[6][termios.VMIN] = 0
        attributes[6][termios.VTIME] = 0
        termios.tcsetattr(self.slave, termios.TCSANOW, attributes)
        left = b""
        while True:
            chunk = os.read(self.slave, 4096)
            if not chunk:
                return left
            left += chunk

    def peak_kb(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def error_output(self):
        """What telskar wrote to stderr (stderr=subprocess.PIPE only)."""
        return self.process.stderr.read().decode(errors="replace")
