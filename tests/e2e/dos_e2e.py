#!/usr/bin/env python3
"""TELSKAR.COM in DOSBox, screen by screen.

    dos_e2e.py list
    dos_e2e.py CASE TELSKAR.COM REPLAY.COM DOS_SCREENS

Each case starts DOSBox on a private Xvfb (-displayfd) with one emulated card. REPLAY.COM first
shows the golden screens (tests/golden/, which dos_screens writes out for it) of the screens the
case expects, each taken from the X server (import -window, never DOSBox's own capture key, whose
Ctrl press would end a wait); then TELSKAR.COM runs on the same card, keys come from xdotool, and
each screen must equal its golden one pixel for pixel. DOSBox's screen can be seen only as its
card draws it, through the card's font and palette: that is why the golden screens are replayed
on the same card, where the card's font draws them. Besides, MEMORY.COM (dos_memory.asm) stays
resident and writes the card's memory out whenever the test asks: each screen, once shown, is
also compared with its golden screen as memory, cell by cell and bit by bit, with no font
involved (a blink bit or a character that looks like another shows there). The autoexec writes TELSKAR's ERRORLEVEL
where the case reads it (EL0.TXT, EL1.TXT, EL2.TXT). A case whose tool is missing is skipped with its reason (exit 77).
"""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "golden"))
import golden  # noqa: E402
from harness.cases import Failure, Skipped, WorkDir, run  # noqa: E402
from harness.dosbox import DOSBox, needs_dosbox  # noqa: E402

# What a case that cannot run raises (the benchmarks take it from here).
Skip = Skipped
# DOSBox's machines and the emulated adapter each stands for.
ADAPTERS = {"cga": "cga", "ega": "ega", "vgaonly": "vga", "hercules": "mda"}
# About a 16 MHz 386: the speed the drawing target is set for.
CYCLES = int(os.environ.get("TELSKAR_DOS_CYCLES", "3000"))

# The journey: menu, alignment panel, pattern (or the notice where graphics is refused), menu,
# colour panel, chart, menu, farewell; each key and the golden screen it leads to (bits:NAME a
# bitmap). Keys: "_" the space bar, "+" a lone modifier; xdotool names beside.
COLOUR_JOURNEY = "a__c__q"
MONO_JOURNEY = "a_c__q"
COLOUR_SCREENS = ["menu", "bits:alignment_panel", "bits:pattern", "menu", "color_panel", "chart",
                  "menu", "farewell"]
MONO_SCREENS = ["menu_mda", "notice", "menu_over_notice", "color_panel_mda", "chart_mda",
                "menu_mda", "farewell_mda"]
XDOTOOL_KEYS = {"a": "a", "c": "c", "q": "q", "_": "space", "+": "shift"}


def need_tools():
    needs_dosbox()


