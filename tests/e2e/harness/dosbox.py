"""DOSBox with one emulated machine on a private Xvfb (harness/xvfb.py), and the eye and hands
of a case: the C: drive a folder of the case's, a batch file run at start, keys from xdotool
into its window, the window's picture taken from the X server (import -window, never DOSBox's
own capture key, whose Ctrl press would end a wait)."""

import os
import shutil
import subprocess
import time

from .cases import Failure, Skipped, WorkDir
from .pictures import read_ppm
from .processes import end
from .xvfb import Xvfb


def needs_dosbox():
    """Skips the case unless DOSBox and the X clients it is driven with are there."""
    for tool in ("dosbox", "Xvfb", "xdotool", "import", "xdpyinfo"):
        if shutil.which(tool) is None:
            raise Skipped(f"{tool} is not installed (scripts/install-deps dos)")


class DOSBox:
    """One machine (DOSBox's name: cga, ega, vgaonly, hercules) at a fixed number of cycles."""

    def __init__(self, work, machine, cycles):
        self.work = work
        self.drive = os.path.join(work, "c")
        os.makedirs(self.drive, exist_ok=True)
        self.machine = machine
        self.cycles = cycles
        self.xvfb = None
        self.dosbox = None
        self.window = None

    def start(self, batch):
        with open(os.path.join(self.drive, "RUN.BAT"), "w", newline="\r\n") as f:
            f.write(batch)
        conf = os.path.join(self.work, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(
                f"""[sdl]
fullscreen=false
output=surface
autolock=false
[dosbox]
machine={self.machine}
memsize=4
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=normal
cputype=386
cycles=fixed {self.cycles}
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[dos]
xms=false
ems=false
umb=false
[autoexec]
mount c "{self.drive}"
c:
call RUN.BAT
exit
"""
            )
        self.xvfb = Xvfb(WorkDir.existing("dos", self.work), size=(1024, 768))
        self.env = dict(self.xvfb.env, SDL_AUDIODRIVER="dummy")
        # DOSBox writes its own settings under HOME: the case's folder, not the user's.
        self.env["HOME"] = self.work
        with open(os.path.join(self.work, "dosbox.log"), "w") as log:
            self.dosbox = subprocess.Popen(["dosbox", "-conf", conf, "-noconsole"], env=self.env,
                                           stdout=log, stderr=subprocess.STDOUT, cwd=self.work)
        deadline = time.monotonic() + 20
        while not self.find_window():
            if self.dosbox.poll() is not None or time.monotonic() > deadline:
                raise Failure("DOSBox opened no window: " + self.log())
            else:
                time.sleep(0.1)
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=self.env,
                       capture_output=True, timeout=10)

    def log(self):
        try:
            return open(os.path.join(self.work, "dosbox.log")).read()[-2000:]
        except OSError:
            return ""

    def find_window(self):
        found = subprocess.run(["xdotool", "search", "--class", "dosbox"], env=self.env,
                               capture_output=True, text=True).stdout.split()
        if found:
            self.window = found[-1]
        return bool(found)

    def key(self, name):
        # DOSBox may open its window anew when the card's mode changes: the key goes to the
        # window there is now, focused first (there is no window manager to do it).
        self.find_window()
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=self.env,
                       capture_output=True, timeout=10)
        sent = time.monotonic()
        subprocess.run(["xdotool", "key", name], env=self.env, check=True, timeout=10)
        return sent

    def shot(self):
        """The window's picture as (width, height, rgb), or None while it cannot be taken."""
        taken = subprocess.run(["import", "-window", self.window, "-depth", "8", "ppm:-"], env=self.env,
                               capture_output=True, timeout=20)
        if taken.returncode != 0 or not taken.stdout:
            self.find_window()
            return None
        return read_ppm(taken.stdout)

    def settled(self, timeout=10.0):
        """The picture once two shots in a row agree (the cursor's blink aside, it stands)."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            picture = self.shot()
            if picture is not None and picture == last:
                return picture
            last = picture
            time.sleep(0.05)
        raise Failure("the screen never stood still")

    def finish(self, timeout=15.0):
        try:
            self.dosbox.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("DOSBox did not end after the last key")

    def stop(self):
        if self.dosbox is not None:
            end(self.dosbox)
        if self.xvfb is not None:
            self.xvfb.close()
