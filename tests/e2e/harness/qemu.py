"""A PC booted from a disk image under QEMU (SeaBIOS), driven over QMP: keys as the keyboard
sends them (send-key), the screen read as memory (pmemsave of the text buffer at 0xB8000 or
0xB0000, or of the graphics buffer), no font and no window involved. QEMU runs without a display
and talks on a Unix socket in the case's folder, so cases running side by side share nothing.

    with Qemu(work_dir, image, machine="isapc", vga="std") as pc:
        pc.wait_text(expected_4000_bytes, what="the menu")
        pc.key("a")
        pc.memory(0xB8000, 16000)
        pc.events("RESET")        # the resets QEMU reported so far

The image is copied into the folder first: the PC writes nothing to the caller's file.
"""

import json
import os
import shutil
import socket
import subprocess
import time

COLOUR_TEXT = 0xB8000
MONO_TEXT = 0xB0000
TEXT_BYTES = 4000


class QemuError(Exception):
    pass


def qemu_binary():
    """The QEMU that emulates a PC, or None."""
    for name in ("qemu-system-i386", "qemu-system-x86_64"):
        if shutil.which(name):
            return name
    return None


class Qemu:
    """One PC: machine "isapc" (no PCI, the first PC's buses) or "pc"; vga "std" or "cirrus";
    the image as its first floppy drive (drive 00h), or as its first hard disk (drive 80h) where
    hard_disk is true; failing_sector: a sector (from 0) whose reads fail, the first one only
    where fails_once."""

    def __init__(self, work, image, machine="pc", vga="std", hard_disk=False, memory_mib=4,
                 failing_sector=None, fails_once=True):
        binary = qemu_binary()
        if binary is None:
            raise QemuError("no qemu-system-i386 or qemu-system-x86_64 (scripts/install-deps test)")
        self.work = work
        self.disk = os.path.join(work, "disk.img")
        shutil.copyfile(image, self.disk)
        self.socket_path = os.path.join(work, "qmp.sock")
        self.seen = []
        self.buffer = b""
        disk = self.disk
        if failing_sector is not None:
            # A read of that sector fails (once, or always) with an I/O error: QEMU's blkdebug.
            # Only the hard disk reports it; QEMU's floppy controller hands back zeros instead.
            rules = os.path.join(work, "blkdebug.conf")
            with open(rules, "w") as f:
                f.write(f'[inject-error]\nevent = "read_aio"\nerrno = "5"\nsector = "{failing_sector}"\n'
                        f'once = "{"on" if fails_once else "off"}"\n')
            disk = f"blkdebug:{rules}:{self.disk}"
        if hard_disk:
            # QEMU gives the disk a geometry of its own, as a BIOS gives a USB stick.
            drive = ["-drive", f"file={disk},format=raw,if=ide,index=0", "-boot", "c"]
        else:
            drive = ["-drive", f"file={disk},format=raw,if=floppy,index=0", "-boot", "a"]
        command = [binary, "-M", machine, "-vga", vga, "-m", str(memory_mib), "-display", "none",
                   "-net", "none", "-qmp",
                   f"unix:{self.socket_path},server=on,wait=on", "-no-shutdown"] + drive
        self.log_path = os.path.join(work, "qemu.log")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=log)
        try:
            self._connect()
        except BaseException:
            self.close()
            raise

    def _connect(self):
        deadline = time.monotonic() + 20
        while not os.path.exists(self.socket_path):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise QemuError("QEMU opened no QMP socket: " + self.log())
            time.sleep(0.02)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(20)
        self.sock.connect(self.socket_path)
        greeting = self._read_message()
        if "QMP" not in greeting:
            raise QemuError(f"QEMU's QMP greeting was {greeting}")
        self.command("qmp_capabilities")

    def log(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read()[-2000:].decode(errors="replace")
        except OSError:
            return ""

    def _read_message(self):
        while b"\n" not in self.buffer:
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                raise QemuError("QEMU did not answer on QMP within 20 s")
            if not chunk:
                raise QemuError("QEMU closed its QMP socket: " + self.log())
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def command(self, name, **arguments):
        """Runs one QMP command and gives its return value; the events on the way are kept."""
        message = {"execute": name}
        if arguments:
            message["arguments"] = arguments
        self.sock.sendall(json.dumps(message).encode() + b"\n")
        while True:
            reply = self._read_message()
            if "event" in reply:
                self.seen.append(reply["event"])
                continue
            if "error" in reply:
                raise QemuError(f"QMP {name}: {reply['error']}")
            return reply.get("return")

    def events(self, name):
        """How many events of that name QEMU reported so far (RESET, SHUTDOWN, ...)."""
        self.command("query-status")  # collects the events sent before its answer
        return self.seen.count(name)

    def key(self, *names, hold_ms=50):
        """One press of the keys together (QEMU's qcode names: "a", "spc", "shift", "esc"), as
        the keyboard sends their makes and breaks."""
        self.command("send-key", keys=[{"type": "qcode", "data": n} for n in names],
                     **{"hold-time": hold_ms})

    def memory(self, address, size):
        """size bytes of the PC's memory from a physical address."""
        path = os.path.join(self.work, "memory.bin")
        self.command("pmemsave", val=address, size=size, filename=path)
        with open(path, "rb") as f:
            data = f.read()
        if len(data) != size:
            raise QemuError(f"pmemsave gave {len(data)} bytes, not {size}")
        return data

    def text(self, address=COLOUR_TEXT):
        """The 80 x 25 text screen: 2,000 pairs of character and attribute bytes."""
        return self.memory(address, TEXT_BYTES)

    def wait_for(self, predicate, seconds, what):
        """The first true value of predicate() within seconds; QemuError naming what if none."""
        deadline = time.monotonic() + seconds
        while True:
            value = predicate()
            if value:
                return value
            if self.process.poll() is not None:
                raise QemuError(f"QEMU ended while waiting for {what}: " + self.log())
            if time.monotonic() > deadline:
                raise QemuError(f"timed out after {seconds} s waiting for {what}")
            time.sleep(0.05)

    def wait_memory(self, address, expected, seconds, what):
        """Waits until the memory from address holds expected; gives the last bytes read, which
        the caller compares again to report the difference."""
        last = [b""]

        def matches():
            last[0] = self.memory(address, len(expected))
            return last[0] == expected

        try:
            self.wait_for(matches, seconds, what)
        except QemuError:
            return last[0]
        return last[0]

    def close(self):
        try:
            if getattr(self, "sock", None) is not None:
                try:
                    self.command("quit")
                except (QemuError, OSError):
                    pass
                self.sock.close()
        finally:
            if self.process.poll() is None:
                self.process.terminate()
                try:
                    self.process.wait(5)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
