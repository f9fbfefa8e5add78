"""Stopped, continued and run in the background as a shell's job, and a terminal that stops
taking output: the modes given back, the screen drawn again."""

import os
import shlex
import signal
import subprocess
import termios
import time

from harness.cases import check, Failure, wait_for
from harness.processes import alive, blocked_writing, process_state
from harness.pty import modes_of, PtyRun, unread
from harness.tmux import Session, sgr_state
from .screens import (
    chart_differences, check_restored, FAREWELL_ROWS, go_to, notice_rows, place_args, PLACES,
    wait_end, wait_for_menu)
from .endings import ENDING_SIGNALS


def case_stop_continue(binary, where="menu"):
    with Session(binary, args=place_args(where)) as s:
        go_to(s, where)
        tty = s.pane_tty()
        before = s.read("before")

        def modes():
            return subprocess.run(["stty", "-g", "-F", tty], capture_output=True, text=True,
                                  timeout=5).stdout.strip()
        raw = modes()
        check(raw != before, "raw mode is not set while the menu runs")
        os.kill(s.pid, signal.SIGTSTP)
        wait_for(lambda: process_state(s.pid) == "T", 5, "the program to stop")
        check(modes() == before, f"modes while stopped:\n {modes()}\n expected\n {before}")
        _, _, visible = s.cursor()
        check(visible, "the cursor is hidden while the program is stopped")
        # Spoil the screen behind the program's back, as the shell would while it is stopped:
        # what is written now shows in the terminal's own colours. Continuing must draw the
        # whole screen again.
        with open(tty, "w") as t:
            t.write("\x1b[H\x1b[2Jspoilt")
        wait_for(lambda: "spoilt" in "".join(s.screen()), 5, "the text written while stopped")
        coloured = [line for line in s.screen(colors=True) if "spoilt" in line][0]
        state = sgr_state(coloured[:coloured.index("spoilt")])
        check(state == {}, f"while stopped, text is written with {state} still set")
        os.kill(s.pid, signal.SIGCONT)
        wait_for(lambda: modes() == raw, 5, "raw mode back after SIGCONT")
        if where == "chart":
            try:
                wait_for(lambda: not chart_differences(s, "16"), 5, "the chart drawn again")
            except Failure:
                wrong = chart_differences(s, "16")
                raise Failure(f"after SIGCONT {len(wrong)} cells of the chart differ, the first:\n"
                              + "\n".join(wrong[:12]))
        elif where == "notice":
            wait_for(lambda: s.rows() == notice_rows(), 5, "the notice drawn again")
        elif where == "panel":
            wait_for(lambda: "MONITOR COLOR ADJUSTMENT" in s.rows()[3] and
                     "spoilt" not in "".join(s.screen()), 5, "the panel drawn again")
        else:
            wait_for_menu(s)
        check("spoilt" not in "".join(s.screen()), "the screen was not drawn again")
        check(not s.cursor()[2], "the cursor is visible after SIGCONT")
        # The program goes on where it stood: a key ends the wait it is in.
        if where == "panel":
            s.keys("x")
            wait_for(lambda: "All 128 Pairs" in s.rows()[2], 5, "the colour chart")
        if where != "menu":
            s.keys("x")
            wait_for_menu(s)
        s.keys("q")
        check(wait_end(s) == 0, "no clean end after a stop and a continue")
        check_restored(s)