class Box(DOSBox):
    """DOSBox with one machine, and the golden screens it must show, as screens and as memory."""

    def __init__(self, work, machine, cycles):
        super().__init__(work, machine, cycles)
        # The golden screens REPLAY.COM shows, by their pictures, for the memory check.
        self.names = []
        self.expected = []
        self.requests = 0

    def await_shown(self, number, timeout):
        """Waits until REPLAY.COM says it shows its screen `number`."""
        path = os.path.join(self.drive, "SHOWN.TXT")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                with open(path) as f:
                    if f.read().strip() == f"{number:03d}":
                        return
            except OSError:
                pass
            if self.dosbox.poll() is not None:
                raise Failure("DOSBox ended while REPLAY.COM should show its screens: " + self.log())
            time.sleep(0.05)
        raise Failure(f"REPLAY.COM never showed its screen {number}: " + self.log())

    def await_screen(self, expected, what, timeout=10.0):
        """Waits until the screen is expected: a picture REPLAY.COM showed (its golden text
        screen, then checked as memory too), or "bits:NAME", a golden graphics screen, which is
        awaited in the card's memory alone (the program draws its glyphs there itself: no font of
        the card's is involved). Returns (time before the last look that did not see it ended,
        time the look that did see it ended)."""
        deadline = time.monotonic() + timeout
        before = time.monotonic()
        picture = None
        wrong = "never looked"
        while time.monotonic() < deadline:
            if isinstance(expected, str):
                wrong = memory_differences(self.memory(what), expected)
                now = time.monotonic()
                if not wrong:
                    return before, now
            else:
                picture = self.shot()
                now = time.monotonic()
                if picture == expected:
                    # The window may still show a frame from before, REPLAY.COM's own picture of
                    # the same screen, while the card's memory is being drawn: look again then.
                    wrong = self.memory_wrong(expected, what)
                    if not wrong:
                        return before, now
            before = now
        if isinstance(expected, str):
            raise Failure(f"{what}: the card's memory never held the golden screen {expected}: {wrong}")
        if picture == expected:
            raise Failure(f"{what}: {wrong}")
        self.report(expected, picture, what)

    def memory(self, what):
        """The card's memory as MEMORY.COM writes it out at the next tick after the request."""
        self.requests += 1
        number = f"{self.requests % 1000:03d}"
        with open(os.path.join(self.drive, "REQ.TXT"), "w") as f:
            f.write(number)
        done = os.path.join(self.drive, "DONE.TXT")
        deadline = time.monotonic() + 10
        while True:
            try:
                with open(done) as f:
                    if f.read().strip() == number:
                        break
            except OSError:
                pass
            if time.monotonic() > deadline:
                raise Failure(f"{what}: MEMORY.COM wrote no memory of the screen")
            if self.dosbox.poll() is not None:
                raise Failure(f"{what}: DOSBox ended: " + self.log())
            time.sleep(0.02)
        with open(os.path.join(self.drive, "DUMP.BIN"), "rb") as f:
            return f.read()

    def memory_wrong(self, expected, what):
        """How the card's memory differs from the golden screen that the picture `expected`
        shows, or None."""
        found = [i for i, picture in enumerate(self.expected) if picture is expected]
        if not found or self.names[found[0]].startswith("!"):
            return None
        name = self.names[found[0]]
        wrong = memory_differences(self.memory(what), name)
        return f"the card's memory is not the golden screen {name}: {wrong}" if wrong else None

    def holds(self, expected, what, seconds):
        """The screen stays expected (a picture, or a golden graphics screen's "bits:NAME") for
        the whole time."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if isinstance(expected, str):
                wrong = memory_differences(self.memory(what), expected)
                if wrong:
                    raise Failure(f"{what}: the card's memory left the golden screen {expected}: {wrong}")
                continue
            picture = self.shot()
            if picture != expected:
                self.report(expected, picture, what)
            time.sleep(0.1)

    def report(self, expected, picture, what):
        save(os.path.join(self.work, "expected.ppm"), expected)
        if picture is None:
            raise Failure(f"{what}: no picture of the window could be taken")
        save(os.path.join(self.work, "observed.ppm"), picture)
        raise Failure(f"{what}: the screen is not the expected one ({differences(expected, picture)});"
                      f" pictures in {self.work}")


def memory_differences(dump, name):
    """How the memory MEMORY.COM wrote differs from the golden screen NAME ("" when it does
    not): the BIOS data area's mode, the text buffer's cells or the graphics screen's bits, the
    cursor's place and shape."""
    if len(dump) != 256 + 4000 + 16384:
        return f"a dump of {len(dump)} bytes"
    bda, mono, colour = dump[:256], dump[256:4256], dump[4256:]
    mode = bda[0x49]
    if name.startswith("bits:"):
        if mode != 6:
            return f"mode {mode:02X}h, not the graphics mode 6"
        want = golden.bitmap_bytes(golden.load_bitmap(name[5:]))
        # The graphics screen's even rows lie in the first bank, the odd ones 2000h above.
        got = bytes(colour[(y & 1) * 0x2000 + (y >> 1) * 80 + x] for y in range(200) for x in range(80))
        wrong = [i * 8 + b for i in range(len(want)) for b in range(8)
                 if (want[i] ^ got[i]) & (0x80 >> b)]
        if wrong:
            return (f"{len(wrong)} pixels differ, the first at x={wrong[0] % 640} "
                    f"y={wrong[0] // 640}")
        return ""
    screen = golden.load_text(name)
    if (mode == 7) != (screen.buffer == "mono"):
        return f"mode {mode:02X}h, and the golden screen stands in the {screen.buffer} buffer"
    got = (mono if screen.buffer == "mono" else colour)[:4000]
    want = screen.memory()
    wrong = [i for i in range(2000) if got[2 * i : 2 * i + 2] != want[2 * i : 2 * i + 2]]
    if wrong:
        shown = ", ".join(f"row {i // 80 + 1} column {i % 80 + 1}: {got[2 * i]:02X}/{got[2 * i + 1]:02X}"
                          f" instead of {want[2 * i]:02X}/{want[2 * i + 1]:02X}" for i in wrong[:4])
        return f"{len(wrong)} cells differ (character/attribute) - {shown}"
    row, column, visible, start, stop = screen.cursor
    at = (bda[0x51] + 1, bda[0x50] + 1)
    if row is not None and at != (row, column):
        return f"the cursor at row {at[0]}, column {at[1]}, not {row}, {column}"
    shown_start, shown_stop = bda[0x61], bda[0x60]
    if visible != (shown_start & 0x20 == 0):
        return f"the cursor {'hidden' if visible else 'shown'} (shape {shown_start:02X}{shown_stop:02X}h)"
    if visible and (shown_start & 0x1F, shown_stop & 0x1F) != (start, stop):
        return f"the cursor's lines {shown_start & 0x1F}-{shown_stop & 0x1F}, not {start}-{stop}"
    return ""


