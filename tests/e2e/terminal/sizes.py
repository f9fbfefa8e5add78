"""A terminal too small for the screen, at start or by a resize, and one that grows on request."""

import re
import time

from harness.cases import check, Failure, wait_for
from harness.pty import PtyRun
from harness.tmux import COLUMNS, ROWS, Session
from .screens import check_menu, check_restored, farewell, wait_end, wait_for_menu


def small_notice(width, height, at_start):
    """The notice a terminal too small for the screen shows, as one line of words: the same at
    start and later, since Q leaves at either."""
    return (f"TELSKAR needs 80 \u00d7 25 cells; this terminal has {width} \u00d7 {height}. "
            "Make it larger, or press Q to leave.")


def check_small_notice(s, width, height, at_start):
    """Waits for the notice in the middle of the pane: its words in lines that fit, centred."""
    expected = small_notice(width, height, at_start)

    def shown():
        return " ".join(r.strip() for r in s.rows(width, height) if r.strip())
    try:
        wait_for(lambda: shown() == expected, 5, "the notice that the terminal is too small")
    except Failure:
        raise Failure(f"expected the notice {expected!r}\n" + "\n".join(s.rows(width, height)))
    rows = s.rows(width, height)
    used = [i for i, r in enumerate(rows) if r.strip()]
    for i in used:
        text = rows[i].strip()
        left = len(rows[i]) - len(rows[i].lstrip())
        check(abs(left - (width - len(text)) // 2) <= 1, f"notice row {i + 1} not centred: "
              f"{rows[i]!r}")
    middle = (used[0] + used[-1]) / 2
    check(abs(middle - (height - 1) / 2) <= 1, f"the notice is not in the middle: rows {used}")
    check(not s.cursor()[2], "the cursor is visible at the notice")


def case_small_at_start(binary, width, height, leave):
    # A terminal too small at start: the notice (tmux does not grow on request), then either a
    # key that leaves, or room made, the menu and a normal end.
    with Session(binary, width=width, height=height) as s:
        check_small_notice(s, width, height, at_start=True)
        time.sleep(0.2)
        check(s.status() is None, f"the program ended at the notice: {s.read('stderr')!r}")
        if leave:
            s.keys(leave)
            code = wait_end(s)
            check(code == 0, f"exit status {code} after {leave} at the notice, expected 0")
            check(s.read("stderr") == "", f"stderr: {s.read('stderr')!r}")
            check_restored(s)
        else:
            # Keys at the notice are its own: one the menu would take (C) chooses nothing.
            s.keys("c")
            time.sleep(0.2)
            s.tmux("resize-window", "-t", "e2e", "-x", str(COLUMNS), "-y", str(ROWS))
            check_menu(s)
            farewell(s, ["q"])


def case_resize(binary):
    with Session(binary) as s:
        wait_for_menu(s)
        s.tmux("resize-window", "-t", "e2e", "-x", "60", "-y", "20")
        check_small_notice(s, 60, 20, at_start=False)
        s.tmux("resize-window", "-t", "e2e", "-x", "90", "-y", "30")
        wait_for_menu(s, 90, 30)
        rows = s.rows(90, 30)
        check(all(r[78:].strip() == "" for r in rows), "leftovers beside the screen after resize")
        s.keys("q")
        check(wait_end(s) == 0, "no clean end after a resize")
        check_restored(s)


def case_grow_request(binary, width, height):
    # The terminal is asked for room only where it lacks it, never made smaller; one that
    # grows on request (the test does as such a terminal would) shows the menu at once, and is
    # asked back to its old size at the end, after the farewell.
    with PtyRun(binary, width, height) as p:
        request = f"\x1b[8;{max(height, ROWS)};{max(width, COLUMNS)}t".encode()
        grows = width < COLUMNS or height < ROWS
        if grows:
            at = p.expect(request)
            p.resize(max(width, COLUMNS), max(height, ROWS))
        p.expect(b"MONITOR TELSKAR PROGRAM")
        check(b"needs 80" not in p.output, f"a notice though the terminal grew: {p.output!r}")
        p.type(b"q")
        check(p.wait() == 0, f"exit status {p.status}, expected 0")
        farewell = p.output.rindex(b"Thank you for trying TELSKAR")
        asked = [m.start() for m in re.finditer(rb"\x1b\[8;", p.output)]
        if grows:
            back = f"\x1b[8;{height};{width}t".encode()
            check(asked == [at, p.output.rindex(back)] and asked[1] > farewell,
                  f"expected the request, then after the farewell {back!r}: {p.output!r}")
        else:
            check(asked == [], f"a terminal large enough was asked to change: {p.output!r}")


CASES = {
    "small_at_start_then_room": lambda b: case_small_at_start(b, 80, 24, None),
    "small_at_start_q": lambda b: case_small_at_start(b, 70, 20, "q"),
    "small_at_start_shift_q": lambda b: case_small_at_start(b, 79, 30, "Q"),
    "small_at_start_escape": lambda b: case_small_at_start(b, 80, 24, "Escape"),
    "resize": case_resize,
}
NEEDS = {}
for width, height in ((80, 24), (100, 20), (60, 30), (80, 25)):
    CASES[f"grow_request_{width}x{height}"] = (
        lambda w, h: lambda b: case_grow_request(b, w, h))(width, height)
    NEEDS[f"grow_request_{width}x{height}"] = ()