def case_background(binary, stop_first):
    # Started as a background job, the program waits, stopped as the shell's other jobs do when
    # they need the terminal, until `fg`; then it runs as ever. With stop_first, a stop at the
    # menu, `bg` (stopped again: it needs the terminal), then `fg`.
    with Session(binary, shell=True) as s:
        # The shell's line editor sets modes of its own while at its prompt.
        at_prompt = modes_of(s.pane_tty())
        quoted = shlex.quote(binary)
        s.keys("-l", f"stty -g > {s.file('before')}; {quoted} --terminal & echo $! > "
               f"{s.file('pid')}")
        s.keys("Enter")
        wait_for(lambda: s.read("pid"), 5, "the background job's pid")
        s.pid = int(s.read("pid"))
        wait_for(lambda: process_state(s.pid) == "T", 5, "the background job to stop")
        check(modes_of(s.pane_tty()) == at_prompt, "the modes changed by a background job")
        if stop_first:
            s.keys("-l", "fg")
            s.keys("Enter")
            wait_for_menu(s)
            os.kill(s.pid, signal.SIGTSTP)
            wait_for(lambda: process_state(s.pid) == "T", 5, "the program to stop")
            wait_for(lambda: "Stopped" in "".join(s.screen()), 5, "the shell to see the stop")
            s.keys("-l", "bg")
            s.keys("Enter")
            time.sleep(0.5)
            check(process_state(s.pid) == "T", "after bg the program runs in the background "
                  f"(state {process_state(s.pid)})")
            check(modes_of(s.pane_tty()) == at_prompt, "raw mode set from the background")
        s.keys("-l", "fg")
        s.keys("Enter")
        wait_for_menu(s)
        s.keys("q")
        wait_for(lambda: not alive(s.pid), 5, "the program's end")
        s.keys("-l", f"st=$?; stty -g > {s.file('after')}; echo $st > {s.file('status')}")
        s.keys("Enter")
        check(int(wait_for(lambda: s.status(), 5, "the exit status")) == 0,
              f"exit status {s.status()}, expected 0")
        check_restored(s)
        rows = s.rows()
        check(rows[2] == FAREWELL_ROWS[2], f"row 3 after the end: {rows[2]!r}")


def case_stalled(binary, signal_number, drawing, stopping=False):
    # The terminal stops taking output, with the program idle at the menu, blocked drawing the
    # colour panel, or blocked giving the terminal back for a stop (SIGTSTP): an ending signal
    # still ends it within a second, by that signal, the modes given back.
    with PtyRun(binary) as p:
        p.expect(b"MONITOR TELSKAR PROGRAM")
        p.pump(0.2)
        p.stop_output()
        if stopping:
            os.kill(p.pid, signal.SIGTSTP)
            wait_for(lambda: blocked_writing(p.pid), 5, "the program to block giving back")
        if drawing:
            p.type(b"c")
            # Once the key is read the program draws the panel, which cannot go out.
            wait_for(lambda: unread(p.slave) == 0, 5, "the program to read the key")
            wait_for(lambda: blocked_writing(p.pid), 5, "the program to block drawing")
            check(b"MONITOR COLOR ADJUSTMENT" not in p.output, "the panel went out")
        start = time.monotonic()
        os.kill(p.pid, signal_number)
        code = p.wait(3)
        took = p.ended_at - start
        check(code == 128 + signal_number, f"exit status {code}, expected {128 + signal_number}")
        check(took <= 1.0, f"the program took {took:.2f} s to end with its output stalled")
        check(termios.tcgetattr(p.slave) == p.modes_before, "the modes were not given back")
        print(f"ended {took * 1000:.0f} ms after the signal")


CASES = {
    "background_then_fg": lambda b: case_background(b, stop_first=False),
    "stop_bg_fg": lambda b: case_background(b, stop_first=True),
}
NEEDS = {"background_then_fg": ("tmux", "bash"), "stop_bg_fg": ("tmux", "bash")}
for where in PLACES:
    suffix = "" if where == "menu" else "_" + where
    CASES["stop_continue" + suffix] = (lambda w: lambda b: case_stop_continue(b, w))(where)
for name, number in ENDING_SIGNALS:
    for drawing in (False, True):
        case = f"stalled_sig{name}_{'drawing' if drawing else 'idle'}"
        CASES[case] = (lambda n, d: lambda b: case_stalled(b, n, d))(number, drawing)
        NEEDS[case] = ()
    CASES[f"stalled_sig{name}_stopping"] = (
        lambda n: lambda b: case_stalled(b, n, False, stopping=True))(number)
    NEEDS[f"stalled_sig{name}_stopping"] = ()
