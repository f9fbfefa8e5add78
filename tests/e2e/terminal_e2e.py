#!/usr/bin/env python3
"""The built telskar in a real terminal: each case starts a private tmux server, runs the program
in a pane through a small shell wrapper that records `stty -g` before and after and the exit
status, types keys with send-keys and reads the screen back with capture-pane. Every wait is
bounded; the server is always killed at the end.

Usage: terminal_e2e.py BINARY CASE, or terminal_e2e.py list (the cases, one a line; CMake
makes a test of each). A case whose tool is missing exits 77, skipped, with its reason.
"""

import fcntl
import os
import pty
import re
import select
import shlex
import shutil
import signal
import subprocess
import struct
import sys
import termios
import tempfile
import time

COLUMNS, ROWS = 80, 25
SKIP = 77  # ctest's skip code: for a case whose tool is missing
PANE_SHELL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pane_shell.py")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def side_by_side(expected, observed):
    """Rows that agree once; rows that differ as an expected line and an observed line."""
    lines = ["row"]
    for i in range(max(len(expected), len(observed))):
        e = expected[i] if i < len(expected) else ""
        o = observed[i] if i < len(observed) else ""
        if e == o:
            lines.append(f"  {i + 1:3}          {e!r}")
        else:
            lines.append(f"!!{i + 1:3} expected {e!r}\n      observed {o!r}")
    return "\n".join(lines)


SHADE, LINE = "\u2591", "\u2500"


def framed(text="", column=2):
    interior = [" "] * 76
    for i, ch in enumerate(text):
        interior[column - 2 + i] = ch
    return SHADE + "".join(interior) + SHADE


def menu_rows():
    """Rows 1-24 of the menu panel, columns 1-78; row 5 (the credit) is None: checked by rule."""
    border = SHADE * 78
    blank = framed()
    top, bottom = framed("\u2554\u2550\u2557", 18), framed("\u255a\u2550\u255d", 18)
    rows = [border, blank, blank, framed("MONITOR TELSKAR PROGRAM", 26), None, blank, blank,
            SHADE + LINE * 76 + SHADE, blank, framed("Press a key-", 13), blank,
            top, framed("\u2551A\u2551   for lines to Align your monitor", 18), bottom,
            top, framed("\u2551C\u2551   for all displayable Colors", 18), bottom,
            top, framed("\u2551Q\u2551   to Quit this program", 18), bottom,
            blank, blank, blank, border]
    return rows


def notice_rows():
    rows = [""] * ROWS
    rows[9] = "Sorry, I can't deal with your video system."
    rows[10] = "I can't put it into  CGA  mode."
    rows[22] = " " * 59 + "....press any key...."
    return [r.ljust(COLUMNS) for r in rows]


NAMES = [" Black ", " Blue ", " Green ", " Cyan ", " Red ", " Purple ", " Brown ", " White ",
         " Grey ", " LtBlue ", " LtGreen ", " LtCyan ", " LtRed ", " LtPurple ", " LtYellow ",
         " LtWhite "]
PALETTE = ["#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500",
           "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF",
           "#FFFF55", "#FFFFFF"]


def chart_cells():
    """The finished colour chart: for each row, 80 (character, foreground, background)."""
    frame = "\u2551" + " " * 78 + "\u2551"
    title = "  All 128 Pairs of CGA Displayable Foreground and Background Colors  "
    rows = []

    def plain(text):
        return [(ch, 7, 0) for ch in text]
    rows.append(plain("\u2554" + "\u2550" * 78 + "\u2557"))
    rows.append(plain(frame))
    rows.append(plain(frame[:5]) + [(ch, 0, 7) for ch in title] + plain(frame[74:]))
    rows.append(plain(frame))
    rows.append(plain(frame))
    for i in range(16):
        start = "\u2551  " + NAMES[i].ljust(11) + "  on  "
        row = [(ch, i, 4) for ch in start]
        for j in range(8):
            row += [(ch, i, j) for ch in NAMES[j]]
        row += [(ch, i, 7) for ch in "      \u2551"]
        rows.append(row)
    rows += [plain(frame)] * 3
    rows.append(plain("\u255a" + "\u2550" * 48 + " press any key to quit.... " + "\u2550" * 3 +
                      "\u255d"))
    return rows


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


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {seconds} s waiting for {what}")
        time.sleep(0.02)


