#!/usr/bin/env python3
"""The terminal front-end measured through a pty of our own, as a terminal emulator meets it.

Starts `telskar --terminal` on an 80 x 25 pty (TERM=xterm-256color, COLORTERM=truecolor), reads
what it writes frame by frame (each frame is bracketed by synchronized output, CSI ? 2026 h ...
CSI ? 2026 l: the pty answers the start-up probe as a VT220-class terminal that has synchronized
output, and nothing else), plays the frames on a small screen model and compares that screen with the
screens of a headless run of the same keys (from frame_bounds, which also gives each screen's
least bytes). Prints its figures as JSON.

    terminal_bench.py TELSKAR FRAME_BOUNDS [--rounds N] [--starts N] [--sessions N] [--idle-s S]
    terminal_bench.py TELSKAR FRAME_BOUNDS --soak JOURNEYS

Idle CPU and peak memory are medians over the sessions; the key-to-screen times are pooled over
all of them (--rounds a session), and their p99 is taken from the pool. --soak runs that many
journeys in one session (colour panel, chart, menu; alignment test refused, menu) and reads
VmRSS and the median key-to-screen time after every 100.
"""

import argparse
import json
import os
import select
import statistics
import struct
import subprocess
import sys
import termios
import fcntl
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from proc_figures import Sampler, status, summarize_idle, summarize_times  # noqa: E402

FRAME_BEGIN, FRAME_END = b"\x1b[?2026h", b"\x1b[?2026l"
# The start-up probe's queries and this terminal's answers: DA1 (a VT220 class terminal) and
# DECRQM for synchronized output (known, reset).
ANSWERS = ((b"\x1b[c", b"\x1b[?62;22c"), (b"\x1b[?2026$p", b"\x1b[?2026;2$y"))
# A kitty terminal of 8K (7680 x 4320 pixels): DA1 (VT220 class), the graphics query's OK and
# the text area's size, DA1 last so that it closes the others' answers.
KITTY_8K_ANSWERS = ((b"\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\", b"\x1b_Gi=31;OK\x1b\\"),
                    (b"\x1b[14t", b"\x1b[4;4320;7680t"), (b"\x1b[c", b"\x1b[?62;c"))
KITTY_IMAGE = b"\x1b_Ga=T,f=100,"
# A kitty terminal of 80 x 26 cells of 8 x 16 pixels (the picture at 1 x 2), answered as above.
KITTY_1X2_ANSWERS = ((KITTY_8K_ANSWERS[0]), (b"\x1b[14t", b"\x1b[4;416;640t"),
                     (b"\x1b[c", b"\x1b[?62;c"))
DA1 = b"\x1b[c"
# A terminal that also has REP, for every character: the probe's check writes x and REP 2 from
# row 2's first cell, asks the cursor's place (column 4), then ░ and REP 2 and asks again (column
# 7). Answers given in turn, one to each query of its kind.
REP_ANSWERS = ((b"\x1b[?2026$p", b"\x1b[?2026;2$y"), (b"\x1b[6n", (b"\x1b[2;4R", b"\x1b[2;7R")),
               (b"\x1b[c", b"\x1b[?62;22c"))
ROWS, COLUMNS = 25, 80
SIXTEEN = [False]  # the 16-colour terminal without bce (TERM=screen-256color) instead
# The standard colours' numbers (SGR 30-37, 90-97) of the PC's 16.
ANSI_OF_PC = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]


