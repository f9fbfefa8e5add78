"""Which front-end a run gets and the terminals the terminal front-end cannot use: without an
option and without a graphical display the program runs in the terminal it was started in;
TERM unset, empty or dumb, or a terminal that tells no size, ends the run at once with one line
on standard error and exit status 1, nothing written to the terminal and its modes as they
were."""

import os
import subprocess
import termios

from harness.cases import check
from harness.pty import PtyRun
# No graphical display for the automatic choice: the window's probe looks at these.
NO_DISPLAY = {"DISPLAY": "", "WAYLAND_DISPLAY": "", "SDL_VIDEODRIVER": None}


def refused(binary, env, width=80, height=25):
    """The program started on a pty it cannot use: its stderr line, after the checks."""
    with PtyRun(binary, width, height, env=env) as p:
        code = p.wait(5)
        message = p.process.stderr.read().decode(errors="replace")
        check(code == 1, f"exit status {code}, expected 1 (stderr {message!r})")
        lines = message.splitlines()
        check(len(lines) == 1 and lines[0].startswith("telskar: "),
              f"expected one line from telskar on stderr: {message!r}")
        check(p.output == b"", f"written to a terminal it cannot use: {p.output[:200]!r}")
        check(termios.tcgetattr(p.slave) == p.modes_before, "the terminal's modes changed")
        return lines[0]


def case_term(binary, value):
    line = refused(binary, {"TERM": value})
    check("TERM" in line, f"the message does not name TERM: {line!r}")


def case_size_untold(binary):
    # A terminal that tells 0 x 0 cells tells no size: nothing can be placed in it.
    line = refused(binary, {}, width=0, height=0)
    check("size" in line, f"the message does not say the size is missing: {line!r}")


def case_auto_terminal(binary):
    # Without --terminal or --window and with no graphical display: the menu in this terminal.
    with PtyRun(binary, args=(), env=NO_DISPLAY) as p:
        p.expect(b"MONITOR TELSKAR PROGRAM")
        p.type(b"q")
        code = p.wait()
        check(code == 0, f"exit status {code}, expected 0")
        check(p.output.rfind(b"Thank you for trying TELSKAR") > p.output.rfind(b"MONITOR"),
              "no farewell after the menu")


def case_auto_not_a_terminal(binary):
    # No graphical display and no terminal: one line, exit status 1, nothing on stdout.
    env = {**os.environ, **NO_DISPLAY}
    env = {name: value for name, value in env.items() if value is not None}
    result = subprocess.run([binary], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            env=env, timeout=10)
    check(result.returncode == 1, f"exit status {result.returncode}, expected 1")
    check(len(result.stderr.splitlines()) == 1 and result.stderr.startswith("telskar: "),
          f"message: {result.stderr!r}")
    check(result.stdout == "", f"output: {result.stdout!r}")


CASES = {
    "term_unset": lambda b: case_term(b, None),
    "term_empty": lambda b: case_term(b, ""),
    "term_dumb": lambda b: case_term(b, "dumb"),
    "size_untold": case_size_untold,
    "auto_terminal": case_auto_terminal,
    "auto_not_a_terminal": case_auto_not_a_terminal,
}
NEEDS = {name: () for name in CASES}