def process_state(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return None


def alive(pid):
    return process_state(pid) not in (None, "Z", "X")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def open_chart(s, whole=False):
    """From the menu: C for the colour panel, then a key for the chart; whole: until the chart's
    last row has come too."""
    s.keys("c")
    wait_for(lambda: "MONITOR COLOR ADJUSTMENT" in s.rows()[3], 5, "the colour panel")
    s.keys("x")
    if whole:
        wait_for(lambda: "All 128 Pairs" in s.rows()[2] and "\u255d" in s.rows()[24], 5,
                 "the colour chart")
    else:
        wait_for(lambda: "All 128 Pairs" in s.rows()[2], 5, "the colour chart")


def wait_for_menu(s, width=COLUMNS, height=ROWS):
    expected = menu_rows()

    def shown():
        rows = s.rows(width, height)
        return all(e is None or rows[i][:78] == e for i, e in enumerate(expected))
    try:
        wait_for(shown, 10, "the menu panel")
    except Failure:
        observed = [r[:78] for r in s.rows(width, height)[:24]]
        ended = "" if s.status() is None else \
            f" (the program ended with status {s.status()}, stderr {s.read('stderr')!r})"
        raise Failure(f"the menu panel did not appear{ended}\n" +
                      side_by_side([e or "(credit row)" for e in expected], observed))


def check_menu(s, width=COLUMNS, height=ROWS):
    wait_for_menu(s, width, height)
    rows = s.rows(width, height)
    credit = rows[4]
    check(credit[0] == SHADE and credit[77] == SHADE and credit[1:27].strip() == ""
          and credit[27] != " ", f"credit row: framed, text from column 28: {credit!r}")
    check(len(credit[27:77].rstrip()) <= 50, "credit line longer than 50 characters")
    for i in range(24):
        check(rows[i][78:].strip() == "", f"row {i + 1} right of the panel: {rows[i][78:]!r}")
    for i in range(24, height):
        check(rows[i].strip() == "", f"row {i + 1} below the panel: {rows[i]!r}")
    _, _, visible = s.cursor()
    check(not visible, "the cursor is visible at the menu")


def wait_end(s, seconds=5):
    wait_for(lambda: s.status() is not None, seconds, "the program's end")
    return int(s.status())


def check_restored(s):
    before, after = s.read("before"), s.read("after")
    check(before and before == after, f"stty -g before and after differ:\n {before}\n {after}")
    wait_for(lambda: "PROMPT>" in "".join(s.screen()), 5, "the prompt")
    _, _, visible = s.cursor()
    check(visible, "the cursor is hidden after the end")
    # The prompt is printed in the terminal's own colours: no attribute is left on.
    coloured = [line for line in s.screen(colors=True) if "PROMPT>" in line][0]
    state = sgr_state(coloured[:coloured.index("PROMPT>")])
    check(state == {}, f"the prompt is printed with {state} still set: {coloured!r}")


def case_menu_80x25(binary):
    with Session(binary) as s:
        check_menu(s)


def case_menu_larger(binary):
    with Session(binary, width=120, height=40) as s:
        check_menu(s, 120, 40)


def case_notice(binary):
    with Session(binary) as s:
        wait_for_menu(s)
        s.keys("a")
        expected = notice_rows()
        try:
            wait_for(lambda: s.rows() == expected, 5, "the notice")
        except Failure:
            raise Failure("the notice\n" + side_by_side(expected, s.rows()))
        s.keys("x")
        wait_for_menu(s)
        check(s.rows()[22][78:80] == "..", "the notice's last two dots beside the menu")
        check(alive(s.pid), "the program ended")


def farewell(s, quit_keys):
    wait_for_menu(s)
    s.keys(*quit_keys)
    code = wait_end(s)
    check(code == 0, f"exit status {code}, expected 0")
    check_restored(s)
    rows = s.rows()
    expected = [""] * ROWS
    expected[2] = " " * 19 + "Thank you for trying TELSKAR"
    expected[5] = "PROMPT>"
    expected = [r.ljust(COLUMNS) for r in expected]
    check(rows == expected, "the farewell and the prompt at row 6\n" + side_by_side(expected, rows))
    check(s.read("stderr") == "", f"stderr: {s.read('stderr')!r}")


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


# Where a case does its deed: the menu polling, the colour panel's wait, the chart's wait, or the
# notice's timed wait, which is the alignment test on a monochrome adapter.
PLACES = ("menu", "panel", "chart", "notice")


def place_args(where):
    return ("--terminal", "--adapter", "mda") if where == "notice" else ("--terminal",)


def go_to(s, where):
    wait_for_menu(s)
    if where == "notice":
        s.keys("a")
        wait_for(lambda: s.rows() == notice_rows(), 5, "the notice")
    elif where in ("panel", "chart"):
        if where == "chart":
            open_chart(s, whole=True)
        else:
            s.keys("c")
            wait_for(lambda: "MONITOR COLOR ADJUSTMENT" in s.rows()[3], 5, "the colour panel")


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


FLOOD_BYTES = 100000
FLOOD_PASTE = 10000  # bytes the terminal delivers at once


# Bytes that would end the program at the menu: its quit letters and Esc. The flood leaves them
# out, so that it reaches the program whole; an Esc stands only at the head of a sequence.
QUIT_BYTES = set(b"qQdD\x1b")


def flood_bytes(rng):
    """What a hostile terminal or a careless paste sends: random bytes, NUL, partial, overlong
    and broken escape sequences, invalid and overlong UTF-8 (an overlong "q" too), Ctrl+C, and
    pasted text."""
    pieces = []
    size = 0
    words = [b"monitor ", b"colour ", b"Align ", b"TEST ", b"c ", b"a ", b"12345 ", b"x-y=z? ",
             b"\xe2\x96\x91\xe2\x94\x80 "]
    utf8 = [b"\xc0\x80", b"\xc1\xb1", b"\xe0\x81\xb1", b"\xed\xa0\x80", b"\xf4\x90\x80\x80",
            b"\xf5\x80", b"\xff", b"\xfe", b"\x80", b"\xbf", b"\xe2\x96", b"\xf0\x9f\x98",
            b"\xc3\xa9"]
    plain = [b for b in range(256) if b not in QUIT_BYTES]
    while size < FLOOD_BYTES:
        pick = rng.randrange(100)
        if pick < 30:
            piece = bytes(rng.choice(plain) for _ in range(rng.randrange(1, 40)))
        elif pick < 45:
            # A CSI or SS3: whole, cut short, or running on far past any real key's length.
            params = b";".join(str(rng.randrange(100000)).encode()
                               for _ in range(rng.choice((0, 1, 2, 3, 60))))
            piece = rng.choice((b"\x1b[", b"\x1bO")) + params + rng.choice(
                (b"", b"~", b"A", b"D", b"P", b"Z", b"$", b"^", b"u"))
        elif pick < 46:
            # The console's F1-F5, and its form with a letter no key has.
            piece = b"\x1b[[" + bytes([rng.choice(b"ABCDEFZ")])
        elif pick < 49:
            piece = b"\x1b" + bytes([rng.choice(b"acxz019AC[")])  # Alt with a key
        elif pick < 58:
            piece = rng.choice(utf8)
        elif pick < 62:
            piece = b"\x00" * rng.randrange(1, 5)
        elif pick < 64:
            piece = b"\x03"
        else:
            piece = b"".join(rng.choice(words) for _ in range(rng.randrange(1, 30)))
        pieces.append(piece)
        size += len(piece)
    data = b"".join(pieces)[:FLOOD_BYTES]
    # Never an Esc at the very end, where it would stand alone.
    return data.rstrip(b"\x1b")


def vm_kb(pid, field):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return None


def shown_screen(s, where):
    """The screen the pane shows, if it is one the program specifies: menu, panel (the colour
    test's), chart, notice, farewell; else None."""
    rows = s.rows()
    expected = menu_rows()
    if all(e is None or rows[i][:78] == e for i, e in enumerate(expected)) and \
            rows[24].strip() == "" and all(r[78:].strip() in ("", "..") for r in rows[:24]):
        return "menu"
    if rows == notice_rows():
        return "notice"
    if rows[0][:78] == SHADE * 78 and rows[23][:78] == SHADE * 78 and \
            "MONITOR COLOR ADJUSTMENT" in rows[3] and all(r[0] == SHADE and r[77] == SHADE
                                                          for r in rows[:24]):
        return "panel"
    if where != "notice":
        return "chart" if not chart_differences(s, "16") else None
    # The monochrome adapter's chart: its characters, the title naming the MDA, and blanks where
    # the monochrome display shows none (black or grey on black); how it shows the other
    # attributes is the monochrome case's to check.
    cells = chart_cells()
    cells[2] = cells[2][:24] + [(ch, 0, 7) for ch in "MDA"] + cells[2][27:]
    for r in range(ROWS):
        for c in range(COLUMNS):
            ch, fg, bg = cells[r][c]
            if rows[r][c] != ch and not (rows[r][c] == " " and fg & 7 == 0 and bg == 0):
                return None
    return "chart"


FAREWELL_ROWS = [r.ljust(COLUMNS) for r in
                 [""] * 2 + [" " * 19 + "Thank you for trying TELSKAR"] + [""] * 2 + ["PROMPT>"] +
                 [""] * (ROWS - 6)]


def case_flood(binary, where):
    # 100,000 hostile bytes, 10,000 at a time, into the real terminal while the program stands
    # at the menu or in a wait (and so also while it draws the screens the bytes lead to). It
    # must keep up, stay within bounded memory, never take a quit key out of the flood, show a
    # screen it specifies once the flood is over, and end cleanly by Esc afterwards.
    import random
    rng = random.Random(os.environ.get("TELSKAR_E2E_SEED", f"flood {where}"))
    with Session(binary, args=place_args(where), drain=True) as s:
        go_to(s, where)
        base_rss = vm_kb(s.pid, "VmRSS")
        data = flood_bytes(rng)
        path = s.file("flood")
        peak = base_rss
        start = time.monotonic()
        at = 0
        while at < len(data):
            # About 10,000 bytes at once, never cut just after an Esc.
            cut = min(at + FLOOD_PASTE, len(data))
            while cut < len(data) and data[cut - 1] == 0x1B:
                cut += 1
            with open(path, "wb") as f:
                f.write(data[at:cut])
            at = cut
            s.tmux("load-buffer", "-b", "flood", path)
            s.tmux("paste-buffer", "-r", "-d", "-b", "flood", "-t", "e2e")
            time.sleep(rng.random() * 0.1)
            peak = max(peak, vm_kb(s.pid, "VmRSS") or 0)
        # Over once the screen has stood still for a second (or the program has ended).
        last, since = None, time.monotonic()
        while time.monotonic() - since < 1.0:
            check(time.monotonic() - start < 30, "the screen never came to rest after the flood")
            now = (s.rows(), s.status())
            if now != last:
                last, since = now, time.monotonic()
            peak = max(peak, vm_kb(s.pid, "VmRSS") or 0)
            time.sleep(0.05)
        took = time.monotonic() - start
        high_water = vm_kb(s.pid, "VmHWM")
        # What the program keeps for keys is bounded by the slices it reads, never by the flood.
        grown = peak - base_rss
        check(grown <= 8192, f"memory grew by {grown} kB during the flood (from {base_rss} kB)")
        # Nothing in the flood is a quit key: ending now means some bytes of it were read as one,
        # the tail of a broken sequence, say.
        check(s.status() is None, f"the program ended during the flood (status {s.status()}), "
              "though the flood holds no quit key:\n" + "\n".join(s.rows()))
        if s.status() is None:
            screen = shown_screen(s, where)
            check(screen is not None, "after the flood the pane shows no screen the program "
                  "specifies:\n" + "\n".join(s.rows()))
            check(not s.cursor()[2], "the cursor is visible after the flood")
            # Walk out: Esc ends any wait and, at the menu, the program.
            for _ in range(6):
                if s.status() is not None:
                    break
                s.keys("Escape")
                time.sleep(0.3)
            ended = "by Esc after the flood, from the " + screen
        else:
            ended = "by a quit key in the flood"
        code = wait_end(s)
        check(code == 0, f"exit status {code} {ended}, expected 0: {s.read('stderr')!r}")
        check_restored(s)
        rows = s.rows()
        check(rows == FAREWELL_ROWS, f"the farewell ({ended})\n" + side_by_side(FAREWELL_ROWS, rows))
        print(f"{len(data)} bytes in about {len(data) // FLOOD_PASTE} pastes, over in {took:.1f} s; "
              f"memory {base_rss} kB, at most +{grown} kB (high water {high_water} kB); ended "
              f"{ended}")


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


class PtyRun:
    """The program on a pty of the test's own, the test standing for the terminal: it sees every
    byte the program writes, and can stop the output, resize, and type. A context manager that
    kills the program however the case ends."""

    def __init__(self, binary, width=COLUMNS, height=ROWS, args=("--terminal",), env=None):
        self.output = b""
        self.status = None
        env = {**os.environ, "TERM": "xterm-256color", "COLORTERM": "", **(env or {})}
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


def modes_of(tty):
    return subprocess.run(["stty", "-g", "-F", tty], capture_output=True, text=True,
                          timeout=5).stdout.strip()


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


# The number of the write system call, by machine.
WRITE_SYSCALL = {"x86_64": 1, "aarch64": 64, "riscv64": 64, "i686": 4, "armv7l": 4}


def blocked_writing(pid):
    """Whether the process sleeps in a write (its system call as /proc tells it)."""
    try:
        with open(f"/proc/{pid}/syscall") as f:
            number = f.read().split()[0]
    except (OSError, IndexError):
        return False
    return process_state(pid) == "S" and number == str(WRITE_SYSCALL.get(os.uname().machine))


def unread(fd):
    """Bytes waiting in a terminal's input queue."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


# The modes by which a terminal reports the mouse and focus: X10, normal, button-event and
# any-motion tracking, focus events, UTF-8, SGR and urxvt coordinates.
REPORT_MODES = (9, 1000, 1002, 1003, 1004, 1005, 1006, 1015)
# What tmux tells of a pane's mouse modes (it keeps no flag for the others).
TMUX_MOUSE_FLAGS = ("mouse_any_flag", "mouse_standard_flag", "mouse_button_flag",
                    "mouse_all_flag", "mouse_sgr_flag")


def case_reports_left_on(binary):
    # An earlier program left mouse tracking and focus events on: the program turns them off.
    on = b"".join(b"\x1b[?%dh" % mode for mode in REPORT_MODES)
    with Session(binary, preface=on) as s:
        def flags():
            return dict(zip(TMUX_MOUSE_FLAGS, s.tmux(
                "display", "-p", "-t", "e2e", " ".join("#{%s}" % f for f in TMUX_MOUSE_FLAGS))
                .split()))
        # The tracking modes exclude each other: the last one set (any motion) stands.
        wait_for(lambda: flags()["mouse_all_flag"] == "1" and flags()["mouse_sgr_flag"] == "1",
                 5, "the modes left on")
        s.go()
        check_menu(s)
        check(set(flags().values()) == {"0"}, f"mouse modes still on at the menu: {flags()}")


# What a terminal sends that is not a key, each built so that a byte of it read as a key would
# choose at the menu (A, C, Q, D) or end a wait.
NOT_KEYS = {
    "x10 mouse press": b"\x1b[M Cq",  # button 1 at column 35, row 81 (the bytes carry 32 + n)
    "x10 mouse release": b"\x1b[M#aD",
    "utf-8 mouse press": b"\x1b[M \xc4\x80q",  # column 224 in the UTF-8 form
    "sgr mouse press": b"\x1b[<0;65;17M",
    "sgr mouse release": b"\x1b[<0;65;17m",
    "sgr mouse motion": b"\x1b[<35;20;13M",
    "urxvt mouse press": b"\x1b[32;65;17M",
    "osc colour reply, st": b"\x1b]11;rgb:dddd/cccc/aaaa\x1b\\",
    "osc colour reply, bel": b"\x1b]10;rgb:qqqq/dddd/aaaa\x07",
    "dcs reply": b"\x1bP1$r0;1;qm\x1b\\",
    "apc reply": b"\x1b_Gi=31;OK:dq\x1b\\",
    "pm string": b"\x1b^quad\x1b\\",
    "sos string": b"\x1bXcaqd\x1b\\",
}


def case_not_keys(binary, where):
    # Mouse reports and terminal replies arriving at the menu choose nothing, and in the colour
    # panel's wait they do not end it; a real key afterwards still acts.
    with Session(binary) as s:
        go_to(s, where)
        path = s.file("paste")
        for name, data in NOT_KEYS.items():
            with open(path, "wb") as f:
                f.write(data)
            s.tmux("load-buffer", "-b", "junk", path)
            s.tmux("paste-buffer", "-r", "-d", "-b", "junk", "-t", "e2e")
            time.sleep(0.15)
            check(s.status() is None, f"the {name} ended the program")
            check(shown_screen(s, where) == where,
                  f"after the {name} the pane no longer shows the {where}:\n" +
                  "\n".join(s.rows()))
        if where == "panel":
            s.keys("x")
            wait_for(lambda: "All 128 Pairs" in s.rows()[2], 5, "the colour chart")
            s.keys("x")
        farewell(s, ["q"])


def case_outside_writes(binary):
    # Another program (a background job) writes a line while the menu, the panel and the chart
    # are up: each screen that follows is exact all the same, the farewell included.
    with Session(binary) as s:
        tty = s.pane_tty()

        def job_writes():
            with open(tty, "w") as t:
                t.write("background job: done\n")
            wait_for(lambda: "background job" in "".join(s.screen()), 5, "the job's line")

        def clean(what):
            screen = "\n".join(s.rows())
            check("background job" not in screen, f"the job's line stays on the {what}:\n" +
                  screen)
            check(all(r.strip() == "" for r in s.rows()[24:]), f"rows below the {what}")
        wait_for_menu(s)
        job_writes()
        s.keys("c")
        wait_for(lambda: shown_screen(s, "panel") == "panel", 5, "the whole colour panel")
        clean("panel")
        job_writes()
        s.keys("x")
        try:
            wait_for(lambda: not chart_differences(s, "16"), 5, "the whole chart")
        except Failure:
            wrong = chart_differences(s, "16")
            raise Failure(f"{len(wrong)} cells of the chart differ, the first:\n" +
                          "\n".join(wrong[:12]))
        job_writes()
        s.keys("x")
        check_menu(s)
        clean("menu")
        job_writes()
        s.keys("q")
        check(wait_end(s) == 0, "no clean end")
        rows = s.rows()
        check(rows == FAREWELL_ROWS, "the farewell\n" + side_by_side(FAREWELL_ROWS, rows))


def case_press_while_drawing(binary, during_frame):
    # A key pressed while a wait draws its first frame is a new press: it ends the wait. One
    # typed before the wait began (with the key that led to it) is pending and does not.
    with PtyRun(binary) as p:
        p.expect(b"MONITOR TELSKAR PROGRAM")
        p.pump(0.2)
        start = len(p.output)
        if during_frame:
            # The terminal stalls, so the colour panel's frame cannot go out while "x" arrives.
            p.stop_output()
            p.type(b"c")
            wait_for(lambda: unread(p.slave) == 0, 5, "the program to read the key")
            wait_for(lambda: blocked_writing(p.pid), 5, "the program to block drawing")
            p.type(b"x")
            time.sleep(0.1)
            termios.tcflow(p.slave, termios.TCOON)
        else:
            p.type(b"cx")
        p.expect(b"MONITOR COLOR ADJUSTMENT", start=start)
        if during_frame:
            p.expect(b"All 128 Pairs", seconds=3, start=start)
        else:
            p.pump(1.0)
            check(b"All 128 Pairs" not in p.output[start:],
                  "a key typed before the panel's wait began ended it")
        # Walk out: Esc ends any wait and, at the menu, the program.
        for _ in range(8):
            if p.process.poll() is not None:
                break
            p.type(b"\x1b")
            p.pump(0.3)
        check(p.wait() == 0, f"exit status {p.status}, expected 0")


def case_reports_off_bytes(binary, term, sent):
    # Every report mode goes off before the first screen, and again after a continue; only a
    # terminal whose terminfo entry says it reports the mouse (kmous) is told to stop.
    with PtyRun(binary, env={"TERM": term}) as p:
        first = p.expect(b"MONITOR TELSKAR PROGRAM")
        off = [b"\x1b[?%dl" % mode for mode in REPORT_MODES]
        if sent:
            missing = [o for o in off if o not in p.output[:first]]
            check(not missing, f"not switched off before the menu: {missing}")
            # A stop it cannot catch (a stop by the terminal's key would need a job-control
            # shell): the continue alone tells it that others may have had the terminal.
            os.kill(p.pid, signal.SIGSTOP)
            wait_for(lambda: process_state(p.pid) == "T", 5, "the program to stop")
            p.pump(0.1)
            stopped_at = len(p.output)
            os.kill(p.pid, signal.SIGCONT)
            p.expect(b"MONITOR TELSKAR PROGRAM", start=stopped_at)
            again = p.output[stopped_at:]
            missing = [o for o in off if o not in again]
            check(not missing, f"not switched off again after the continue: {missing}")
        else:
            check(not any(o in p.output for o in off), f"private modes sent to TERM={term}")
        p.type(b"q")
        check(p.wait() == 0, f"exit status {p.status}, expected 0")


def case_not_a_terminal(binary):
    result = subprocess.run([binary, "--terminal"], stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, timeout=10)
    check(result.returncode == 1, f"exit status {result.returncode}, expected 1")
    check(len(result.stderr.splitlines()) == 1 and "terminal" in result.stderr,
          f"message: {result.stderr!r}")
    check(result.stdout == "", f"output to a non-terminal: {result.stdout!r}")


def ansi_number(pc):
    # The terminal numbers red 1 and blue 4, the PC blue 1 and red 4.
    return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2)


def ansi_foreground(pc):
    return (90 if pc & 8 else 30) + ansi_number(pc)


def ansi_background(pc):
    return 40 + ansi_number(pc)


def chart_differences(s, depth):
    """The cells where the pane differs from the finished chart, in words."""
    observed = coloured_cells(s.screen(colors=True))
    observed += [[]] * (ROWS - len(observed))
    expected = chart_cells()
    wrong = []
    for r in range(ROWS):
        for c in range(COLUMNS):
            ch, fg, bg = expected[r][c]
            if depth == "24bit":
                want = {"fg": PALETTE[fg], "bg": PALETTE[bg]}
            else:
                want = {"fg": ansi_foreground(fg), "bg": ansi_background(bg)}
            got = observed[r][c] if c < len(observed[r]) else (" ", {})
            if got[0] != ch or got[1] != want:
                wrong.append(f"row {r + 1} column {c + 1}: expected {ch!r} {want}, "
                             f"observed {got[0]!r} {got[1]}")
    return wrong


def case_chart(binary, depth):
    env = {"COLORTERM": "truecolor"} if depth == "24bit" else {"COLORTERM": ""}
    with Session(binary, env=env) as s:
        wait_for_menu(s)
        open_chart(s, whole=True)
        wrong = chart_differences(s, depth)
        check(not wrong, f"{len(wrong)} cells differ, the first:\n" + "\n".join(wrong[:12]))
        s.keys("x")
        wait_for_menu(s)
        check(s.rows()[24].strip() == "", "row 25 not cleared after the chart")


def case_monochrome(binary):
    # A terminal without colours is a monochrome display: the chart names the MDA in its title,
    # which shows in reverse video; the alignment test gives its notice.
    with Session(binary, env={"TERM": "vt100"}) as s:
        wait_for_menu(s)
        open_chart(s)
        rows = s.rows()
        check(rows[2][24:27] == "MDA", f"row 3 columns 25-27: {rows[2][24:27]!r}, expected 'MDA'")
        cells = coloured_cells(s.screen(colors=True))
        title = cells[2][5:74]
        check(all(cell[1].get(7) for cell in title), "the title is not in reverse video")
        check(all("fg" not in cell[1] and "bg" not in cell[1] for row in cells for cell in row),
              "colours sent to a terminal without colours")
        s.keys("x")
        wait_for_menu(s)
        s.keys("a")
        wait_for(lambda: s.rows() == notice_rows(), 5, "the notice")


CASES = {
    "menu_80x25": case_menu_80x25,
    "menu_larger": case_menu_larger,
    "notice": case_notice,
    "farewell": case_farewell,
    "farewell_escape": case_farewell_escape,
    "typed_ahead": case_typed_ahead,
    "ctrl_c": case_ctrl_c,

    "small_at_start_then_room": lambda b: case_small_at_start(b, 80, 24, None),
    "small_at_start_q": lambda b: case_small_at_start(b, 70, 20, "q"),
    "small_at_start_shift_q": lambda b: case_small_at_start(b, 79, 30, "Q"),
    "small_at_start_escape": lambda b: case_small_at_start(b, 80, 24, "Escape"),
    "resize": case_resize,
    "not_a_terminal": case_not_a_terminal,
    "chart_24bit": lambda b: case_chart(b, "24bit"),
    "chart_16": lambda b: case_chart(b, "16"),
    "monochrome": case_monochrome,
}
for where in PLACES:
    CASES["flood_" + where] = (lambda w: lambda b: case_flood(b, w))(where)
for where in PLACES:
    suffix = "" if where == "menu" else "_" + where
    CASES["closed_pane" + suffix] = (lambda w: lambda b: case_closed_pane(b, w))(where)
    CASES["closed_pane_hup_ignored" + suffix] = (
        lambda w: lambda b: case_closed_pane(b, w, ignore_hup=True))(where)
    CASES["stop_continue" + suffix] = (lambda w: lambda b: case_stop_continue(b, w))(where)

class Skipped(Exception):
    pass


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


def run_recorded(binary, env, args=("--terminal",)):
    """The program's whole output on a visit to the menu, the colour panel and chart, and the
    farewell, and the rows the pane showed at the menu."""
    with Session(binary, env=env, args=args, record=True) as s:
        wait_for(lambda: "Press a key-" in "".join(s.screen()), 10, "the menu")
        menu = s.rows()
        open_chart(s)
        s.keys("x")
        wait_for(lambda: "Press a key-" in "".join(s.screen()), 5, "the menu again")
        s.keys("q")
        check(wait_end(s) == 0, f"no clean end: {s.read('stderr')!r}")
        check_restored(s)
        check(s.read("stderr") == "", f"stderr: {s.read('stderr')!r}")
        time.sleep(0.2)  # the last bytes through tmux's pipe
        return s.output_bytes(), menu


# What each description allows, from its terminfo entry: the cursor's shape (Ss), its visibility
# (civis and cnorm, whose own private sequences go with them: the console's also sets its
# cursor's size), the mouse (kmous, so its reports are switched off), the colours (colors#); an
# unknown name gets eight colours and no private modes at all.
TERMINAL_PROFILES = {
    "linux": {"shape": False, "visibility": True, "cursor": {"?25l", "?1c", "?25h", "?0c"},
              "mouse": True, "colours": 8},
    "vt100": {"shape": False, "visibility": False, "cursor": set(), "mouse": False, "colours": 0},
    "ansi": {"shape": False, "visibility": False, "cursor": set(), "mouse": False, "colours": 8},
    "unknown": {"shape": False, "visibility": False, "cursor": set(), "mouse": False,
                "colours": 8},
}


def case_terminal_bytes(binary, name):
    profile = TERMINAL_PROFILES[name]
    term = "telskar-no-such-terminal" if name == "unknown" else name
    data, menu = run_recorded(binary, {"TERM": term})
    check(data, "nothing recorded of the program's output")
    sequences = control_sequences(data)
    shapes = [p for p, i, f in sequences if i == " " and f == "q"]
    check(bool(shapes) == profile["shape"], f"cursor shapes sent: {shapes}")
    visibility = [p + f for p, i, f in sequences if p == "?25" and f in "hl"]
    check(bool(visibility) == profile["visibility"], f"cursor visibility sent: {visibility[:4]}")
    # Beyond the entry's own cursor controls, only the input reports switched off, and only to a
    # terminal whose entry says it reports the mouse (the reports' own cases check those).
    reports_off = {f"?{mode}l" for mode in REPORT_MODES} if profile["mouse"] else set()
    private = sorted({p + f for p, i, f in sequences if p.startswith("?")} - reports_off -
                     profile["cursor"])
    check(not private, f"private modes sent: {private}")
    numbers = sgr_numbers(sequences)
    bright = sorted({n for n in numbers if 90 <= n <= 107})
    check(not bright, f"bright colours sent to a terminal of {profile['colours']}: {bright}")
    check(38 not in numbers and 48 not in numbers, "24-bit or indexed colour sent")
    basic = {n for n in numbers if 30 <= n <= 47}
    check(bool(basic) == (profile["colours"] > 0), f"basic colours sent: {sorted(basic)}")
    if profile["colours"] == 8:
        check(1 in numbers, "the intense colours were not shown as bold")
    check(menu[3].find("MONITOR TELSKAR PROGRAM") > 0, "the menu's title:\n" + "\n".join(menu))
    print(f"{len(data)} bytes, {len(sequences)} sequences, none beyond what TERM={term} has")


def latin1_locale():
    """A private ISO-8859-1 locale, made from the system's locale sources: its LOCPATH."""
    if shutil.which("localedef") is None:
        raise Skipped("localedef is not installed")
    path = tempfile.mkdtemp(prefix="telskar-locale-")
    made = subprocess.run(["localedef", "-i", "en_US", "-f", "ISO-8859-1",
                           os.path.join(path, "en_US.ISO-8859-1")], capture_output=True,
                          text=True, timeout=60)
    if made.returncode != 0:
        subprocess.run(["rm", "-rf", path], check=False)
        raise Skipped("the en_US locale's sources are not installed (package locales): " +
                      made.stderr.strip()[:200])
    return path


def case_locale_bytes(binary, locale):
    env = {"LC_ALL": "C"}
    path = None
    if locale == "latin1":
        path = latin1_locale()
        # With LOCPATH set, the C library's newlocale keeps the list of locale folders it
        # builds, which a sanitized build would report as the program's leak at its end.
        env = {"LC_ALL": "en_US.ISO-8859-1", "LOCPATH": path,
               "ASAN_OPTIONS": ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                      "detect_leaks=0"]))}
    try:
        data, menu = run_recorded(binary, env)
    finally:
        if path:
            subprocess.run(["rm", "-rf", path], check=False)
    check(data, "nothing recorded of the program's output")
    c1 = sorted({b for b in data if 0x80 <= b <= 0x9F})
    check(not c1, f"bytes 0x80-0x9F (C1 controls to an 8-bit terminal) sent: {c1[:8]}")
    if locale == "C":
        high = sorted({b for b in data if b >= 0x80})
        check(not high, f"bytes above ASCII sent under the C locale: {high[:8]}")
    # tmux-256color's line-drawing set: made reachable by ESC ( B ESC ) 0, entered by SO, left by
    # SI; the menu's frame and boxes are drawn from it (the shade as its checkerboard 'a').
    check(b"\x1b(B\x1b)0" in data, "the line-drawing set was never made reachable")
    shifts_out, shifts_in = data.count(b"\x0e"), data.count(b"\x0f")
    check(shifts_out > 0 and shifts_out == shifts_in, f"{shifts_out} SO against {shifts_in} SI")
    check(menu[0][:78] == "a" * 78, f"row 1 of the menu: {menu[0]!r}")
    check(menu[11][17:20] == "lqk", f"row 12 columns 18-20: {menu[11][17:20]!r}")
    check("MONITOR TELSKAR PROGRAM" in menu[3], f"row 4: {menu[3]!r}")
    print(f"{len(data)} bytes, none of them UTF-8 or C1; {shifts_out} runs in the line-drawing "
          "set")


