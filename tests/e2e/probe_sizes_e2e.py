#!/usr/bin/env python3
"""Sizes the terminal tells, end to end: the built telskar on a pty of the test's own that answers
as a hostile or an ordinary terminal would, resized while the program runs. The sizes a terminal
answers are outside input (bounded before use, never a hang or gigabytes); a resize during the
start-up probe is followed; the picture's fit is judged when the pattern is asked for; a size
notice keeps the keys from the hidden screen; every failure gives the terminal back.

    probe_sizes_e2e.py list
    probe_sizes_e2e.py TELSKAR CASE
"""

import os
import re
import resource
import signal
import subprocess
import sys
import termios
import time

from harness.cases import Skipped, run
from harness.replies import (COLOR_TITLE, DA1, FAREWELL, KITTY_DA, KITTY_IMAGE, KITTY_OK, MENU,
    POP, PUSH, REFUSED, SIZE_NOTICE, VT340_DA, kitty_sizes)
from harness.pty import Terminal
from probe_e2e import check

HUGE = 2147483647
# The peak memory allowed for the largest picture.
PEAK_LIMIT_KB = 200 * 1024

def kitty(width, height):
    """kitty's answers for a text area of width x height pixels."""
    return (KITTY_DA, KITTY_OK + b"\x1b[4;%d;%dt" % (height, width) + KITTY_DA)


def Pty(binary, answers, **options):  # noqa: N802  (it stands for the class it makes)
    """The answering terminal as these cases use it: its side of the pty kept open (the modes
    are read there), telskar's stderr kept."""
    return Terminal(binary, answers, keep_slave=True, stderr=subprocess.PIPE, **options)


def check_restored(t):
    check(termios.tcgetattr(t.slave) == t.modes_before, "the terminal's modes as they were")
    if PUSH in t.out:
        check(POP in t.out[t.out.rindex(PUSH):], "the kitty keyboard popped")


def menu_after(mark):
    return lambda out: MENU in out[mark:]


def case_huge_answers(binary, which):
    # 2^31 - 1 pixels from CSI 14 t (kitty forced: the size is all it needs) or XTSMGRAPHICS
    # (sixel by DA1): bogus, believed as no size. The menu comes at once; SIGTERM then ends the
    # run within a second, the terminal given back.
    if which == "text_area":
        answers = (VT340_DA, b"\x1b[4;%d;%dt" % (HUGE, HUGE) + VT340_DA)
        options = ["--graphics", "kitty"]
    else:
        answers = (VT340_DA, b"\x1b[?2;0;%d;%dS" % (HUGE, HUGE) + VT340_DA)
        options = []
    with Pty(binary, answers, options=options) as t:
        check(t.pump(1, menu_after(0)), "the menu within a second of the start")
        t.type(b"a")
        check(t.pump(3, lambda out: REFUSED in out), "no believable size: the pattern is refused")
        t.process.send_signal(signal.SIGTERM)
        asked = time.monotonic()
        code = t.wait_end(1)
        check(code is not None and time.monotonic() - asked < 1, "SIGTERM ends it within a second")
        check(code == -signal.SIGTERM, f"ended by SIGTERM (status {code})")
        check_restored(t)


def case_kitty_8k(binary):
    # kitty forced with a text area of 20,000 x 20,000 pixels: believed, but the picture is made
    # for 7,680 x 4,320 at most, where 9 x 21 (5,760 x 4,200) is the largest within 10% of 4:3.
    with Pty(binary, (VT340_DA, b"\x1b[4;20000;20000t" + VT340_DA),
             options=["--graphics", "kitty"]) as t:
        check(t.pump(3, menu_after(0)), "the menu")
        t.type(b"a")
        check(t.pump(10, lambda out: (5760, 4200) in kitty_sizes(out)),
              "the panel as a 5760 x 4200 image")
        peak = t.peak_kb()
        check(peak < PEAK_LIMIT_KB, f"peak memory {peak} kB, under {PEAK_LIMIT_KB} kB")
        t.type(b"q")
        t.pump(0.3)
        t.process.send_signal(signal.SIGTERM)
        check(t.wait_end(2) == -signal.SIGTERM, "SIGTERM ends it")
        check_restored(t)


