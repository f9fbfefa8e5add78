#!/usr/bin/env python3
"""TELSKAR.IMG booted on a PC without DOS: QEMU (SeaBIOS, the first PC's buses and a PCI one, the
standard and the Cirrus VGA BIOS) driven over QMP, and DOSBox's `boot` (cga, ega, vgaonly,
hercules).

    boot_e2e.py list
    boot_e2e.py CASE SOURCE_DIR DOS_DIR REPLAY.COM

DOS_DIR is the build's dos/ folder: TELSKAR.IMG, TELSKAR.COM and boot.bin, the boot code.

Under QEMU each screen is read as memory (the text buffer, or the graphics buffer's two banks)
and compared with the golden screens of tests/golden/, so no font is involved. DOSBox has no way
to read its memory from outside: there REPLAY.COM first shows the golden screens under DOS and
each is taken from the X server, so that both sides pass through the same card's font; then the
image boots in the same DOSBox. A case whose tool is missing is skipped with its reason (77).
"""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from harness.cases import Failure, Skipped, WorkDir, run  # noqa: E402
from harness.qemu import COLOUR_TEXT, MONO_TEXT, Qemu, QemuError, qemu_binary  # noqa: E402

END_LINE = "Remove the disk and press a key to restart."
REFUSAL_LINE = "TELSKAR needs an 80386 or later processor."
FAREWELL = "Thank you for trying TELSKAR"
GRAPHICS = 0xB8000
GRAPHICS_BYTES = 0x4000
BIOS_DATA = 0x400
QEMU_MACHINES = {"isapc_std": ("isapc", "std"), "isapc_cirrus": ("isapc", "cirrus"),
                 "pc_std": ("pc", "std"), "pc_cirrus": ("pc", "cirrus")}
# The journey: menu, alignment panel, pattern, menu, colour panel, chart, menu, farewell; the
# golden screen after each key (QEMU's key names), all on a colour card.
JOURNEY = [("a", "alignment_panel"), ("spc", "pattern"), ("spc", "menu"), ("c", "color_panel"),
           ("spc", "chart"), ("spc", "menu"), ("q", "farewell")]


def golden_module(source):
    sys.path.insert(0, os.path.join(source, "tests", "golden"))
    import golden  # noqa: E402
    return golden


class Expected:
    """A screen as the PC's memory holds it: (address, bytes), and the cursor the BIOS data area
    must show for it (row, column from 1, or None; visible; start and stop lines or None)."""

    def __init__(self, name, address, data, cursor=None):
        self.name = name
        self.address = address
        self.data = data
        self.cursor = cursor


def graphics_memory(golden, bits):
    """The graphics buffer's 16 KiB for a 640 x 200 picture: even rows from 0, odd ones from
    2000h, 80 bytes a row."""
    rows = golden.bitmap_bytes(bits)
    memory = bytearray(GRAPHICS_BYTES)
    for y in range(200):
        at = (y & 1) * 0x2000 + (y >> 1) * 80
        memory[at : at + 80] = rows[y * 80 : (y + 1) * 80]
    return bytes(memory)


def with_end_line(screen, line):
    """The screen after the resident part's line at the cursor the program left: characters in,
    through the BIOS's teletype, which keeps each cell's attribute; the cursor after them."""
    row, column, visible, start, stop = screen.cursor
    cells = list(screen.cells)
    for k, ch in enumerate(line):
        at = (row - 1) * 80 + column - 1 + k
        cells[at] = (ord(ch), cells[at][1])
    return cells, (row, column + len(line), visible, start, stop)


def expected_screen(golden, name, end_line=False):
    try:
        bits = golden.load_bitmap(name)
    except (OSError, golden.GoldenError):
        bits = None
    if bits is not None:
        return Expected(name, GRAPHICS, graphics_memory(golden, bits))
    screen = golden.load_text(name)
    cells, cursor = screen.cells, screen.cursor
    if end_line:
        cells, cursor = with_end_line(screen, END_LINE)
    address = COLOUR_TEXT if screen.buffer == "colour" else MONO_TEXT
    return Expected(name, address, bytes(b for pair in cells for b in pair), cursor)


