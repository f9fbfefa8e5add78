"""A private tmux server running the program in its only pane (Session), with pane_shell.py
standing for the user's shell, and readers of the colours capture-pane shows."""

import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile

from .cases import Failure, wait_for
from .processes import alive

COLUMNS, ROWS = 80, 25

PANE_SHELL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pane_shell.py")


def coloured_cells(lines):
    """capture-pane -e output as rows of (character, SGR state); tmux carries the state from
    one line to the next."""
    state = {}
    rows = []
    for line in lines:
        row = []
        for piece in re.split(r"(\x1b\[[0-9;:]*m)", line):
            if piece.startswith("\x1b["):
                state = sgr_state(piece, state)
            else:
                row += [(ch, dict(state)) for ch in piece]
        rows.append(row)
    return rows


class Session:
    """One private tmux server running the program in its only pane; a context manager that
    kills the server, the program and its files however the case ends."""

    def __init__(self, binary, width=COLUMNS, height=ROWS, env=None, ignore_hup=False,
                 args=("--terminal",), drain=False, shell=False, preface=None, record=False):
        """With shell, the pane runs an interactive bash with job control (prompt "PROMPT>")
        and the case types the commands; else the program runs under pane_shell.py, which with
        preface writes those bytes first and starts the program once the case calls go(). With
        record, every byte the program writes is kept (output_bytes)."""
        self.dir = tempfile.mkdtemp(prefix="telskar-e2e-")
        self.socket = f"telskar-e2e-{os.getpid()}"
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g escape-time 0\nset -g status off\nset -g history-limit 0\n")
        # The screens are checked as UTF-8 text: the program writes UTF-8 only in a UTF-8 locale.
        env = dict({"TERM": "tmux-256color", "COLORTERM": "", "LC_ALL": "C.UTF-8"}, **(env or {}))
        if ignore_hup:
            # A sanitized build checks for leaks as it exits; with the terminal hung up under it
            # that check now and then spins for good (the program's own end is long done). Every
            # other case keeps the check, and so the sanitized program's whole run is checked.
            env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        if shell:
            env.update({"PS1": "PROMPT>", "PATH": os.environ.get("PATH", "/usr/bin:/bin")})
            command = ["env", "-i"] + [f"{k}={v}" for k, v in env.items()] + [
                "bash", "--norc", "--noprofile", "-i"]
        else:
            program = [binary, *args]
            if record:
                # The program starts only once tmux records the pane's output.
                open(self.file("hold"), "w").close()
                program = ["/bin/sh", "-c", 'while [ -e "$0" ]; do sleep 0.01; done; exec "$@"',
                           self.file("hold")] + program
            command = ["env"] + [f"{k}={v}" for k, v in env.items()] + [
                sys.executable, PANE_SHELL, self.dir] + (
                ["--ignore-hup"] if ignore_hup else []) + (["--flood"] if drain else []) + (
                ["--preface", preface.hex()] if preface else []) + program
        self.pid = None
        self.socket_path = None
        try:
            self.tmux("-f", conf, "new-session", "-d", "-x", str(width), "-y", str(height),
                      "-s", "e2e", " ".join(shlex.quote(c) for c in command))
            self.socket_path = self.tmux("display", "-p", "#{socket_path}").strip()
            if record:
                self.tmux("pipe-pane", "-O", "-t", "e2e",
                          "cat >> " + shlex.quote(self.file("output")))
                os.unlink(self.file("hold"))
            if shell:
                wait_for(lambda: "PROMPT>" in "".join(self.screen()), 5, "the shell's prompt")
            elif preface:
                self.preface = preface
            else:
                self.go()
        except BaseException:
            self.close()
            raise

    def go(self):
        """Lets the program start (after a preface) and waits until it has."""
        open(self.file("go"), "w").close()
        wait_for(lambda: self.read("pid"), 5, "the program to start")
        self.pid = int(self.read("pid"))

    def tmux(self, *args, check_rc=True):
        result = subprocess.run(["tmux", "-L", self.socket, *args], capture_output=True,
                                text=True, timeout=10, stdin=subprocess.DEVNULL)
        if check_rc and result.returncode != 0:
            raise Failure(f"tmux {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout

    def file(self, name):
        return os.path.join(self.dir, name)

    def read(self, name):
        try:
            with open(self.file(name)) as f:
                return f.read().strip()
        except FileNotFoundError:
            return None

    def output_bytes(self):
        try:
            with open(self.file("output"), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "e2e", *keys)

    def screen(self, colors=False):
        args = ["capture-pane", "-p", "-N", "-t", "e2e"] + (["-e"] if colors else [])
        lines = self.tmux(*args).split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        return lines

    def rows(self, width=COLUMNS, height=ROWS):
        lines = self.screen()
        lines += [""] * (height - len(lines))
        return [line.ljust(width) for line in lines[:height]]

    def cursor(self):
        x, y, flag = self.tmux("display", "-p", "-t", "e2e",
                               "#{cursor_x} #{cursor_y} #{cursor_flag}").split()
        return int(y) + 1, int(x) + 1, flag == "1"

    def pane_tty(self):
        return self.tmux("display", "-p", "-t", "e2e", "#{pane_tty}").strip()

    def status(self):
        return self.read("status")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def close(self):
        self.tmux("kill-server", check_rc=False)
        # The server leaves its socket file behind.
        if self.socket_path and os.path.basename(self.socket_path) == self.socket:
            try:
                os.unlink(self.socket_path)
            except FileNotFoundError:
                pass
        if self.pid and alive(self.pid):
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass  # it ended between the look and the kill
        subprocess.run(["rm", "-rf", self.dir], check=False)


def sgr_state(text, state=None):
    """The colours and attributes in force at the end of text, as capture-pane -e writes them:
    {} when everything is the terminal's own."""
    state = dict(state or {})
    for sequence in re.findall(r"\x1b\[([0-9;:]*)m", text):
        numbers = [int(n) if n else 0 for n in re.split("[;:]", sequence)]
        i = 0
        while i < len(numbers):
            n = numbers[i]
            if n == 0:
                state = {}
            elif n in (38, 48) and i + 1 < len(numbers):
                key = "fg" if n == 38 else "bg"
                if numbers[i + 1] == 2:
                    state[key] = "#%02X%02X%02X" % tuple(numbers[i + 2:i + 5])
                    i += 4
                else:
                    state[key] = f"colour {numbers[i + 2]}"
                    i += 2
            elif n == 39:
                state.pop("fg", None)
            elif n == 49:
                state.pop("bg", None)
            elif 30 <= n <= 37 or 90 <= n <= 97:
                state["fg"] = n
            elif 40 <= n <= 47 or 100 <= n <= 107:
                state["bg"] = n
            elif n in (22, 24, 25, 27):
                state.pop({22: 1, 24: 4, 25: 5, 27: 7}[n], None)
            else:
                state[n] = True
            i += 1
    return state