def case_kernel_pixels(binary):
    # The kernel's pixel fields at 65,535 x 65,535 with --graphics kitty and no answered size:
    # bogus, so there is no size at all and the pattern is refused, in little memory.
    with Pty(binary, (VT340_DA, VT340_DA), pixels=(65535, 65535),
             options=["--graphics", "kitty"]) as t:
        check(t.pump(3, menu_after(0)), "the menu")
        t.type(b"a")
        check(t.pump(5, lambda out: REFUSED in out), "the pattern refused")
        peak = t.peak_kb()
        check(peak < PEAK_LIMIT_KB, f"peak memory {peak} kB, under {PEAK_LIMIT_KB} kB")
        t.type(b" ")
        t.pump(1, lambda out: out.count(MENU) >= 2)
        t.type(b"q")
        check(t.wait_end(3) == 0, "exit 0")


def sanitized(binary):
    """Whether the binary carries AddressSanitizer, whose allocator ends the process itself when
    memory runs out instead of letting the program see the failure."""
    with open(binary, "rb") as program:
        return b"__asan_init" in program.read()


def case_out_of_memory(binary):
    # Under a memory limit set at the program's size once the menu is up, the kitty image for 8K
    # (its deflate state alone is some hundreds of kilobytes) cannot be allocated: the program
    # ends with a message and exit 1, the terminal given back (modes, keyboard).
    if sanitized(binary):
        raise Skipped("a sanitized build's allocator ends the process itself when memory runs out")
    with Pty(binary, kitty(20000, 20000)) as t:
        check(t.pump(3, lambda out: MENU in out and PUSH in out), "the menu, the keyboard pushed")
        with open(f"/proc/{t.process.pid}/status") as status:
            size_kb = next(int(line.split()[1]) for line in status if line.startswith("VmSize:"))
        limit = size_kb * 1024
        resource.prlimit(t.process.pid, resource.RLIMIT_AS, (limit, limit))
        t.type(b"a")
        code = t.wait_end(10)
        check(code == 1, f"exit 1 after the allocation failed (status {code})")
        check("out of memory" in t.error_output(), "the message says so")
        check_restored(t)


def case_probe_resize(binary, change):
    # The terminal changes size while the probe waits for its answers (as a grow request is
    # honoured one round trip later over ssh): the program follows the size after the probe.
    start, later = {"grow": ((24, 80), (26, 80)), "shrink": ((26, 80), (20, 60))}[change]

    def resize_at_first_da1(t, count):
        if count == 1:
            t.resize(*later)
            time.sleep(0.05)

    with Pty(binary, kitty(640, 416), rows=start[0], columns=start[1],
             on_da1=resize_at_first_da1) as t:
        if change == "grow":
            check(t.pump(3, menu_after(0)), "grown during the probe: the menu")
            check(b"has 80 \xc3\x97 24" not in t.out[t.out.index(DA1):],
                  "no notice of the old size after the probe")
        else:
            check(t.pump(3, lambda out: b"has 60 \xc3\x97 20" in out),
                  "shrunk during the probe: the notice tells the new size")
            check(MENU not in t.out, "no menu drawn into the smaller terminal")
            t.resize(26, 80)
            check(t.pump(3, menu_after(0)), "the menu once there is room")
        t.type(b"q")
        check(t.wait_end(3) == 0, "exit 0")