class Screen:
    """Just enough of a terminal to check what the frames drew: CUP, the relative moves, ED 2,
    ECH (in the pen's background, as a terminal with bce erases), SGR colours, UTF-8 text. A cell is (code point, foreground RGB, background RGB); None is the terminal's
    own colour."""

    def __init__(self):
        self.cells = [[(0x20, None, None)] * COLUMNS for _ in range(ROWS)]
        self.row = self.column = 0
        self.fg = self.bg = None
        self.pending = b""
        self.last = None  # the character just written, for REP

    def feed(self, data):
        data = self.pending + data
        self.pending = b""
        i, n = 0, len(data)
        while i < n:
            b = data[i]
            if b == 0x1B:
                if i + 1 >= n:
                    self.pending = data[i:]
                    return
                if data[i + 1] in b"_P]^X":  # a string (the probe's APC): up to its ST
                    end = data.find(b"\x1b\\", i + 2)
                    if end < 0:
                        self.pending = data[i:]
                        return
                    i = end + 2
                    continue
                if data[i + 1] != 0x5B:  # else only CSI is sent
                    i += 2
                    continue
                j = i + 2
                while j < n and not 0x40 <= data[j] <= 0x7E:
                    j += 1
                if j >= n:
                    self.pending = data[i:]
                    return
                last, self.last = self.last, None
                if chr(data[j]) == "b" and last is not None:
                    count = int(data[i + 2 : j] or b"1")
                    for _ in range(count):
                        self.put(last)
                else:
                    self.csi(data[i + 2 : j].decode("ascii"), chr(data[j]))
                i = j + 1
            elif b < 0x20:
                if b == 0x0D:
                    self.column = 0
                elif b == 0x0A:
                    self.row = min(self.row + 1, ROWS - 1)
                i += 1
            else:
                length = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
                if i + length > n:
                    self.pending = data[i:]
                    return
                self.put(ord(data[i : i + length].decode("utf-8")))
                self.last = self.cells[self.row][self.column - 1][0] \
                    if self.column <= COLUMNS else None
                i += length

    def put(self, ch):
        if self.column < COLUMNS and self.row < ROWS:
            self.cells[self.row][self.column] = (ch, self.fg, self.bg)
        self.column += 1

    def csi(self, params, final):
        if params.startswith("?") or " " in params:
            return  # modes and the cursor's shape: nothing drawn
        numbers = [int(p) if p else 0 for p in params.split(";")] if params else []
        if final == "H":
            self.row = (numbers[0] if numbers and numbers[0] else 1) - 1
            self.column = (numbers[1] if len(numbers) > 1 and numbers[1] else 1) - 1
        elif final in "ABCD":
            count = numbers[0] if numbers and numbers[0] else 1
            if final == "A":
                self.row = max(0, self.row - count)
            elif final == "B":
                self.row = min(ROWS - 1, self.row + count)
            elif final == "C":
                self.column += count
            else:
                self.column = max(0, self.column - count)
        elif final == "G":
            self.column = (numbers[0] if numbers and numbers[0] else 1) - 1
        elif final == "X":
            count = numbers[0] if numbers and numbers[0] else 1
            for column in range(self.column, min(COLUMNS, self.column + count)):
                self.cells[self.row][column] = (0x20, self.fg, self.bg)
        elif final == "J" and numbers == [2]:
            self.cells = [[(0x20, None, self.bg)] * COLUMNS for _ in range(ROWS)]
        elif final == "m":
            numbers = numbers or [0]
            k = 0
            while k < len(numbers):
                p = numbers[k]
                if p == 0:
                    self.fg = self.bg = None
                elif p in (38, 48) and k + 4 < len(numbers) and numbers[k + 1] == 2:
                    rgb = tuple(numbers[k + 2 : k + 5])
                    if p == 38:
                        self.fg = rgb
                    else:
                        self.bg = rgb
                    k += 4
                elif 30 <= p <= 37 or 90 <= p <= 97:
                    self.fg = ("ansi", p - 30 if p < 90 else p - 82)
                elif 40 <= p <= 47 or 100 <= p <= 107:
                    self.bg = ("ansi", p - 40 if p < 100 else p - 92)
                elif p == 39:
                    self.fg = None
                elif p == 49:
                    self.bg = None
                k += 1

    def matches(self, expected, palette):
        """Whether every cell shows the expected glyph and colours (a blank only its
        background)."""
        def colour(pc):
            return ("ansi", ANSI_OF_PC[pc]) if SIXTEEN[0] else palette[pc]

        for index, (glyph, fg, bg) in enumerate(expected):
            ch, shown_fg, shown_bg = self.cells[index // COLUMNS][index % COLUMNS]
            if ch != glyph or shown_bg != colour(bg):
                return False
            if fg >= 0 and shown_fg != colour(fg):
                return False
        return True


class Telskar:
    """telskar --terminal on a pty of its own."""

    def __init__(self, binary, argv=None):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        env = dict(os.environ, TERM="xterm-256color", COLORTERM="truecolor")
        if SIXTEEN[0]:
            env["TERM"] = "screen-256color"
            del env["COLORTERM"]
        self.stderr = open(os.devnull, "wb")
        self.start = time.perf_counter()
        self.process = subprocess.Popen(
            argv or [binary, "--terminal"], stdin=slave, stdout=slave, stderr=self.stderr,
            env=env, start_new_session=True, close_fds=True)
        os.close(slave)
        self.master = master
        self.pid = self.process.pid
        self.screen = Screen()
        self.total_bytes = 0
        self.raw = None  # a list to keep what read_until reads, when one is wanted
        self.asked = b""  # the tail of the output, where a query may be cut between reads
        self.answers = ANSWERS
        self.asked_count = {}  # the queries answered in turn, and how often they came
        self.first_byte_at = None  # when the first output came
        self.answered_at = None  # when the last answer to a query went

    def answer(self, chunk):
        """Answers the queries in what the program wrote."""
        if self.first_byte_at is None:
            self.first_byte_at = time.perf_counter()
        seen = self.asked + chunk
        for query, reply in self.answers:
            # A query cut between two reads is found once whole, and only once.
            start = max(0, len(self.asked) - len(query) + 1)
            for _ in range(seen.count(query, start)):
                if isinstance(reply, tuple):  # answers in turn, the last one from then on
                    asked = self.asked_count.get(query, 0)
                    self.asked_count[query] = asked + 1
                    os.write(self.master, reply[min(asked, len(reply) - 1)])
                else:
                    os.write(self.master, reply)
                self.answered_at = time.perf_counter()
        self.asked = seen[-16:]

    def write(self, data):
        now = time.perf_counter()
        os.write(self.master, data)
        return now

    def read_for(self, seconds):
        """Everything written within the next seconds; returns its size."""
        until = time.perf_counter() + seconds
        got = 0
        while True:
            left = until - time.perf_counter()
            if left <= 0:
                return got
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                chunk = os.read(self.master, 65536)
                self.answer(chunk)
                self.screen.feed(chunk)
                if self.raw is not None:
                    self.raw.append(chunk)
                got += len(chunk)
                self.total_bytes += len(chunk)

    def read_until(self, expected, palette, timeout_s=5.0):
        """Reads frames until the screen is the expected one at the end of a frame. Returns
        (time the last byte arrived, bytes read)."""
        until = time.perf_counter() + timeout_s
        got = 0
        unread = b""  # read but not yet played: playing is slow, so only at a frame's end
        arrived = None
        while time.perf_counter() < until:
            # A frame without brackets (a start-up probe answered too late for them, on a busy
            # machine) is played once the output has paused.
            pause = 0.05 if unread else until - time.perf_counter()
            ready, _, _ = select.select([self.master], [], [],
                                        max(0, min(pause, until - time.perf_counter())))
            if not ready:
                if not unread:
                    break
                self.screen.feed(unread)
                unread = b""
                if self.screen.matches(expected, palette):
                    return arrived, got
                continue
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                break
            arrived = time.perf_counter()
            if not chunk:
                break
            self.answer(chunk)
            got += len(chunk)
            self.total_bytes += len(chunk)
            if self.raw is not None:
                self.raw.append(chunk)
            unread += chunk
            if unread.endswith(FRAME_END):
                self.screen.feed(unread)
                unread = b""
                if self.screen.matches(expected, palette):
                    return arrived, got
        raise RuntimeError("the expected screen never came (%d bytes read)" % got)

    def step(self, key, expected, palette, settle_s=0.02):
        """Types the key, reads until the expected screen, then lets the output settle (a key
        that came before the next wait had begun would be a key typed ahead, which that wait
        does not take as its press). Returns (time sent, time arrived, bytes read)."""
        sent = self.write(key)
        arrived, count = self.read_until(expected, palette)
        self.read_for(settle_s)
        return sent, arrived, count

    def quit(self):
        try:
            os.write(self.master, b"q")
            self.read_for(0.2)
            self.process.wait(timeout=5)
        except Exception:
            self.process.kill()
            self.process.wait()
        finally:
            os.close(self.master)
            self.stderr.close()


def frame_parts(frame):
    """Where a frame's bytes go: text, colour changes (SGR), cursor moves, erases, and the rest
    (the synchronized-output brackets, the cursor's visibility)."""
    parts = {"text": 0, "colour": 0, "moves": 0, "erase": 0, "other": 0}
    i, n = 0, len(frame)
    while i < n:
        if frame[i] == 0x1B:
            j = i + 2
            while j < n and not 0x40 <= frame[j] <= 0x7E:
                j += 1
            final = chr(frame[j]) if j < n else ""
            body = frame[i + 2 : j]
            kind = ("other" if body.startswith(b"?") or b" " in body else "colour" if final == "m"
                    else "moves" if final in "HABCDGd" else "erase" if final == "X" else "other")
            parts[kind] += j + 1 - i
            i = j + 1
        else:
            parts["text"] += 1
            i += 1
    return parts


def session(args, cells, palette, rounds, idle_windows, measure_bytes):
    """One run of telskar: idle at the menu, rounds of the colour chart, lone Escs. Returns its
    figures; latencies as lists."""
    out = {}
    t = Telskar(args.telskar)
    frames = {}
    try:
        t.raw = []
        _, count = t.read_until(cells["menu"], palette)
        # What comes before the first frame sets the terminal up (the start-up probe, modes):
        # counted on its own, not against the frame's bound.
        first = b"".join(t.raw)
        setup = max(0, first.find(FRAME_BEGIN))
        out["bytes_setup"], out["bytes_menu"] = setup, count - setup
        if measure_bytes:
            frames["menu"] = frame_parts(first[setup:])
        t.raw = None
        # Idle at the menu: no byte written, next to no CPU, no wake-ups.
        t.read_for(0.5)
        read = [0]

        def reading(seconds):
            read[0] += t.read_for(seconds)

        out["idle_menu"] = [Sampler(t.pid).over(args.idle_s, reading)
                            for _ in range(idle_windows)]
        idle_bytes = read[0]
        # A key that chooses nothing changes nothing on the screen: nothing may be written.
        t.write(b"x")
        idle_bytes += t.read_for(0.3)
        out["bytes_unchanged"] = idle_bytes

        panel, chart, menu_again = [], [], []
        for round_number in range(rounds):
            record = measure_bytes and round_number == 0
            for key, name, times in ((b"c", "color-panel", panel), (b" ", "chart", chart),
                                     (b" ", "menu-again", menu_again)):
                t.raw = [] if record else None
                sent, arrived, count = t.step(key, cells[name], palette)
                times.append((arrived - sent) * 1000)
                if record:
                    out["bytes_" + name.replace("-", "_")] = count
                    frames[name] = frame_parts(b"".join(t.raw))
                t.raw = None
        out["key_panel"], out["key_chart"], out["key_menu"] = panel, chart, menu_again

        # Waiting at the chart, and at the notice (this terminal shows no pixels, so the
        # alignment test is refused): the cost of a wait without a time limit and of a timed one.
        t.step(b"c", cells["color-panel"], palette)
        t.step(b" ", cells["chart"], palette, 0.5)
        out["idle_chart"] = [Sampler(t.pid).over(args.idle_s, t.read_for)]
        t.step(b" ", cells["menu-again"], palette)
        t.step(b"a", cells["notice"], palette, 0.5)
        out["idle_notice"] = [Sampler(t.pid).over(args.idle_s, t.read_for)]
        t.step(b" ", cells["menu-dots"], palette)

        # A lone Esc leaves the colour panel once the decoder has waited out a sequence.
        esc = []
        for _ in range(10):
            t.step(b"c", cells["color-panel"], palette)
            sent, arrived, _ = t.step(b"\x1b", cells["chart"], palette)
            esc.append((arrived - sent) * 1000)
            t.step(b" ", cells["menu-again"], palette)
        out["esc"] = esc
        out["peak_rss_kb"] = status(t.pid, "VmHWM")
    finally:
        t.quit()
    out["frames"] = frames
    return out


def sixteen_bytes(args, cells, palette, answers=ANSWERS, notice=False):
    """The bytes of the first menu, the colour panel, the chart and the menu again (and the
    notice that a terminal without pixels gets for the alignment test)."""
    t = Telskar(args.telskar)
    t.answers = answers
    written = {}
    try:
        t.raw = []
        _, count = t.read_until(cells["menu"], palette)
        written["menu"] = count - max(0, b"".join(t.raw).find(FRAME_BEGIN))
        t.raw = None
        t.read_for(0.3)
        for key, name in ((b"c", "color-panel"), (b" ", "chart"), (b" ", "menu-again"))\
                + (((b"a", "notice"),) if notice else ()):
            _, _, written[name] = t.step(key, cells[name], palette, 0.3)
    finally:
        t.quit()
    return written


def digits(n):
    return len(str(n))


def counted(n):
    """CSI, a count left out when it is 1, and the final byte."""
    return 3 + (0 if n == 1 else digits(n))


def move_bytes(r1, c1, r2, c2):
    """The fewest bytes that move the cursor from (r1, c1) to (r2, c2), 1-based: CUP, or one
    vertical (LF, CUD, CUU, VPA) and one horizontal move (CR, BS, CUF, CUB, CHA)."""
    if (r1, c1) == (r2, c2):
        return 0
    cup = 3 + (0 if r2 == 1 and c2 == 1 else digits(r2) if c2 == 1
               else 1 + (0 if r2 == 1 else digits(r2)) + digits(c2))
    vertical = (0 if r2 == r1 else min(r2 - r1, counted(r2 - r1), counted(r2)) if r2 > r1
                else min(counted(r1 - r2), counted(r2)))
    horizontal = (0 if c2 == c1 else min(counted(c2 - c1), counted(c2)) if c2 > c1
                  else 1 if c2 == 1 else min(c1 - c2, counted(c1 - c2), counted(c2)))
    return min(cup, vertical + horizontal)


def rep_bound(after, palette):
    """The least bytes that draw the whole screen after one clear, with REP: the clear in the
    colours of the best blank (its background's SGR and CSI 2 J); then, per run of equal cells
    within a row that the clear leaves wrong, the character and a REP for the rest (a blank run
    also as ECH), each at its fewest bytes; the least 24-bit SGR before a run, in reading order;
    between runs the least cursor move or the cells between written again. Brackets and the
    cursor's visibility are not counted. No encoder that sends the screen in full in reading
    order, as the program does, can use fewer."""
    def sgr(params):
        return len("\x1b[" + ";".join(params) + "m") if params else 0

    def colour(base, pc):
        return "%d;2;%d;%d;%d" % ((base,) + tuple(palette[pc]))

    best = None
    for clear in sorted({bg for glyph, _, bg in after if glyph == 0x20}):
        total = sgr([colour(48, clear)]) + len("\x1b[2J")
        fg, bg = None, clear
        at = None  # where the cursor stands: (row, column), column 81 a pending wrap
        for row in range(ROWS):
            column = 0
            while column < COLUMNS:
                glyph, cell_fg, cell_bg = after[row * COLUMNS + column]
                if glyph == 0x20 and cell_bg == clear:
                    column += 1
                    continue
                run = 1
                while column + run < COLUMNS and after[row * COLUMNS + column + run] == \
                        (glyph, cell_fg, cell_bg):
                    run += 1
                # The move there, from where the last run ended.
                if at is None:
                    total += move_bytes(0, 0, row + 1, column + 1)
                elif at != (row + 1, column + 1) and not (at == (row, COLUMNS + 1)
                                                          and column == 0):
                    r, c = at if at[1] <= COLUMNS else (at[0], COLUMNS)
                    move = move_bytes(r, c, row + 1, column + 1)
                    if r == row + 1:
                        gap = sum(len(chr(g).encode("utf-8"))
                                  for g, _, _ in after[row * COLUMNS + c - 1:row * COLUMNS + column])
                        move = min(move, gap)
                    total += move
                blank = glyph == 0x20
                params = []
                if not blank and cell_fg != fg:
                    params.append(colour(38, cell_fg))
                    fg = cell_fg
                if cell_bg != bg:
                    params.append(colour(48, cell_bg))
                    bg = cell_bg
                total += sgr(params)
                size = len(chr(glyph).encode("utf-8"))
                written = size + (min((run - 1) * size, counted(run - 1)) if run > 1 else 0)
                total += min(written, counted(run)) if blank else written
                column += run
                at = (row + 1, column + 1)
        best = total if best is None else min(best, total)
    return best


def rep_bound_is_sound():
    """The REP-aware bound of small screens counted by hand (grey on black, the palette's 7 on 0):
    the clear alone is its black's SGR and CSI 2 J, 17 bytes."""
    palette = [(0, 0, 0)] * 16
    palette[7] = (170, 170, 170)
    blank = (0x20, -1, 0)
    x = (ord("x"), 7, 0)
    first = 17 + 3 + 19 + 1  # the clear, CSI H, the grey's SGR, x
    cases = (("nothing but black blanks", {}, 17),
             ("one x", {0: x}, first),
             ("ten x: one and REP 9", {k: x for k in range(10)}, first + 4),
             ("x, three blanks (written again), x", {0: x, 4: x}, first + 3 + 1),
             ("x, then x on the next row's start (LF, CR)", {0: x, COLUMNS: x}, first + 2 + 1))
    sound = True
    for what, changed, expected in cases:
        screen = [blank] * (ROWS * COLUMNS)
        for k, cell in changed.items():
            screen[k] = cell
        got = rep_bound(screen, palette)
        if got != expected:
            print("terminal_bench: REP bound of %s: %d bytes, %d expected" % (what, got, expected),
                  file=sys.stderr)
            sound = False
    return sound


def kitty_8k(args, cells, palette):
    """Peak memory over a journey on a kitty terminal of 8K: the alignment panel and the pattern
    as images of the largest factors, then the menu again."""
    t = Telskar(args.telskar)
    t.answers = KITTY_8K_ANSWERS
    try:
        t.read_until(cells["menu"], palette)
        t.raw = []
        for key in (b"a", b" "):
            t.write(key)
            t.read_for(1.5)
        t.write(b" ")
        t.read_until(cells["menu"], palette)
        shown = b"".join(t.raw)
        peak = status(t.pid, "VmHWM")
    finally:
        t.quit()
    return {"kitty_8k_peak_rss_kb": peak, "kitty_8k_images": shown.count(KITTY_IMAGE),
            "kitty_8k_bytes": len(shown)}


# A journey of the soak: the colour panel, the chart and the menu again; then the alignment test,
# which a pty without pixels refuses with its notice, and the menu after it.
JOURNEY = ((b"c", "color-panel"), (b" ", "chart"), (b" ", "menu-again"), (b"a", "notice"),
           (b" ", "menu-dots"))


def soak(args, cells, palette, journeys, every=100):
    """Journeys one after the other in one session: VmRSS (and VmHWM) at the menu after every
    `every` journeys, and the key to frame time of every key, summarised per `every` journeys.
    Memory that grows with use, or a frame that slows down, shows as growth from the first
    stretch to the last."""
    t = Telskar(args.telskar)
    marks, hundreds, per_key = [], [], {name: [] for _, name in JOURNEY}
    started = time.perf_counter()
    try:
        t.read_until(cells["menu"], palette)
        t.read_for(0.3)
        times = []
        for journey in range(1, journeys + 1):
            for key, name in JOURNEY:
                sent, arrived, _ = t.step(key, cells[name], palette)
                times.append((arrived - sent) * 1000)
                per_key[name].append(times[-1])
            if journey % every == 0:
                marks.append({"journey": journey, "rss_kb": status(t.pid, "VmRSS"),
                              "hwm_kb": status(t.pid, "VmHWM")})
                hundreds.append(statistics.median(times))
                times = []
    finally:
        t.quit()
    first, last = marks[0], marks[-1]
    return {"journeys": journeys, "every": every, "marks": marks,
            "median_ms_per_stretch": [round(v, 4) for v in hundreds],
            "rss_growth_kb": last["rss_kb"] - first["rss_kb"],
            "hwm_growth_kb": last["hwm_kb"] - first["hwm_kb"],
            "first_median_ms": hundreds[0], "last_median_ms": hundreds[-1],
            "key_median_ms": {name: statistics.median(v) for name, v in per_key.items()},
            "keys": len(JOURNEY) * journeys, "seconds": time.perf_counter() - started}


def writer_script(pieces):
    """A script for bench/replay_writer: (kind, bytes) pairs, kind b"W" (write), b"A" (wait for
    a DA1 answer) or b"K" (wait for a key)."""
    return b"".join(kind + struct.pack("<I", len(data)) + data for kind, data in pieces)


def start_pieces(raw):
    """The bytes a start wrote up to the menu, as the writer plays them: each DA1 query closes a
    round of the probe, whose answer the program waits for before it goes on."""
    pieces, at = [], 0
    while True:
        end = raw.find(DA1, at)
        if end < 0:
            break
        pieces += [(b"W", raw[at:end + len(DA1)]), (b"A", b"")]
        at = end + len(DA1)
    # Then it waits for the driver's q, as the program does, so that the pty stays open.
    return pieces + [(b"W", raw[at:]), (b"K", b"")]


def time_key_rounds(term, keys, frames, rounds, times):
    """Each round presses the keys in turn, each read to the last byte of its frame; the key to
    that byte, in ms, goes to times["panel"] and times["pattern"] (the key back to the menu is
    only read)."""
    for _ in range(rounds):
        for key, frame, name in zip(keys, frames, ("panel", "pattern", None)):
            sent = term.write(key)
            arrived = read_count(term, len(frame))
            if name:
                times[name].append((arrived - sent) * 1000)
            term.read_for(0.02)


def read_count(t, count, timeout_s=10.0):
    """Reads until `count` more bytes came; the time the last of them arrived."""
    until = time.perf_counter() + timeout_s
    got, arrived = 0, None
    while got < count:
        left = until - time.perf_counter()
        if left <= 0:
            raise RuntimeError("%d of %d bytes came" % (got, count))
        ready, _, _ = select.select([t.master], [], [], left)
        if not ready:
            continue
        chunk = os.read(t.master, 65536)
        arrived = time.perf_counter()
        if not chunk:
            raise RuntimeError("the output ended after %d of %d bytes" % (got, count))
        t.answer(chunk)
        got += len(chunk)
    return arrived


def kitty_keys(args, cells, palette, answers, rounds):
    """Key to the last byte of the alignment panel's and the pattern's kitty images, each in turn
    with the bound: replay_writer writing the very bytes of each frame on each key, on the same
    kind of pty. The first round records the frames (its images are encoded then; the rest are
    the kept ones)."""
    keys = (b"a", b" ", b" ")  # the panel, the pattern, the menu again
    t = Telskar(args.telskar)
    t.answers = answers
    frames = []
    times = {"panel": [], "pattern": []}
    try:
        t.raw = []
        t.read_until(cells["menu"], palette)
        before_menu = b"".join(t.raw)
        t.read_for(0.3)
        for key in keys:
            t.raw = []
            t.write(key)
            t.read_for(0.5 if key == b" " else 1.0)
            frames.append(b"".join(t.raw))
        t.raw = None
        time_key_rounds(t, keys, frames, rounds, times)
    finally:
        t.quit()
    bound = {"panel": [], "pattern": []}
    pieces = [(b"W", before_menu)]
    for _ in range(rounds):
        for frame in frames:
            pieces += [(b"K", b""), (b"W", frame)]
    pieces.append((b"K", b""))  # the driver's q
    with tempfile.NamedTemporaryFile(prefix="telskar-keys-", suffix=".script") as script:
        script.write(writer_script(pieces))
        script.flush()
        w = Telskar(args.telskar, [args.writer, script.name])
        w.answers = ()  # what the program was answered is no key to the writer
        try:
            read_count(w, len(before_menu))
            w.read_for(0.3)
            time_key_rounds(w, keys, frames, rounds, bound)
        finally:
            w.quit()
    out = {}
    for name in ("panel", "pattern"):
        out[name + "_ms"] = statistics.median(times[name])
        out[name + "_bound_ms"] = statistics.median(bound[name])
        out[name + "_ms_all"] = [round(v, 3) for v in times[name]]
        out[name + "_bound_ms_all"] = [round(v, 3) for v in bound[name]]
    out["panel_bytes"], out["pattern_bytes"] = len(frames[0]), len(frames[1])
    out["images"] = sum(f.count(KITTY_IMAGE) for f in frames)
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("telskar", nargs="?")
    parser.add_argument("frame_bounds", nargs="?")
    parser.add_argument("--check-bounds", action="store_true",
                        help="only the REP-aware bound against small screens counted by hand")
    parser.add_argument("--rounds", type=int, default=34, help="colour chart rounds a session")
    parser.add_argument("--starts", type=int, default=20)
    parser.add_argument("--sessions", type=int, default=3)
    parser.add_argument("--idle-s", type=float, default=10.0)
    parser.add_argument("--bytes-rep", action="store_true",
                        help="only the bytes of the frames, on a terminal that has REP, against "
                        "the visible characters and the least SGR")
    parser.add_argument("--kitty-8k", action="store_true",
                        help="only the peak memory of a journey on a kitty terminal of 8K")
    parser.add_argument("--kitty-keys", action="store_true",
                        help="only the key to the last byte of each kitty image, at 1 x 2 and "
                        "on a terminal of 8K, against the writer of the same bytes")
    parser.add_argument("--soak", type=int, metavar="JOURNEYS",
                        help="only the soak: this many journeys in one session (a multiple of "
                        "100), memory and key to frame times per 100")
    parser.add_argument("--writer", help="bench/replay_writer, the bound of the timings")
    parser.add_argument("--bytes-sixteen", action="store_true",
                        help="only the bytes of the frames, on a 16-colour terminal without bce "
                        "(TERM=screen-256color), against that terminal's bounds")
    args = parser.parse_args()
    if args.check_bounds:
        sys.exit(0 if rep_bound_is_sound() else 1)
    if not args.telskar or not args.frame_bounds:
        parser.error("TELSKAR and FRAME_BOUNDS are needed")

    shown = json.loads(subprocess.run([args.frame_bounds], check=True, capture_output=True).stdout)
    screens = {s["name"]: s for s in shown}
    palette = [tuple(c) for c in screens["palette"]["cells"]]
    cells = {name: [tuple(c) for c in s["cells"]] for name, s in screens.items()}
    out = {}
    if args.bytes_rep:
        run = sixteen_bytes(args, cells, palette, REP_ANSWERS, notice=True)
        for name in ("menu", "color-panel", "chart", "menu-again", "notice"):
            key = name.replace("-", "_")
            out["bytes_" + key] = run[name]
            out["bound_" + key] = rep_bound(cells[name], palette)
        json.dump(out, sys.stdout, indent=1)
        print()
        return
    if args.kitty_keys:
        rounds = max(5, args.rounds // 2)
        out = {"kitty_1x2": kitty_keys(args, cells, palette, KITTY_1X2_ANSWERS, rounds),
               "kitty_8k": kitty_keys(args, cells, palette, KITTY_8K_ANSWERS, rounds)}
        json.dump(out, sys.stdout, indent=1)
        print()
        return
    if args.soak:
        if args.soak < 200 or args.soak % 100:
            parser.error("--soak takes a multiple of 100 journeys, at least 200")
        json.dump(soak(args, cells, palette, args.soak), sys.stdout, indent=1)
        print()
        return
    if args.kitty_8k:
        json.dump(kitty_8k(args, cells, palette), sys.stdout, indent=1)
        print()
        return
    if args.bytes_sixteen:
        SIXTEEN[0] = True
        run = sixteen_bytes(args, cells, palette)
        for name in ("menu", "color-panel", "chart", "menu-again"):
            key = name.replace("-", "_")
            out["bytes_" + key] = run[name]
            out["bound_" + key] = screens[name]["bound16"]
        json.dump(out, sys.stdout, indent=1)
        print()
        return

    # Start to the menu fully drawn, over fresh starts, in turn with the bound: replay_writer
    # writing the very bytes the first start wrote up to the menu, in the same pieces, waiting
    # for the answers to the probe's rounds as the program must, on the same kind of pty.
    starts, bound_starts = [], []
    # The same starts in three parts: to the first byte (loading, setting up), the probe's round
    # trips (from the first byte to the last answer), from the last answer to the menu's last
    # byte (taking the answers, building and writing the frame).
    parts = {"program": {"first_byte": [], "probe": [], "frame": []},
             "writer": {"first_byte": [], "probe": [], "frame": []}}

    def split(t, arrived, into):
        into["first_byte"].append((t.first_byte_at - t.start) * 1000)
        into["probe"].append((t.answered_at - t.first_byte_at) * 1000)
        into["frame"].append((arrived - t.answered_at) * 1000)

    with tempfile.NamedTemporaryFile(prefix="telskar-start-", suffix=".script") as script:
        for _ in range(args.starts):
            t = Telskar(args.telskar)
            t.raw = [] if not bound_starts and not starts else None
            arrived, _ = t.read_until(cells["menu"], palette)
            starts.append((arrived - t.start) * 1000)
            split(t, arrived, parts["program"])
            if t.raw is not None:
                script.write(writer_script(start_pieces(b"".join(t.raw))))
                script.flush()
            t.quit()
            bound = Telskar(args.telskar, [args.writer, script.name])
            arrived, _ = bound.read_until(cells["menu"], palette)
            bound_starts.append((arrived - bound.start) * 1000)
            split(bound, arrived, parts["writer"])
            bound.quit()
    out["start_ms"] = statistics.median(starts)
    out["start_ms_all"] = [round(v, 2) for v in starts]
    out["start_bound_ms"] = statistics.median(bound_starts)
    out["start_bound_ms_all"] = [round(v, 2) for v in bound_starts]
    for who, figures in parts.items():
        for part, values in figures.items():
            out["start_%s_%s_ms" % (part, who)] = statistics.median(values)

    # Sessions: each idles once, runs its rounds and its Escs; medians over the sessions, and
    # the latencies pooled.
    runs = [session(args, cells, palette, args.rounds, 1, True) for _ in range(args.sessions)]
    summarize_idle(out, {where: [v for run in runs for v in run["idle_" + where]]
                         for where in ("menu", "chart", "notice")})
    for name in ("peak_rss_kb", "bytes_setup", "bytes_menu", "bytes_color_panel", "bytes_chart",
                 "bytes_menu_again"):
        out[name] = statistics.median(run[name] for run in runs)
        out[name + "_all"] = [run[name] for run in runs]
    out["bytes_unchanged"] = max(run["bytes_unchanged"] for run in runs)
    for name in ("key_panel", "key_chart", "key_menu", "esc"):
        summarize_times(out, name, [v for run in runs for v in run[name]])
    out["frames"] = runs[0]["frames"]

    for name in ("menu", "color-panel", "chart", "menu-again"):
        out["bound_" + name.replace("-", "_")] = screens[name]["bound"]
    json.dump(out, sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main()
