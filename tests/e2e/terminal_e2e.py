#!/usr/bin/env python3
"""The built telskar in a real terminal: each case starts a private tmux server, runs the program
in a pane through a small shell wrapper that records `stty -g` before and after and the exit
status, types keys with send-keys and reads the screen back with capture-pane; or runs it on a
pty of the test's own that sees every byte. Every wait is bounded; the server is always killed
at the end.

The cases live by subject in terminal/ (each module's CASES, and in NEEDS the tools a case needs
beyond Python, tmux where it names none); what they share is terminal/common.py and
terminal/screens.py. A case added to a module's CASES is registered with ctest at the next
configure.

Usage: terminal_e2e.py BINARY CASE, or terminal_e2e.py list (the cases, one a line; CMake
makes a test of each). A case whose tool is missing exits 77, skipped, with its reason.
"""

import os
import shutil
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree

from terminal import (  # noqa: E402
    bytes_sent, choice, endings, hostile_input, job_control, menu_and_chart, sizes)
from terminal.common import SKIP, Failure, Skipped  # noqa: E402

SUBJECTS = (menu_and_chart, endings, job_control, hostile_input, sizes, bytes_sent, choice)

CASES, NEEDS = {}, {}
for subject in SUBJECTS:
    twice = CASES.keys() & subject.CASES.keys()
    assert not twice, f"{subject.__name__} names cases another subject has: {sorted(twice)}"
    CASES.update(subject.CASES)
    NEEDS.update(subject.NEEDS)


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "list":
        print("\n".join(CASES))
        return 0
    if len(sys.argv) != 3 or sys.argv[2] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    binary, case = os.path.abspath(sys.argv[1]), sys.argv[2]
    missing = [tool for tool in NEEDS.get(case, ("tmux",)) if shutil.which(tool) is None]
    if missing:
        print(f"SKIPPED {case}: {', '.join(missing)} not installed", file=sys.stderr)
        return SKIP
    try:
        CASES[case](binary)
    except Skipped as reason:
        print(f"SKIPPED {case}: {reason}", file=sys.stderr)
        return SKIP
    except Failure as failure:
        print(f"FAILED {case}: {failure}", file=sys.stderr)
        return 1
    print(f"passed {case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