def case_small_at_start(binary):
    # Started at 60 x 20 cells (480 x 320 pixels), then enlarged: the pattern is shown, not
    # refused, since the terminal answered the graphics queries and now has room.
    with Pty(binary, kitty(480, 320), rows=20, columns=60) as t:
        check(t.pump(3, lambda out: SIZE_NOTICE in out), "the size notice")
        t.resize(26, 80, kitty(640, 416))
        check(t.pump(3, menu_after(0)), "the menu once there is room")
        t.type(b"a")
        check(t.pump(5, lambda out: (640, 400) in kitty_sizes(out)),
              "the panel as the 1 x 2 image")
        check(REFUSED not in t.out, "not refused")
        t.type(b" ")
        check(t.pump(5, lambda out: out.count(KITTY_IMAGE) >= 2), "the pattern")
        t.type(b" ")
        check(t.pump(5, menu_after(t.out.rindex(KITTY_IMAGE))), "the menu again")
        # Too few pixels when A is asked for (cells of 6 x 16): refused then, granted later.
        mark = len(t.out)
        t.resize(30, 100, kitty(600, 480))
        t.pump(1, menu_after(mark))
        mark = len(t.out)
        t.type(b"a")
        check(t.pump(5, lambda out: REFUSED in out[mark:]), "too few pixels at A: refused")
        t.type(b" ")
        check(t.pump(5, menu_after(mark)), "the menu")
        t.type(b"q")
        check(t.wait_end(3) == 0, "exit 0")


def image_at(out, index):
    """The index-th kitty image sent, all its chunks; None while it is not all in."""
    at = -1
    for _ in range(index + 1):
        at = out.find(KITTY_IMAGE, at + 1)
        if at < 0:
            return None
    end = at
    while True:
        close = out.find(b"\x1b\\", end)
        if close < 0:
            return None
        keys = out[end:out.find(b";", end)]
        end = close + 2
        if b"m=1" not in keys:
            return out[at:end]


def case_notice_keys(binary, leave):
    # While a size notice hides the screen, keys are dropped: Y at the hidden panel does not end
    # it, C at the hidden menu opens nothing. Q, D or Esc at the notice ends the run at once,
    # exit 0, with no farewell (its screen could not be shown).
    with Pty(binary, kitty(640, 416)) as t:
        check(t.pump(3, menu_after(0)), "the menu")
        t.type(b"\x1b[97u")  # a, as the kitty keyboard reports it
        check(t.pump(5, lambda out: image_at(out, 0) is not None), "the panel")
        panel = image_at(t.out, 0)
        mark = len(t.out)
        t.resize(24, 80, kitty(640, 384))
        check(t.pump(3, lambda out: b"has 80 \xc3\x97 24. Make it larger, or" in out[mark:]
                     and b"press Q to leave." in out[mark:]), "the notice says how to leave")
        t.type(b"\x1b[121u")  # y
        t.pump(0.5)
        mark = len(t.out)
        t.resize(26, 80, kitty(640, 416))
        check(t.pump(3, lambda out: image_at(out[mark:], 0) is not None), "the screen again")
        check(image_at(t.out[mark:], 0) == panel, "still the panel: the Y was dropped")
        t.type(b"\x1b[32u")
        check(t.pump(5, lambda out: out[mark:].count(KITTY_IMAGE) >= 2), "space: the pattern")
        t.type(b"\x1b[32u")
        mark = len(t.out)
        check(t.pump(5, menu_after(mark)), "the menu")
        mark = len(t.out)
        t.resize(24, 80, kitty(640, 384))
        check(t.pump(3, lambda out: SIZE_NOTICE in out[mark:]), "the notice at the menu")
        t.type(b"\x1b[99u")  # c
        t.pump(0.5)
        t.resize(26, 80, kitty(640, 416))
        check(t.pump(3, menu_after(mark)), "the menu again")
        check(COLOR_TITLE not in t.out[mark:], "the C was dropped")
        mark = len(t.out)
        t.resize(24, 80, kitty(640, 384))
        check(t.pump(3, lambda out: SIZE_NOTICE in out[mark:]), "the notice")
        mark = len(t.out)
        t.type(leave)
        check(t.wait_end(2) == 0, f"{leave!r} at the notice: exit 0")
        check(FAREWELL in t.out[mark:], "the farewell, as at any end")
        check_restored(t)