def case_monochrome_chosen(binary):
    # A colour card chosen on a terminal without colours: the chart keeps its title, each cell
    # shows by one rule from its colours, the alignment test gives its notice.
    with Session(binary, env={"TERM": "vt100"}, args=("--terminal", "--adapter", "cga")) as s:
        wait_for_menu(s)
        open_chart(s)
        rows = s.rows()
        check(rows[2][24:27] == "CGA", f"row 3 columns 25-27: {rows[2][24:27]!r}, expected 'CGA'")
        cells = coloured_cells(s.screen(colors=True))
        expected = chart_cells()

        def luminance(pc):
            r, g, b = (int(PALETTE[pc][i:i + 2], 16) for i in (1, 3, 5))
            return 0.299 * r + 0.587 * g + 0.114 * b
        wrong = []
        for r in range(ROWS):
            for c in range(COLUMNS):
                ch, fg, bg = expected[r][c]
                got_ch, state = cells[r][c] if c < len(cells[r]) else (" ", {})
                bar = fg == bg
                reverse = bg != 0 if bar else luminance(bg) > luminance(fg)
                bold = not bar and not reverse and fg >= 8
                want = ({7: True} if reverse else {}) | ({1: True} if bold else {})
                want_ch = " " if bar else ch
                shown = {k: v for k, v in state.items() if k in (1, 4, 7, "fg", "bg")}
                if got_ch != want_ch or shown != want:
                    wrong.append(f"row {r + 1} column {c + 1}: expected {want_ch!r} {want}, "
                                 f"observed {got_ch!r} {state}")
        check(not wrong, f"{len(wrong)} cells differ, the first:\n" + "\n".join(wrong[:12]))
        s.keys("x")
        wait_for_menu(s)
        s.keys("a")
        wait_for(lambda: s.rows() == notice_rows(), 5, "the notice (no graphics on this monitor)")
        s.keys("x")
        wait_for_menu(s)
        s.keys("q")
        check(wait_end(s) == 0, "no clean end")