def cells_difference(expected, observed):
    """Where two text screens differ, cell by cell (first few)."""
    out = []
    for i in range(0, min(len(expected), len(observed)), 2):
        if expected[i : i + 2] != observed[i : i + 2]:
            out.append(f"row {i // 160 + 1} column {i % 160 // 2 + 1}: expected "
                       f"{expected[i]:02X}/{expected[i + 1]:02X}, saw {observed[i]:02X}/{observed[i + 1]:02X}")
    return f"{len(out)} cells differ: " + "; ".join(out[:6])


def text_rows(data):
    return [data[r * 160 : (r + 1) * 160 : 2].decode("cp437") for r in range(25)]


class Boot:
    def __init__(self, source, dos_dir, replay, work):
        self.source = source
        self.replay = replay
        self.dos_dir = dos_dir
        self.image = os.path.join(dos_dir, "TELSKAR.IMG")
        self.telskar = os.path.join(dos_dir, "TELSKAR.COM")
        self.work = work

    def need(self, *tools):
        for tool in tools:
            if shutil.which(tool) is None:
                raise Skipped(f"{tool} is not installed (scripts/install-deps test)")
        for path in (self.image, self.telskar):
            if not os.path.exists(path):
                raise Failure(f"{path} is not built (make dos)")

    def qemu(self, image=None, **options):
        if qemu_binary() is None:
            raise Skipped("no qemu-system-i386 or qemu-system-x86_64 (scripts/install-deps test)")
        folder = tempfile.mkdtemp(prefix="qemu.", dir=self.work)
        try:
            return Qemu(folder, image or self.image, **options)
        except QemuError as error:
            raise Failure(str(error))

    # The screen checks.

    def await_screen(self, pc, expected, what, seconds=20):
        try:
            observed = pc.wait_memory(expected.address, expected.data, seconds, what)
        except QemuError as error:
            raise Failure(f"{what}: {error}")
        if observed != expected.data:
            self.keep(expected.name + ".observed", observed)
            detail = (cells_difference(expected.data, observed) if expected.address != GRAPHICS
                      else f"{sum(a != b for a, b in zip(expected.data, observed))} bytes differ")
            raise Failure(f"{what}: the screen is not {expected.name} ({detail})")
        if expected.cursor is not None:
            self.check_cursor(pc, expected, what)

    def check_cursor(self, pc, expected, what):
        data = pc.memory(BIOS_DATA + 0x50, 0x12)
        column, row = data[0] + 1, data[1] + 1
        stop, start = data[0x10], data[0x11]
        want_row, want_column, visible, want_start, want_stop = expected.cursor
        if want_row is not None and (row, column) != (want_row, want_column):
            raise Failure(f"{what}: the cursor stands at row {row} column {column}, not row "
                          f"{want_row} column {want_column}")
        if bool(start & 0x20) == visible:
            raise Failure(f"{what}: the cursor is {'hidden' if visible else 'shown'}")
        if visible and (start & 0x1F, stop & 0x1F) != (want_start, want_stop):
            raise Failure(f"{what}: the cursor's lines are {start & 0x1F}-{stop & 0x1F}, not "
                          f"{want_start}-{want_stop}")

    def keep(self, name, data):
        with open(os.path.join(self.work, name), "wb") as f:
            f.write(data)

    def await_text(self, pc, condition, what, seconds=20):
        """Waits until condition(rows of the colour text screen) holds."""
        rows = [None]

        def look():
            rows[0] = text_rows(pc.text())
            return condition(rows[0])

        try:
            pc.wait_for(look, seconds, what)
        except QemuError as error:
            shown = "\n".join(rows[0] or [])
            raise Failure(f"{error}; the screen:\n{shown}")
        return rows[0]

    def await_reset(self, pc, resets_before, what):
        try:
            pc.wait_for(lambda: pc.events("RESET") > resets_before, 10, what)
        except QemuError as error:
            raise Failure(str(error))

    # The cases.

    def qemu_journey(self, machine, vga):
        self.need()
        golden = golden_module(self.source)
        with self.qemu(machine=machine, vga=vga) as pc:
            self.await_screen(pc, expected_screen(golden, "menu"), "the menu after the boot", 60)
            for key, name in JOURNEY:
                time.sleep(0.2)
                pc.key(key)
                end = name == "farewell"
                self.await_screen(pc, expected_screen(golden, name, end_line=end),
                                  f"after the key {key}" + (" (the end)" if end else ""))
            print(f"{machine}/{vga}: every screen of the journey as golden, the line at the end")
            # A key restarts the PC, which boots TELSKAR again.
            resets = pc.events("RESET")
            time.sleep(0.2)
            pc.key("spc")
            self.await_reset(pc, resets, "the restart after a key at the end")
            self.await_screen(pc, expected_screen(golden, "menu"), "the menu after the restart", 60)
            print(f"{machine}/{vga}: a key restarted the PC (QEMU reset it) and TELSKAR booted again")

    def newer_file(self):
        # A changed TELSKAR.COM copied onto the disk is the one that boots, even in pieces: it
        # starts in the clusters a deleted file left and goes on past a file that stays.
        self.need("mcopy", "mdel")
        image = os.path.join(self.work, "newer.img")
        shutil.copyfile(self.image, image)
        program = bytearray(open(self.telskar, "rb").read())
        at = program.find(FAREWELL.encode())
        if at < 0:
            raise Failure("TELSKAR.COM holds no farewell text to change")
        changed = FAREWELL.replace("trying", "TRYING")
        program[at : at + len(changed)] = changed.encode()
        newer = os.path.join(self.work, "TELSKAR.COM")
        open(newer, "wb").write(program)
        filler = os.path.join(self.work, "FILLER.BIN")
        env = dict(os.environ, MTOOLSRC="/dev/null")

        def mtools(*command):
            subprocess.run(command, check=True, env=env, capture_output=True)

        mtools("mdel", "-i", image, "::TELSKAR.COM")
        open(filler, "wb").write(b"\xF4" * 4096)  # HLT: read as the program, it would stop
        mtools("mcopy", "-i", image, filler, "::A.BIN")
        mtools("mcopy", "-i", image, filler, "::B.BIN")
        mtools("mdel", "-i", image, "::A.BIN")
        mtools("mcopy", "-i", image, newer, "::TELSKAR.COM")
        listing = subprocess.run(["mshowfat", "-i", image, "::TELSKAR.COM"], env=env,
                                 capture_output=True, text=True).stdout.strip()
        print(f"the changed TELSKAR.COM's clusters: {listing}")
        if listing.count("-") < 2:
            raise Failure(f"the changed file is not in pieces ({listing}): the case shows nothing")
        with self.qemu(image=image, machine="pc", vga="std") as pc:
            self.await_text(pc, lambda rows: "Press a key-" in rows[9], "the menu", 60)
            pc.key("q")
            rows = self.await_text(pc, lambda rows: END_LINE in rows[5], "the end", 20)
            if rows[2][19:47] != changed:
                raise Failure(f"row 3 shows {rows[2][19:47]!r}, not the changed {changed!r}")
        print(f"the changed file booted: row 3 said {changed!r}")

    def hard_disk(self):
        # A BIOS that takes a USB stick for a hard disk boots it as drive 80h: the image as QEMU's
        # only disk, an IDE one with the floppy's geometry, and no floppy in the drive.
        self.need()
        with self.qemu(machine="pc", vga="std", hard_disk=True) as pc:
            self.await_text(pc, lambda rows: "Press a key-" in rows[9], "the menu from drive 80h", 60)
            pc.key("q")
            self.await_text(pc, lambda rows: END_LINE in rows[5] and FAREWELL in rows[2],
                            "the end after a boot from drive 80h")
        print("booted from drive 80h (no floppy in the drive): the menu, then the farewell and the line")

    def read_errors(self):
        # A read that fails is tried again after a reset of the drive: one failure costs nothing.
        # A sector that never reads is said in one line, with the restart line, and a key
        # restarts. (QEMU reports read errors only on its hard disk: the case boots from one.)
        self.need()
        in_program = 40  # a sector of TELSKAR.COM's, read in a call of many
        with self.qemu(machine="pc", vga="std", hard_disk=True, failing_sector=in_program) as pc:
            self.await_text(pc, lambda rows: "Press a key-" in rows[9],
                            "the menu after one failed read", 60)
        print(f"sector {in_program} failed once: read again after a reset, and TELSKAR started")
        with self.qemu(machine="pc", vga="std", hard_disk=True, failing_sector=in_program,
                       fails_once=False) as pc:
            self.await_text(pc, lambda rows: any(
                rows[r].rstrip() == "The disk cannot be read." and rows[r + 1].rstrip() == END_LINE
                for r in range(24)), "the disk's error and the restart line", 60)
            resets = pc.events("RESET")
            pc.key("spc")
            self.await_reset(pc, resets, "the restart after the disk's error")
        print(f"sector {in_program} never read: the error, the line under it, a key restarted the PC")

    def no_program(self):
        # A disk without TELSKAR.COM, and one whose TELSKAR.COM is larger than a .COM can be, say
        # so in one line with the restart line under it; neither loads anything.
        self.need("mcopy", "mdel")
        env = dict(os.environ, MTOOLSRC="/dev/null")
        missing = os.path.join(self.work, "missing.img")
        shutil.copyfile(self.image, missing)
        subprocess.run(["mdel", "-i", missing, "::TELSKAR.COM"], check=True, env=env, capture_output=True)
        large = os.path.join(self.work, "large.img")
        shutil.copyfile(self.image, large)
        program = os.path.join(self.work, "TELSKAR.COM")
        open(program, "wb").write(b"\xF4" * 0xFE01)  # a byte over the most a .COM may be
        subprocess.run(["mcopy", "-o", "-i", large, program, "::TELSKAR.COM"], check=True, env=env,
                       capture_output=True)
        for image, line in ((missing, "TELSKAR.COM is not on the disk."),
                            (large, "TELSKAR.COM on the disk is damaged or too large.")):
            self.says_then_restarts(image, line, repr(line))
            print(f"{line!r}, the restart line under it; a key restarted the PC")

    def says_then_restarts(self, image, line, what):
        """Booted from image on isapc, the PC shows line with the restart line under it, and a
        key restarts it."""
        with self.qemu(image=image, machine="isapc", vga="std") as pc:
            self.await_text(pc, lambda rows: any(
                rows[r].rstrip() == line and rows[r + 1].rstrip() == END_LINE for r in range(24)),
                f"{line!r} and the restart line for {what}", 60)
            resets = pc.events("RESET")
            pc.key("spc")
            self.await_reset(pc, resets, f"the restart after {what}")

    def damaged_bpb(self):
        # A boot sector whose BPB the reads cannot go by (a count of 0 that the sector arithmetic
        # divides by, a sector size other than 512 bytes, no reserved sector for the resident
        # part) says so in one line with the restart line under it, rather than hanging.
        self.need()
        line = "The disk cannot be read."
        damages = (("sectors per track 0", 0x18, b"\0\0"), ("heads 0", 0x1A, b"\0\0"),
                   ("sectors per cluster 0", 0x0D, b"\0"), ("1,024-byte sectors", 0x0B, b"\0\4"),
                   ("one reserved sector", 0x0E, b"\1\0"))
        for what, offset, value in damages:
            image = os.path.join(self.work, "damaged.img")
            data = bytearray(open(self.image, "rb").read())
            data[offset : offset + len(value)] = value
            open(image, "wb").write(data)
            self.says_then_restarts(image, line, f"a BPB with {what}")
            print(f"a BPB with {what}: {line!r}, the restart line under it; a key restarted the PC")

    def refusal(self):
        # On an 8086 or a 286 TELSKAR.COM says so and ends (INT 21h 09h, then 4Ch): its line, the
        # resident part's under it, and a key restarts. QEMU has no such processor, so the check's
        # jump to the refusal is made unconditional in a copy of the file.
        self.need("mcopy")
        program = bytearray(open(self.telskar, "rb").read())
        # The first conditional jump after CMP AX, F000h is the 8086's way to the refusal.
        at = program.find(bytes([0x3D, 0x00, 0xF0]))
        if at < 0 or program[at + 3] != 0x74:
            raise Failure("TELSKAR.COM's start holds no CMP AX, F000h; JE to patch")
        program[at + 3] = 0xEB
        refusing = os.path.join(self.work, "TELSKAR.COM")
        open(refusing, "wb").write(program)
        image = os.path.join(self.work, "refusing.img")
        shutil.copyfile(self.image, image)
        subprocess.run(["mcopy", "-o", "-i", image, refusing, "::TELSKAR.COM"], check=True,
                       env=dict(os.environ, MTOOLSRC="/dev/null"), capture_output=True)

        def refused(rows):
            for r in range(24):
                if rows[r].rstrip() == REFUSAL_LINE and rows[r + 1].rstrip() == END_LINE:
                    return True
            return False

        with self.qemu(image=image, machine="isapc", vga="std") as pc:
            self.await_text(pc, refused, "the refusal, then the line under it", 60)
            resets = pc.events("RESET")
            pc.key("spc")
            self.await_reset(pc, resets, "the restart after the refusal")
        print("refused: its line, the resident part's line under it; a key restarted the PC")

    def services(self):
        # What the resident part gives a program, checked from inside by SERVICES.COM
        # (boot_services.asm) booted as TELSKAR.COM: the start (segments, stack, PSP), INT 21h's
        # vectors, an unknown function, a handle not open, the boot mode, text through 40h and
        # 09h, and all of the largest file the loader takes, across a 64 KiB boundary; then a RET
        # ends it through the PSP's INT 20h, and the line follows.
        self.need("nasm", "mcopy")
        program = os.path.join(self.work, "TELSKAR.COM")
        subprocess.run(["nasm", "-f", "bin", "-w+all", "-o", program,
                        os.path.join(HERE, "boot_services.asm")], check=True)
        # Padded to FE00h bytes of varied words, the last one making the sum of all 0.
        code = open(program, "rb").read()
        padded = bytearray(code + bytes((i * 7 + 3) & 0xFF for i in range(0xFE00 - len(code))))
        total = sum(int.from_bytes(padded[i : i + 2], "little") for i in range(0, 0xFE00 - 2, 2))
        padded[0xFE00 - 2 :] = ((-total) & 0xFFFF).to_bytes(2, "little")
        open(program, "wb").write(padded)
        image = os.path.join(self.work, "services.img")
        shutil.copyfile(self.image, image)
        subprocess.run(["mcopy", "-o", "-i", image, program, "::TELSKAR.COM"], check=True,
                       env=dict(os.environ, MTOOLSRC="/dev/null"), capture_output=True)
        report = "boot: seg=ok stack=ok psp=ok vec=ok other=ok handle=ok mode=ok load=ok write=ok"

        def reported(rows):
            return any(row.startswith("boot:") for row in rows[:24]) and any(
                row.rstrip() == END_LINE for row in rows)

        for machine in ("isapc", "pc"):
            with self.qemu(image=image, machine=machine, vga="std") as pc:
                rows = self.await_text(pc, reported, f"SERVICES.COM's report on {machine}", 60)
                at = next(r for r in range(24) if rows[r].startswith("boot:"))
                if rows[at].rstrip() != report:
                    raise Failure(f"{machine}: SERVICES.COM said {rows[at].rstrip()!r}, not {report!r}")
                if rows[at + 1].rstrip() != END_LINE:
                    raise Failure(f"{machine}: under the report: {rows[at + 1].rstrip()!r}")
            print(f"{machine}: {report}; its RET ended the run and the line followed")

    def image_checks(self):
        # The image as a DOS disk: a 1.44 MB floppy fsck.fat finds nothing wrong with, holding
        # TELSKAR.COM byte for byte, its boot sector's BPB and signature.
        self.need("mcopy")
        fsck = shutil.which("fsck.fat") or ("/usr/sbin/fsck.fat" if os.path.exists("/usr/sbin/fsck.fat") else None)
        if fsck is None:
            raise Skipped("fsck.fat is not installed (scripts/install-deps dos)")
        data = open(self.image, "rb").read()
        if len(data) != 1474560:
            raise Failure(f"TELSKAR.IMG is {len(data)} bytes, not 1,474,560")
        checks = subprocess.run([fsck, "-n", self.image], capture_output=True, text=True)
        if checks.returncode != 0:
            raise Failure(f"fsck.fat -n: {checks.stdout}{checks.stderr}")
        copied = os.path.join(self.work, "copied.com")
        subprocess.run(["mcopy", "-i", self.image, "::TELSKAR.COM", copied], check=True,
                       env=dict(os.environ, MTOOLSRC="/dev/null"), capture_output=True)
        if open(copied, "rb").read() != open(self.telskar, "rb").read():
            raise Failure("mcopy gives another TELSKAR.COM than the one built")
        bpb = {"bytes a sector": (0x0B, 2, 512), "sectors a cluster": (0x0D, 1, 1),
               "FATs": (0x10, 1, 2), "root entries": (0x11, 2, 224), "sectors": (0x13, 2, 2880),
               "media": (0x15, 1, 0xF0), "sectors a FAT": (0x16, 2, 9),
               "sectors a track": (0x18, 2, 18), "heads": (0x1A, 2, 2), "signature": (0x1FE, 2, 0xAA55)}
        for what, (at, size, value) in bpb.items():
            found = int.from_bytes(data[at : at + size], "little")
            if found != value:
                raise Failure(f"the boot sector's {what}: {found:#x}, not {value:#x}")
        print(f"{checks.stdout.strip().splitlines()[-1]}; TELSKAR.COM read back byte for byte; the BPB "
              "of a 1.44 MB floppy")

    def reproducible(self):
        # Two images made from the same parts at different times are the same bytes; another
        # SOURCE_DATE_EPOCH gives other dates (so the dates do come from it).
        self.need("mformat", "mcopy", "cmake")
        boot = os.path.join(self.dos_dir, "boot.bin")
        fsck = shutil.which("fsck.fat") or "/usr/sbin/fsck.fat"
        script = os.path.join(self.source, "cmake", "DosImage.cmake")

        def make(name, epoch):
            out = os.path.join(self.work, name)
            env = dict(os.environ)
            env.pop("SOURCE_DATE_EPOCH", None)
            if epoch is not None:
                env["SOURCE_DATE_EPOCH"] = str(epoch)
            subprocess.run(["cmake", f"-DBOOT={boot}", f"-DCOM={self.telskar}", f"-DIMG={out}",
                            f"-DMFORMAT={shutil.which('mformat')}", f"-DMCOPY={shutil.which('mcopy')}",
                            f"-DFSCK={fsck}", "-P", script], check=True, env=env, capture_output=True)
            return hashlib.sha256(open(out, "rb").read()).hexdigest()

        first = make("first.img", None)
        time.sleep(2.1)  # a DOS date's two seconds
        second = make("second.img", None)
        if first != second:
            raise Failure(f"two images from the same parts differ: {first} and {second}")
        built = hashlib.sha256(open(self.image, "rb").read()).hexdigest()
        if built != first and "SOURCE_DATE_EPOCH" not in os.environ:
            raise Failure(f"the build's TELSKAR.IMG ({built}) is not the one made again ({first})")
        other = make("other.img", 1700000000)
        if other == first:
            raise Failure("another SOURCE_DATE_EPOCH gave the same image: the dates do not come from it")
        print(f"the same bytes twice, 2 s apart: sha256 {first}")

    # DOSBox.

    def dosbox_journey(self, machine):
        import dos_e2e  # noqa: E402  the DOSBox driver of TELSKAR.COM's own cases

        for tool in ("dosbox", "Xvfb", "xdotool", "import"):
            if shutil.which(tool) is None:
                raise Skipped(f"{tool} is not installed (scripts/install-deps test)")
        self.need()
        golden = golden_module(self.source)
        mono = machine == "hercules"
        suffix = "_mda" if mono else ""
        if mono:
            # The monochrome card refuses the graphics mode: the notice, then the menu over it.
            steps = [("a", "notice"), ("space", "menu_over_notice"), ("c", "color_panel_mda"),
                     ("space", "chart_mda"), ("space", "menu_mda"), ("q", "farewell_mda")]
        else:
            steps = [(k if k != "spc" else "space", n) for k, n in JOURNEY]
        names = ["menu" + suffix] + [name for _, name in steps]
        replay = self.replay
        if not os.path.exists(replay):
            raise Failure(f"{replay} is not built")
        # REPLAY.COM's file: the count of screens, then each.
        screens = bytes([len(names)]) + b"".join(
            self.replay_screen(golden, name, end=(i == len(names) - 1)) for i, name in enumerate(names))
        box = dos_e2e.Box(self.work, machine, dos_e2e.CYCLES)
        try:
            shutil.copy(self.image, os.path.join(box.drive, "TELSKAR.IMG"))
            shutil.copy(replay, os.path.join(box.drive, "REPLAY.COM"))
            open(os.path.join(box.drive, "SCREENS.BIN"), "wb").write(screens)
            box.start("@echo off\r\nREPLAY SCREENS.BIN\r\nboot TELSKAR.IMG\r\n")
            expected = []
            for shown in range(len(names) + 1):
                box.await_shown(shown, timeout=60 if shown == 0 else 30)
                if shown > 0:
                    expected.append(box.settled(timeout=30))
                box.key("space")
            box.await_screen(expected[0], "the menu after the boot", timeout=60)
            for i, (key, name) in enumerate(steps):
                time.sleep(0.2)
                box.key(key)
                box.await_screen(expected[i + 1], f"after the key {key} ({name})", timeout=30)
            print(f"{machine}: every screen of the journey as golden (through DOSBox's font), the line at the end")
            time.sleep(0.2)
            box.key("space")
            try:
                box.dosbox.wait(timeout=20)
            except subprocess.TimeoutExpired:
                raise Failure("DOSBox did not restart (end) after a key at the end")
            if "Reboot requested" not in box.log():
                raise Failure("DOSBox ended, but not for a restart: " + box.log())
            print(f"{machine}: a key asked for the restart, which DOSBox answers by ending")
        except dos_e2e.Failure as failure:
            raise Failure(str(failure))
        finally:
            box.stop()

    def replay_screen(self, golden, name, end):
        """One screen for REPLAY.COM: 8 bytes (graphics, mono, border, cursor row and column,
        visible, start and stop lines), 4,000 of text, 16,000 of the picture row by row."""
        try:
            bits = golden.load_bitmap(name)
        except (OSError, golden.GoldenError):
            bits = None
        if bits is not None:
            return bytes([1, 0, 0, 1, 1, 0, 0, 0]) + bytes(4000) + golden.bitmap_bytes(bits)
        screen = golden.load_text(name)
        cells, cursor = screen.cells, screen.cursor
        if end:
            cells, cursor = with_end_line(screen, END_LINE)
        row, column, visible, start, stop = cursor
        header = bytes([0, 1 if screen.buffer == "mono" else 0, 0, row or 1, column or 1,
                        1 if visible else 0, start or 0, stop or 0])
        return header + bytes(b for pair in cells for b in pair) + bytes(16000)



def case(method, *params):
    """A case of the runner: the method of Boot with params, in a folder of its own."""
    def go(source, dos_dir, replay):
        with WorkDir("boot") as work:
            getattr(Boot(source, dos_dir, replay, work.path), method)(*params)
    return go


CASES = {f"qemu.journey.{name}": case("qemu_journey", *machine)
         for name, machine in QEMU_MACHINES.items()}
CASES.update({
    "qemu.newer_file": case("newer_file"),
    "qemu.hard_disk": case("hard_disk"),
    "qemu.read_errors": case("read_errors"),
    "qemu.refusal": case("refusal"),
    "qemu.no_program": case("no_program"),
    "qemu.damaged_bpb": case("damaged_bpb"),
    "qemu.services": case("services"),
    "image.checks": case("image_checks"),
    "image.reproducible": case("reproducible"),
    "dosbox.journey.cga": case("dosbox_journey", "cga"),
    "dosbox.journey.ega": case("dosbox_journey", "ega"),
    "dosbox.journey.vgaonly": case("dosbox_journey", "vgaonly"),
    "dosbox.journey.hercules": case("dosbox_journey", "hercules"),
})

if __name__ == "__main__":
    sys.exit(run(CASES, usage=__doc__))