def case_no_sigwinch(binary):
    # A terminal that grows with no SIGWINCH (a program without a controlling terminal gets
    # none): the size is read again twice a second while the notice stands.
    with Pty(binary, (VT340_DA, VT340_DA), rows=20, columns=60) as t:
        check(t.pump(3, lambda out: b"has 60 \xc3\x97 20" in out), "the notice")
        t.resize(26, 80, tell=False)
        grown = time.monotonic()
        check(t.pump(2, menu_after(0)), "the menu without a SIGWINCH")
        check(time.monotonic() - grown < 1.2, "within about half a second")
        t.type(b"q")
        check(t.wait_end(3) == 0, "exit 0")


def wakeups(t, seconds):
    """The times telskar woke (context switches, voluntary and not) over `seconds`."""
    def switches():
        total = 0
        for task in os.listdir(f"/proc/{t.process.pid}/task"):
            with open(f"/proc/{t.process.pid}/task/{task}/status") as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        total += int(line.split()[1])
        return total
    before = switches()
    time.sleep(seconds)
    return switches() - before


def case_silent_shrink(binary):
    # Shrunk to 60 x 20 at the menu with no SIGWINCH (as under su -c): nothing wakes the program
    # meanwhile, but the next screen (the panel that c opens) is not drawn 80 columns wide: the
    # size is read before it, so the notice shows. Grown back, again silently: the panel.
    with Pty(binary, (VT340_DA, VT340_DA), options=["--graphics", "off"]) as t:
        check(t.pump(3, menu_after(0)), "the menu")
        t.pump(0.5)
        woke = wakeups(t, 2)
        check(woke == 0, f"no wake-up at the menu in 2 s ({woke})")
        t.resize(20, 60, tell=False)
        woke = wakeups(t, 1)
        check(woke == 0, f"no wake-up at the menu after the silent shrink ({woke})")
        mark = len(t.out)
        t.type(b"c")
        check(t.pump(3, lambda out: b"has 60 \xc3\x97 20" in out[mark:]), "c: the size notice")
        check(COLOR_TITLE not in t.out[mark:], "the panel not drawn into 60 x 20")
        mark = len(t.out)
        t.resize(26, 80, tell=False)
        check(t.pump(2, lambda out: COLOR_TITLE in out[mark:]), "grown back: the panel")
        t.type(b" ")
        check(t.pump(3, lambda out: b"All 128 Pairs" in out[mark:]), "a space: the chart")
        t.type(b" ")
        mark = len(t.out)
        check(t.pump(3, menu_after(mark)), "the menu")
        t.pump(0.5)
        woke = wakeups(t, 2)
        check(woke == 0, f"no wake-up at the menu again ({woke})")
        t.type(b"q")
        check(t.wait_end(3) == 0, "exit 0")


def screen_texts(out):
    """The texts written after the last clear in out as (row, column, text), following the
    cursor moves (CUP, CUF; any other sequence moves nothing), and where the cursor is left."""
    start = out.rindex(b"\x1b[2J")
    row, column, texts = 1, 1, []
    for m in re.finditer(rb"\x1b\[([\d;?]*)([ -/]*[@-~])|\x1b[()][0-9A-Za-z]|\x1b.|([^\x1b]+)",
                         out[start + 4:]):
        if m.group(3):
            text = m.group(3).decode()
            texts.append((row, column, text))
            column += len(text)
        elif m.group(2) == b"H":
            numbers = [int(n) if n else 1 for n in m.group(1).decode().split(";")] + [1, 1]
            row, column = numbers[0], numbers[1]
        elif m.group(2) == b"C":
            column += int(m.group(1) or b"1")
    return texts, (row, column)


