"""What arrives that is no key press: a flood of random and broken bytes, mouse reports and
terminal replies, and keys pressed while a screen is still being drawn."""

import os
import termios
import time

from harness.cases import check, side_by_side, wait_for
from harness.processes import blocked_writing, vm_kb
from harness.pty import PtyRun, unread
from harness.tmux import Session
from .screens import (
    check_restored, farewell, FAREWELL_ROWS, go_to, place_args, PLACES, shown_screen, wait_end)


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


CASES = {
    "not_keys_menu": lambda b: case_not_keys(b, "menu"),
    "not_keys_panel": lambda b: case_not_keys(b, "panel"),
    "press_while_first_frame": lambda b: case_press_while_drawing(b, True),
    "press_before_wait": lambda b: case_press_while_drawing(b, False),
}
NEEDS = {"press_while_first_frame": (), "press_before_wait": ()}
for where in PLACES:
    CASES["flood_" + where] = (lambda w: lambda b: case_flood(b, w))(where)