# The tools a case needs beyond Python; tmux where none is named.
NEEDS = {"not_a_terminal": (), "background_then_fg": ("tmux", "bash"),
         "stop_bg_fg": ("tmux", "bash")}
for name, number in ENDING_SIGNALS:
    for drawing in (False, True):
        case = f"stalled_sig{name}_{'drawing' if drawing else 'idle'}"
        CASES[case] = (lambda n, d: lambda b: case_stalled(b, n, d))(number, drawing)
        NEEDS[case] = ()
    CASES[f"stalled_sig{name}_stopping"] = (
        lambda n: lambda b: case_stalled(b, n, False, stopping=True))(number)
    NEEDS[f"stalled_sig{name}_stopping"] = ()
for name in TERMINAL_PROFILES:
    CASES[f"bytes_term_{name}"] = (lambda n: lambda b: case_terminal_bytes(b, n))(name)
for locale in ("C", "latin1"):
    CASES[f"bytes_locale_{locale}"] = (lambda lc: lambda b: case_locale_bytes(b, lc))(locale)
NEEDS["bytes_locale_latin1"] = ("tmux", "localedef")
CASES["monochrome_chosen_cga"] = case_monochrome_chosen
CASES["outside_line_farewell"] = case_outside_line_farewell
CASES["reports_left_on"] = case_reports_left_on
CASES["outside_writes"] = case_outside_writes
CASES["press_while_first_frame"] = lambda b: case_press_while_drawing(b, True)
CASES["press_before_wait"] = lambda b: case_press_while_drawing(b, False)
NEEDS["press_while_first_frame"] = NEEDS["press_before_wait"] = ()
CASES["not_keys_menu"] = lambda b: case_not_keys(b, "menu")
CASES["not_keys_panel"] = lambda b: case_not_keys(b, "panel")
for term, sent in (("xterm-256color", True), ("linux", True), ("vt100", False),
                   ("telskar-no-such-terminal", False)):
    CASES[f"reports_off_bytes_{term}"] = (
        lambda t, w: lambda b: case_reports_off_bytes(b, t, w))(term, sent)
    NEEDS[f"reports_off_bytes_{term}"] = ()
CASES["background_then_fg"] = lambda b: case_background(b, stop_first=False)
CASES["stop_bg_fg"] = lambda b: case_background(b, stop_first=True)
for width, height in ((80, 24), (100, 20), (60, 30), (80, 25)):
    CASES[f"grow_request_{width}x{height}"] = (
        lambda w, h: lambda b: case_grow_request(b, w, h))(width, height)
    NEEDS[f"grow_request_{width}x{height}"] = ()
for name, number in ENDING_SIGNALS:
    for where in PLACES:
        CASES[f"sig{name}_{where}"] = (lambda n, w: lambda b: signal_case(b, n, w))(number, where)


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
