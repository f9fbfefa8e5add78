#!/usr/bin/env python3
"""The built telskar in a real terminal: each case starts a private tmux server, runs the program
in a pane through a small shell wrapper that records `stty -g` before and after and the exit
status, types keys with send-keys and reads the screen back with capture-pane; or runs it on a
pty of the test's own that sees every byte. Every wait is bounded; the server is always killed
at the end.

The cases live by subject in terminal/ (each module's CASES, and in NEEDS the tools a case needs
beyond Python, tmux where it names none); what they share is the harness (harness/tmux.py,
harness/pty.py) and terminal/screens.py. A case added to a module's CASES is registered with
ctest at the next configure.

Usage: terminal_e2e.py CASE BINARY, or terminal_e2e.py list (the cases, one a line; CMake
makes a test of each). A case whose tool is missing exits 77, skipped, with its reason.
"""

import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree

from harness.cases import run  # noqa: E402
from terminal import (  # noqa: E402
    bytes_sent, choice, endings, hostile_input, job_control, menu_and_chart, sizes)

SUBJECTS = (menu_and_chart, endings, job_control, hostile_input, sizes, bytes_sent, choice)

CASES, NEEDS = {}, {}
for subject in SUBJECTS:
    twice = CASES.keys() & subject.CASES.keys()
    assert not twice, f"{subject.__name__} names cases another subject has: {sorted(twice)}"
    for name, case in subject.CASES.items():
        CASES[name] = lambda binary, case=case: case(os.path.abspath(binary))
        NEEDS[name] = subject.NEEDS.get(name, ("tmux",))


if __name__ == "__main__":
    sys.exit(run(CASES, NEEDS, __doc__))