def case_notice_farewell(binary, rows, columns):
    # Q at a size notice ends as at the menu: the farewell, cut to what fits of its rows 1 to 6
    # and columns 1 to 80 (never wrapped), the cursor on row 6 (the last row where there are
    # fewer), column 1, exit 0. The farewell line stands at row 3, column 20.
    with Pty(binary, (VT340_DA, VT340_DA), options=["--graphics", "off"]) as t:
        check(t.pump(3, menu_after(0)), "the menu")
        t.resize(rows, columns)
        check(t.pump(3, lambda out: b"has %d \xc3\x97 %d" % (columns, rows) in out), "the notice")
        t.pump(0.2)
        t.type(b"q")
        where = f"{columns} x {rows}"
        check(t.wait_end(2) == 0, f"{where}: q at the notice, exit 0")
        texts, cursor = screen_texts(t.out)
        shown = [(row, column + len(text) - len(text.lstrip()), text.strip())
                 for row, column, text in texts if text.strip()]
        line = "Thank you for trying TELSKAR"[:max(0, columns - 19)]
        expected = [(3, 20, line)] if rows >= 3 else []
        check(shown == expected, f"{where}: the farewell as fits: {shown}")
        check(all(column + len(text) - 1 <= columns and row <= min(rows, 6)
                  for row, column, text in texts), f"{where}: nothing past the edge: {texts}")
        check(cursor == (min(rows, 6), 1), f"{where}: the cursor at {cursor}")
        check_restored(t)


def placed_texts(out, marker=SIZE_NOTICE):
    """The texts of the last notice as (row, column, text), following the cursor moves (CUP,
    CUF) from the clear that starts it."""
    start = out.rindex(b"\x1b[2J", 0, out.rindex(marker))
    row, column, texts = 1, 1, []
    for m in re.finditer(rb"\x1b\[([\d;]*)([A-Za-z])|\x1b|([^\x1b]+)", out[start + 4:]):
        if m.group(0) == b"\x1b":
            break
        if m.group(3):
            text = m.group(3).decode()
            texts.append((row, column, text))
            column += len(text)
        elif m.group(2) == "H".encode():
            numbers = [int(n) if n else 1 for n in m.group(1).decode().split(";")] + [1, 1]
            row, column = numbers[0], numbers[1]
        elif m.group(2) == b"C":
            column += int(m.group(1) or b"1")
        else:
            break  # the notice is all out: what follows is the probe's
    return texts


def case_tiny_notice(binary):
    # 20 x 5 cells: the notice wraps within the width, and what does not fit below is cut.
    words = ("TELSKAR needs 80 \u00d7 25 cells; this terminal has 20 \u00d7 5. Make it larger, "
             "or press Q to leave.").split()
    # (18 columns hold "TELSKAR needs", not the size after it: the size starts the next line.)
    with Pty(binary, (VT340_DA, VT340_DA), rows=5, columns=20) as t:
        check(t.pump(3, lambda out: b"TELSKAR needs" in out), "the notice")
        t.pump(0.3)
        texts = [p for p in placed_texts(t.out, b"TELSKAR needs") if p[2]]
        check(all(1 <= row <= 5 and column >= 1 and column + len(text) - 1 <= 20
                  for row, column, text in texts), f"every line within 20 x 5: {texts}")
        check(len({row for row, _, _ in texts}) == len(texts), "one line a row")
        shown = " ".join(text.strip() for _, _, text in sorted(texts)).split()
        check(shown == words[:len(shown)] and len(shown) >= 6,
              f"the notice's first words in order: {shown}")
        t.type(b"q")
        check(t.wait_end(3) == 0, "Q leaves")