def save(path, picture):
    width, height, rgb = picture
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + rgb)


def differences(expected, picture):
    if expected[:2] != picture[:2]:
        return f"{picture[0]}x{picture[1]} instead of {expected[0]}x{expected[1]}"
    e, o = expected[2], picture[2]
    width = expected[0]
    differing = [i // 3 for i in range(0, len(e), 3) if e[i : i + 3] != o[i : i + 3]]
    first = differing[0]
    return f"{len(differing)} pixels differ, the first at x={first % width} y={first // width}"


# DOSBox's shell opens a line's redirection even where its IF is false (the file comes out
# empty), so each ERRORLEVEL test writes a file of its own: EL0 for 0, EL1 for 1 or more, EL2 for
# 2 or more, and only a true one holds text.
ERRORLEVEL_LINES = ("if not errorlevel 1 echo yes > EL0.TXT\r\n"
                    "if errorlevel 1 echo yes > EL1.TXT\r\n"
                    "if errorlevel 2 echo yes > EL2.TXT\r\n")


def errorlevel(drive):
    """The exit code the batch saw: 0, 1, or "2 or more"; None if it wrote nothing."""
    said = {}
    for n in (0, 1, 2):
        path = os.path.join(drive, f"EL{n}.TXT")
        said[n] = os.path.exists(path) and open(path).read().strip() == "yes"
    if said[0]:
        return "0"
    if said[2]:
        return "2 or more"
    if said[1]:
        return "1"
    return None


class Case:
    def __init__(self, telskar, replay, screens_tool, work):
        self.telskar = telskar
        self.replay = replay
        self.screens_tool = screens_tool
        self.work = work

    def box(self, machine, screens, cycles=CYCLES, run_telskar=True, no_font=False, rows50=False):
        """DOSBox on machine with the golden screens named in `screens`, shown once each by
        REPLAY.COM (taken here), then TELSKAR.COM (with INT 1Fh empty first, as on the first PC,
        where no_font)."""
        box = Box(self.work, machine, cycles)
        shutil.copy(self.telskar, os.path.join(box.drive, "TELSKAR.COM"))
        shutil.copy(self.replay, os.path.join(box.drive, "REPLAY.COM"))
        shutil.copy(os.path.join(os.path.dirname(self.replay), "MEMORY.COM"),
                    os.path.join(box.drive, "MEMORY.COM"))
        with open(os.path.join(box.drive, "REQ.TXT"), "w") as f:
            f.write("000")
        # The replay stands only where the card's font draws the screen: the text screens. The
        # program draws the graphics screen's glyphs itself, so there the card's memory alone is
        # compared (where TELSKAR.COM does not run, every screen is replayed).
        replayed = [name for name in screens if not (run_telskar and name.startswith("bits:"))]
        subprocess.run([self.screens_tool, "--out", os.path.join(box.drive, "SCREENS.BIN")] + replayed,
                       check=True)
        batch = "@echo off\r\nMEMORY\r\nREPLAY SCREENS.BIN\r\n"
        if run_telskar:
            if no_font:
                batch += "REPLAY NOFONT\r\n"
            if rows50:
                batch += "REPLAY ROWS50\r\n"
            batch += ("REPLAY VECTORS:BEFORE.TXT\r\n"
                      "TELSKAR\r\n" + ERRORLEVEL_LINES +
                      f"REPLAY STACK:{self.data_end():X}\r\n"
                      "REPLAY VECTORS:AFTER.TXT\r\n"
                      "REPLAY\r\n")
        box.start(batch)
        self.boxes.append(box)
        # REPLAY.COM tells the number of the screen it shows in SHOWN.TXT: 0 for its blank one.
        taken = []
        for shown in range(len(replayed) + 1):
            box.await_shown(shown, timeout=60 if shown == 0 else 30)
            if shown > 0:
                taken.append(box.settled(timeout=30))
            box.key("space")
        pictures = iter(taken)
        expected = [name if name not in replayed else next(pictures) for name in screens]
        box.names, box.expected = screens, expected
        return box, expected

    def exit_code(self, box):
        box.key("space")  # REPLAY's last wait, after TELSKAR's farewell
        box.finish()
        code = errorlevel(box.drive)
        if code is None:
            raise Failure("TELSKAR.COM's run left no ERRORLEVEL")
        if code != "0":
            raise Failure(f"TELSKAR.COM ended with ERRORLEVEL {code}, not 0")
        vectors = [os.path.join(box.drive, name) for name in ("BEFORE.TXT", "AFTER.TXT")]
        if not all(os.path.exists(path) for path in vectors):
            raise Failure("REPLAY.COM wrote no vectors before and after TELSKAR.COM")
        before, after = (open(path).read().strip() for path in vectors)
        if before != after:
            raise Failure("TELSKAR.COM did not give back its vectors, mode, rows and cursor: "
                          f"before {before}, after {after}")
        print(f"vectors, mode, rows less one and cursor shape before and after the run: {before}")
        stack = os.path.join(box.drive, "STACK.TXT")
        if os.path.exists(stack):
            depth = open(stack).read().strip()
            if depth == "none":
                print("stack high-water mark: REPLAY.COM was not loaded where TELSKAR.COM ran")
            else:
                print(f"stack high-water mark on {box.machine}: {depth} bytes")

    def data_end(self):
        """Where TELSKAR.COM's data ends, from its link map: its start-up marks the stack from
        there up."""
        with open(self.telskar + ".map") as f:
            for line in f:
                fields = line.split()
                if fields[-3:] == ["__bss_end", "=", "."]:
                    return int(fields[0], 16)
        raise Failure("TELSKAR.COM's map names no __bss_end")

    def journey(self, machine):
        mono = ADAPTERS[machine] == "mda"
        keys = MONO_JOURNEY if mono else COLOUR_JOURNEY
        # The colour adapter's and the monochrome adapter's BIOS of the first PC had no glyphs
        # for INT 1Fh; the EGA's and VGA's have.
        box, expected = self.box(machine, MONO_SCREENS if mono else COLOUR_SCREENS,
                                 no_font=machine in ("cga", "hercules"))
        box.await_screen(expected[0], "the menu", timeout=20)
        for i, key in enumerate(keys):
            time.sleep(0.2)
            sent = box.key(XDOTOOL_KEYS[key])
            before, after = box.await_screen(expected[i + 1], f"after the keys {keys[: i + 1]!r}")
            if keys[: i + 1] == "a_" and machine != "hercules":
                print(f"pattern drawn at cycles={CYCLES}: key to the whole pattern on the screen "
                      f"between {1000 * max(0.0, before - sent):.0f} and {1000 * (after - sent):.0f} ms")
        self.exit_code(box)

    def modifiers(self):
        # A lone Shift, Ctrl and Alt each end a wait: panel, pattern, panel, chart.
        keys = "a++c++q"
        box, expected = self.box("cga", COLOUR_SCREENS)
        box.await_screen(expected[0], "the menu", timeout=20)
        names = {1: "shift", 2: "ctrl", 4: "alt", 5: "shift"}
        for i, key in enumerate(keys):
            time.sleep(0.2)
            box.key(names.get(i, XDOTOOL_KEYS[key]))
            box.await_screen(expected[i + 1], f"after {names.get(i, key)} (step {i + 1})")
        self.exit_code(box)

    def menu_keys(self):
        # F1, Alt+C and Up at the menu do nothing; the menu still answers C after them.
        box, expected = self.box("cga", ["menu", "color_panel", "chart", "menu", "farewell"])
        box.await_screen(expected[0], "the menu", timeout=20)
        for name in ("F1", "alt+c", "Up"):
            time.sleep(0.2)
            box.key(name)
            box.holds(expected[0], f"the menu after {name}", 1.5)
        for i, name in enumerate(("c", "space", "space", "q")):
            time.sleep(0.2)
            box.key(name)
            box.await_screen(expected[i + 1], f"after {name}")
        self.exit_code(box)

    def ctrl_break(self):
        # Ctrl+Break ends a wait like any key and neither stops the program nor acts at the menu.
        box, expected = self.box("cga", ["menu", "bits:alignment_panel", "bits:pattern", "menu",
                                         "farewell"])
        box.await_screen(expected[0], "the menu", timeout=20)
        box.key("a")
        box.await_screen(expected[1], "the alignment panel")
        time.sleep(0.2)
        box.key("ctrl+Pause")
        box.await_screen(expected[2], "the pattern after Ctrl+Break at the panel")
        time.sleep(0.2)
        box.key("space")
        box.await_screen(expected[3], "the menu")
        time.sleep(0.2)
        box.key("ctrl+Pause")
        box.holds(expected[3], "the menu after Ctrl+Break", 1.5)
        box.key("q")
        box.await_screen(expected[4], "the farewell")
        self.exit_code(box)

    def notice_time(self):
        # The notice waits 30 s for a key: it stands at 27 s and is gone by 33 s.
        box, expected = self.box("hercules", ["menu_mda", "notice", "menu_over_notice", "farewell_mda"])
        box.await_screen(expected[0], "the menu", timeout=20)
        box.key("a")
        _, shown = box.await_screen(expected[1], "the notice")
        time.sleep(max(0.0, shown + 27 - time.monotonic()))
        box.holds(expected[1], "the notice at 27 s", 0.1)
        time.sleep(max(0.0, shown + 33 - time.monotonic()))
        box.holds(expected[2], "the menu at 33 s", 0.1)
        box.key("q")
        box.await_screen(expected[3], "the farewell")
        self.exit_code(box)

    def flood(self):
        # 60 keys typed at the menu, which reads none of them as a choice: 120 bytes from the
        # keyboard, more than the INT 09h hook's queue holds (it keeps its oldest bytes, and its
        # indexes wrap at its size). The run goes on as before: the menu stands, a key ends each
        # wait, and the end gives everything back.
        box, expected = self.box("cga", ["menu", "bits:alignment_panel", "bits:pattern", "menu",
                                         "farewell"])
        box.await_screen(expected[0], "the menu", timeout=20)
        box.find_window()
        subprocess.run(["xdotool", "windowfocus", "--sync", box.window], env=box.env,
                       capture_output=True, timeout=10)
        subprocess.run(["xdotool", "key", "--delay", "15"] + ["x"] * 60, env=box.env, check=True,
                       timeout=60)
        box.holds(expected[0], "the menu after the flood", 1.5)
        for i, name in enumerate(("a", "space", "space", "q")):
            time.sleep(0.2)
            box.key(name)
            box.await_screen(expected[i + 1], f"after the flood, then {name}")
        self.exit_code(box)

    def typed_while_drawing(self):
        # On a slow PC a key typed while the pattern draws ends no wait and never acts at the menu:
        # the pattern stays after its drawing, and the menu after it, whatever the key was.
        box, expected = self.box("cga", ["menu", "bits:alignment_panel", "bits:pattern", "menu",
                                         "farewell"], cycles=120)
        box.await_screen(expected[0], "the menu", timeout=60)
        box.key("a")
        panel = expected[1]
        box.await_screen(panel, "the alignment panel", timeout=30)
        time.sleep(0.3)
        box.key("space")
        drawing = False
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            memory = box.memory("the pattern while it draws")
            if memory_differences(memory, panel) and memory_differences(memory, expected[2]):
                drawing = True
                break
        if not drawing:
            raise Failure("the pattern was never seen half drawn: the cycles are too fast for this case")
        box.key("c")
        box.await_screen(expected[2], "the pattern once drawn", timeout=60)
        box.holds(expected[2], "the pattern after the key typed while it drew", 2.0)
        box.key("space")
        box.await_screen(expected[3], "the menu after the pattern", timeout=30)
        box.holds(expected[3], "the menu (the key typed while the pattern drew must not act)", 3.0)
        box.key("q")
        box.await_screen(expected[4], "the farewell", timeout=30)
        self.exit_code(box)

    def start_rows(self, machine):
        # Started in the text mode's 43 or 50 rows, TELSKAR.COM shows its 25-row menu and, at the
        # end, gives the rows back (EndProgram sets the start-up mode again, clearing the screen).
        box, expected = self.box(machine, ["menu"], rows50=True)
        box.await_screen(expected[0], "the menu after starting in 50 rows", timeout=20)
        time.sleep(0.2)
        box.key("q")
        time.sleep(1.0)
        self.exit_code(box)

    def failure_ends_run(self):
        # A failing operation with no trap ends the run with its message and exit code 1, and
        # gives back the vectors, the mode and the cursor like the normal end (FAILURE.COM: the
        # operations over the same BIOS port, Locate(26, 1) with no trap; beside REPLAY.COM).
        box = Box(self.work, "cga", CYCLES)
        self.boxes.append(box)
        shutil.copy(os.path.join(os.path.dirname(self.replay), "FAILURE.COM"),
                    os.path.join(box.drive, "FAILURE.COM"))
        shutil.copy(self.replay, os.path.join(box.drive, "REPLAY.COM"))
        box.start("@echo off\r\n"
                  "REPLAY VECTORS:BEFORE.TXT\r\n"
                  "FAILURE\r\n" + ERRORLEVEL_LINES +
                  "REPLAY VECTORS:AFTER.TXT\r\n")
        box.finish(timeout=60)
        code = errorlevel(box.drive)
        if code != "1":
            raise Failure(f"the failing run ended with ERRORLEVEL {code}, not 1")
        before, after = (open(os.path.join(box.drive, name)).read().strip()
                         for name in ("BEFORE.TXT", "AFTER.TXT"))
        if before != after:
            raise Failure(f"the failing run did not give everything back: before {before}, after {after}")
        print(f"exit code 1; vectors, mode, rows less one and cursor shape given back: {after}")

    def changes_fail(self):
        # The comparison sees a changed attribute, character or pattern pixel on the card's screen.
        screens = ["menu", "!attr:menu", "!char:menu", "bits:pattern", "!pixel:bits:pattern"]
        box, taken = self.box("cga", screens, run_telskar=False)
        box.finish()
        for (name, changed) in ((1, "attribute"), (2, "character"), (4, "pattern pixel")):
            base = taken[3 if name == 4 else 0]
            if taken[name] == base:
                raise Failure(f"a changed {changed} gives the same screen: the comparison would miss it")
            print(f"a changed {changed}: {differences(base, taken[name])}")
        # The memory comparison sees them too: the golden menu and pattern laid out as MEMORY.COM
        # writes the card's memory, then each with the same change.
        bda = bytearray(256)
        bda[0x49], bda[0x50], bda[0x51], bda[0x60], bda[0x61] = 3, 78, 23, 7, 0x26
        cells = bytearray(golden.load_text("menu").memory())
        bits = golden.bitmap_bytes(golden.load_bitmap("pattern"))
        graphics = bytearray(16384)
        for y in range(200):
            graphics[(y & 1) * 0x2000 + (y >> 1) * 80 : (y & 1) * 0x2000 + (y >> 1) * 80 + 80] = \
                bits[y * 80 : y * 80 + 80]
        text_dump = bytes(bda) + bytes(4000) + bytes(cells) + bytes(16384 - 4000)
        bda[0x49] = 6
        graphics_dump = bytes(bda) + bytes(4000) + bytes(graphics)
        if memory_differences(text_dump, "menu") or memory_differences(graphics_dump, "bits:pattern"):
            raise Failure("the golden screens laid out as memory differ from themselves")
        cell = (2 - 1) * 160 + (2 - 1) * 2
        for dump, at, flip, name, changed in ((text_dump, cell + 1, 0x10, "menu", "attribute"),
                                              (text_dump, cell, 0x01, "menu", "character"),
                                              (graphics_dump, 4256 + 50 * 80 + 20, 0x80, "bits:pattern",
                                               "pattern pixel")):
            altered = bytearray(dump)
            altered[4256 + at if dump is text_dump else at] ^= flip
            wrong = memory_differences(bytes(altered), name)
            if not wrong:
                raise Failure(f"a changed {changed} in memory passes: the memory check would miss it")
            print(f"a changed {changed} in memory: {wrong}")

    def run(self, name):
        self.boxes = []
        try:
            if name.startswith("journey."):
                self.journey(name.split(".", 1)[1])
            elif name == "waits.modifiers":
                self.modifiers()
            elif name == "waits.menu_keys":
                self.menu_keys()
            elif name == "waits.ctrl_break":
                self.ctrl_break()
            elif name == "waits.notice_time":
                self.notice_time()
            elif name == "waits.flood":
                self.flood()
            elif name == "waits.typed_while_drawing":
                self.typed_while_drawing()
            elif name.startswith("start_rows."):
                self.start_rows(name.split(".", 1)[1])
            elif name == "failure_ends_run":
                self.failure_ends_run()
            elif name == "changes_fail":
                self.changes_fail()
            else:
                raise Failure(f"no case {name}")
        finally:
            for box in self.boxes:
                box.stop()


CASES = [f"journey.{m}" for m in ADAPTERS] + [
    "waits.modifiers", "waits.menu_keys", "waits.ctrl_break", "waits.notice_time", "waits.flood",
    "waits.typed_while_drawing",
    "start_rows.ega", "start_rows.vgaonly", "failure_ends_run", "changes_fail"]


def case(name):
    def run_case(telskar, replay, screens_tool):
        need_tools()
        for path in (telskar, replay):
            if not os.path.exists(path):
                raise Failure(f"{path} is not built")
        with WorkDir(f"dos-{name}") as work:
            Case(telskar, replay, screens_tool, work.path).run(name)
    return run_case


if __name__ == "__main__":
    sys.exit(run({name: case(name) for name in CASES}, usage=__doc__))
