#!/usr/bin/env python3
"""The window front-end end to end, as a user meets it: the built telskar in a window on a
private Xvfb, with a window manager where a case names one, driven by X clients. Every wait is
bounded.

    window_e2e.py list
    window_e2e.py CASE TELSKAR WINDOW_TOOL WINDOW_CLOSE
"""

import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree

from harness.cases import WorkDir, check, run  # noqa: E402
from harness.processes import wait_exit  # noqa: E402
from harness.xvfb import Xvfb  # noqa: E402


def case_destroyed(telskar, window_manager):
    """Another client destroys the window (xdotool windowclose, an XDestroyWindow): the run ends
    as on the window manager's close, exit 0 within 2 s, and no word of Xlib's."""
    with WorkDir("window") as work, Xvfb(work) as x:
        if window_manager:
            x.window_manager()
        app = x.start([telskar, "--window"], "telskar")
        window = x.find_window("^TELSKAR", app)
        time.sleep(0.5)  # the menu shown and the program waiting for a key
        x.run(["xdotool", "windowclose", window])
        destroyed_at = time.monotonic()
        status = wait_exit(app, 2)
        took = time.monotonic() - destroyed_at
        check(status is not None, "telskar still runs 2 s after its window was destroyed")
        stderr, stdout = work.read("telskar.stderr"), work.read("telskar.stdout")
        check(status == 0, f"exit {status} (expected 0); its stderr: {stderr!r}")
        check(stderr == "", f"telskar wrote to stderr: {stderr!r}")
        check(stdout == "", f"telskar wrote to stdout: {stdout!r}")
        print(f"ok: exit 0 {took:.2f} s after the window was destroyed, nothing written")


CASES = {
    "destroyed": lambda telskar, tool, closer: case_destroyed(telskar, False),
    "destroyed_wm": lambda telskar, tool, closer: case_destroyed(telskar, True),
}
NEEDS = {name: ("Xvfb", "xdotool", "xwininfo") for name in CASES}

if __name__ == "__main__":
    sys.exit(run(CASES, NEEDS, __doc__))
