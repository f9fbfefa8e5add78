"""How the program ends: the farewell by Q and Esc, keys typed ahead, Ctrl+C, the signals that
end it wherever it stands, a terminal that closes under it, and standard input that is no
terminal."""

import os
import signal
import subprocess
import time

from harness.cases import check, side_by_side, wait_for
from harness.processes import alive, cpu_ticks
from harness.tmux import Session
from .screens import (
    check_menu, check_restored, farewell, FAREWELL_ROWS, go_to, notice_rows, place_args, PLACES,
    wait_end, wait_for_menu)


def case_farewell(binary):
    with Session(binary) as s:
        farewell(s, ["q"])


def case_outside_line_farewell(binary):
    # A background job prints a line while the menu is up, and the terminal scrolls under the
    # program. The farewell's clear is the terminal's own erase: nothing of the old menu or the
    # job's line is left around the farewell and the prompt.
    with Session(binary) as s:
        wait_for_menu(s)
        with open(s.pane_tty(), "w") as t:
            t.write("\r\n[1]+  Done                    make\r\n")
        wait_for(lambda: "Done" in "".join(s.screen()), 5, "the job's line")
        s.keys("q")
        code = wait_end(s)
        check(code == 0, f"exit status {code}, expected 0")
        check_restored(s)
        rows = s.rows()
        check(rows == FAREWELL_ROWS, "the farewell and the prompt at row 6\n" +
              side_by_side(FAREWELL_ROWS, rows))


def case_typed_ahead(binary):
    # Keys typed with the quit key: the menu takes "q", then discards one more pending key; the
    # rest was never read and stays in the terminal's queue for the shell.
    with Session(binary) as s:
        farewell(s, ["-l", "qXYZ"])
        check(s.read("leftover") == "YZ", f"left unread: {s.read('leftover')!r}, expected 'YZ'")


def case_farewell_escape(binary):
    # A lone Esc, told apart from a sequence by its timeout, quits as well.
    with Session(binary, width=100, height=30) as s:
        wait_for_menu(s, 100, 30)
        s.keys("Escape")
        check(wait_end(s) == 0, "Esc did not end the program with 0")
        check_restored(s)
        rows = s.rows(100, 30)
        check(rows[5].startswith("PROMPT>"), f"row 6: {rows[5]!r}")


def case_ctrl_c(binary):
    # Ctrl+C is Ctrl+Break: it does nothing at the menu and ends a wait like a key press.
    with Session(binary) as s:
        wait_for_menu(s)
        s.keys("C-c")
        time.sleep(0.3)
        check(alive(s.pid) and s.status() is None, "Ctrl+C ended the program")
        check_menu(s)
        s.keys("a")
        wait_for(lambda: s.rows() == notice_rows(), 5, "the notice")
        s.keys("C-c")
        wait_for_menu(s)
        s.keys("q")
        check(wait_end(s) == 0, "no clean end after Ctrl+C")


# The signals that end the program (by the signal, once it has given the terminal back), with the
# names the cases carry.
ENDING_SIGNALS = (("term", signal.SIGTERM), ("hup", signal.SIGHUP), ("int", signal.SIGINT),
                  ("quit", signal.SIGQUIT))


def signal_case(binary, signal_number, where):
    with Session(binary, args=place_args(where)) as s:
        go_to(s, where)
        os.kill(s.pid, signal_number)
        code = wait_end(s)
        check(code == 128 + signal_number,
              f"exit status {code}, expected {128 + signal_number} (killed by the signal)")
        check_restored(s)


# Processor time a program may use between losing its terminal and its end: a loop that spins
# on the closed terminal for any part of the second it has uses far more. 1 tick = 10 ms.
CLOSED_TICKS = 20


def case_closed_pane(binary, where="menu", ignore_hup=False):
    # With SIGHUP ignored (nohup) the program must see the closed terminal by itself.
    with Session(binary, ignore_hup=ignore_hup, args=place_args(where)) as s:
        go_to(s, where)
        pid = s.pid
        before = last = cpu_ticks(pid)
        s.tmux("kill-server", check_rc=False)
        start = time.monotonic()
        while alive(pid) and time.monotonic() - start < 3:
            try:
                last = cpu_ticks(pid)
            except (FileNotFoundError, ProcessLookupError):
                break
            time.sleep(0.005)
        took = time.monotonic() - start
        check(not alive(pid), "the program still runs 3 s after its terminal closed")
        check(took <= 1.0, f"the program took {took:.2f} s to end after its terminal closed")
        check(last - before <= CLOSED_TICKS,
              f"the program used {last - before} ticks of processor time after its terminal "
              f"closed, expected at most {CLOSED_TICKS}")
        print(f"ended {took * 1000:.0f} ms after its terminal closed, {last - before} ticks")


def case_not_a_terminal(binary):
    result = subprocess.run([binary, "--terminal"], stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, timeout=10)
    check(result.returncode == 1, f"exit status {result.returncode}, expected 1")
    check(len(result.stderr.splitlines()) == 1 and "terminal" in result.stderr,
          f"message: {result.stderr!r}")
    check(result.stdout == "", f"output to a non-terminal: {result.stdout!r}")


CASES = {
    "farewell": case_farewell,
    "farewell_escape": case_farewell_escape,
    "typed_ahead": case_typed_ahead,
    "outside_line_farewell": case_outside_line_farewell,
    "ctrl_c": case_ctrl_c,
    "not_a_terminal": case_not_a_terminal,
}
NEEDS = {"not_a_terminal": ()}
for where in PLACES:
    suffix = "" if where == "menu" else "_" + where
    CASES["closed_pane" + suffix] = (lambda w: lambda b: case_closed_pane(b, w))(where)
    CASES["closed_pane_hup_ignored" + suffix] = (
        lambda w: lambda b: case_closed_pane(b, w, ignore_hup=True))(where)
for name, number in ENDING_SIGNALS:
    for where in PLACES:
        CASES[f"sig{name}_{where}"] = (lambda n, w: lambda b: signal_case(b, n, w))(number, where)