def case_negative_size_at_wait(binary):
    # A size report with negative numbers arriving at the colour panel's wait is dropped whole:
    # none of it acts as a key, so the panel stays until a real key comes.
    with Pty(binary, (VT340_DA, VT340_DA), options=["--graphics", "off"]) as t:
        check(t.pump(3, menu_after(0)), "the menu")
        t.type(b"c")
        check(t.pump(3, lambda out: COLOR_TITLE in out), "the colour panel")
        t.pump(0.3)
        mark = len(t.out)
        t.type(b"\x1b[4;-5;-5t")
        t.pump(0.6)
        check(len(t.out) == mark, f"the panel still waits: {t.out[mark:mark + 60]!r}")
        t.type(b" ")
        check(t.pump(3, lambda out: len(out) > mark + 1000), "a space: the chart")
        t.type(b" ")
        check(t.pump(3, menu_after(mark)), "the menu")
        t.type(b"q")
        check(t.wait_end(3) == 0, "exit 0")

def case_signal_at_start(binary):
    # SIGTERM while the start-up asks a too small terminal to grow, while the notice stands, and
    # while the probe waits for a silent terminal: each time the run ends by the signal with the
    # terminal given back (it once aborted with the tty left raw).
    starts = [((20, 60), None, delay) for delay in (0.0, 0.05, 0.15, 0.3)]
    starts += [((26, 80), None, delay) for delay in (0.05, 0.3)]
    for (rows, columns), answers, delay in starts:
        with Pty(binary, answers, rows=rows, columns=columns) as t:
            time.sleep(delay)
            t.process.send_signal(signal.SIGTERM)
            code = t.wait_end(2)
            where = f"{columns} x {rows}, {delay} s after the start"
            check(code == -signal.SIGTERM, f"{where}: ended by SIGTERM (status {code})")
            check(termios.tcgetattr(t.slave) == t.modes_before, f"{where}: the modes given back")

def case_term_refused(binary):
    # A TERM that cannot place the cursor is refused in one line, which says when TERM is not
    # set (or empty) rather than showing it as "TERM=".
    for term, says in ((None, "TERM is not set"), ("", "TERM is empty"),
                       ("dumb", "(TERM=dumb) cannot place the cursor")):
        master, slave = os.openpty()
        env = {k: v for k, v in os.environ.items() if k != "TERM"}
        if term is not None:
            env["TERM"] = term
        result = subprocess.run([binary, "--terminal"], stdin=slave, stdout=slave,
                                stderr=subprocess.PIPE, env=env, text=True, timeout=10)
        os.close(master)
        os.close(slave)
        check(result.returncode == 1, f"TERM={term!r}: exit {result.returncode}, expected 1")
        check(len(result.stderr.splitlines()) == 1 and says in result.stderr,
              f"TERM={term!r}: {result.stderr!r}")


CASES = {
    "huge_text_area": lambda b: case_huge_answers(b, "text_area"),
    "huge_sixel_area": lambda b: case_huge_answers(b, "sixel_area"),
    "kitty_8k": case_kitty_8k,
    "kernel_pixels": case_kernel_pixels,
    "out_of_memory": case_out_of_memory,
    "probe_grow": lambda b: case_probe_resize(b, "grow"),
    "probe_shrink": lambda b: case_probe_resize(b, "shrink"),
    "small_at_start": case_small_at_start,
    "notice_keys_q": lambda b: case_notice_keys(b, b"q"),
    "notice_keys_d": lambda b: case_notice_keys(b, b"D"),
    "notice_keys_esc": lambda b: case_notice_keys(b, b"\x1b[27u"),
    "no_sigwinch": case_no_sigwinch,
    "silent_shrink": case_silent_shrink,
    "notice_farewell_60x20": lambda b: case_notice_farewell(b, 20, 60),
    "notice_farewell_80x24": lambda b: case_notice_farewell(b, 24, 80),
    "notice_farewell_30x4": lambda b: case_notice_farewell(b, 4, 30),
    "tiny_notice": case_tiny_notice,
    "negative_size_at_wait": case_negative_size_at_wait,
    "signal_at_start": case_signal_at_start,
    "term_refused": case_term_refused,
}


if __name__ == "__main__":
    sys.exit(run(CASES))
