"""An X server of the case's own (Xvfb on the first free display, which it finds itself and
writes to a pipe: -displayfd, so that cases running side by side never share one), the programs
a case runs on it, a window manager where the case wants one, and the X clients a case drives it
with: xdotool for windows and keys, xwininfo for sizes (the screenshot cases take theirs with
xwd). Every wait is bounded; everything the case started on the server ends before it.

    with WorkDir("window") as work, Xvfb(work) as x:
        x.window_manager()                      # openbox, as a desktop has; skips without one
        app = x.start([telskar, "--window"], "telskar")
        window = x.find_window("^TELSKAR", app)
        x.press("c")
        size = x.size(window)
"""

import os
import select
import shutil
import subprocess
import time

from .cases import Skipped, check, fail, needs
from .processes import end


class Xvfb:
    """Xvfb of the case's own; a context manager. `env` is the environment its clients run in
    (DISPLAY set, WAYLAND_DISPLAY left out)."""

    def __init__(self, work, depth=24, size=(1600, 1200)):
        needs("Xvfb", "xdpyinfo", "xdotool")
        self.work = work
        self.processes = []  # (name, Popen) of what runs on the server, ended before it
        read, write = os.pipe()
        # -noreset: by default the server starts itself over when its last client leaves,
        # refusing connections meanwhile, so that a client coming just after another one found
        # no display now and then.
        with open(work.file("xvfb.log"), "wb") as log:
            self.server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{size[0]}x{size[1]}x{depth}",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write,), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        os.close(write)
        try:
            number = self._display_number(read)
        except BaseException:
            self.close()
            raise
        finally:
            os.close(read)
        self.display = f":{number}"
        self.env = {name: value for name, value in os.environ.items()
                    if name != "WAYLAND_DISPLAY"}
        self.env["DISPLAY"] = self.display
        if self.run(["xdpyinfo"], check_rc=False).returncode != 0:
            self.close()
            fail(f"Xvfb on {self.display} does not answer")

    def _display_number(self, read):
        """The number Xvfb writes once it takes connections (10 s at most)."""
        deadline = time.monotonic() + 10
        text = b""
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0:
                fail("Xvfb did not come up within 10 s")
            if not select.select([read], [], [], min(left, 0.1))[0]:
                if self.server.poll() is not None:
                    fail(f"Xvfb ended: {self.work.read('xvfb.log').strip()}")
                continue
            chunk = os.read(read, 64)
            if not chunk:
                fail(f"Xvfb ended: {self.work.read('xvfb.log').strip()}")
            text += chunk
        return int(text)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def close(self):
        for _, process in reversed(self.processes):
            end(process)
        self.processes = []
        end(self.server)

    def run(self, args, timeout=5, check_rc=True):
        """An X client run to its end (bounded); its result, text out."""
        try:
            result = subprocess.run(args, env=self.env, capture_output=True, text=True,
                                    timeout=timeout, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            fail(f"{' '.join(args)} did not end within {timeout} s")
        if check_rc and result.returncode != 0:
            fail(f"{' '.join(args)}: {result.stderr.strip() or 'exit ' + str(result.returncode)}")
        return result

    def start(self, args, name, env=None):
        """A program on the server, its stdout and stderr in the case's files NAME.stdout and
        NAME.stderr; ended with the server at the latest. A value of None in env leaves that
        variable out."""
        env = {name: value for name, value in dict(self.env, **(env or {})).items()
               if value is not None}
        with open(self.work.file(f"{name}.stdout"), "wb") as out, \
                open(self.work.file(f"{name}.stderr"), "wb") as err:
            process = subprocess.Popen(args, env=env,
                                       stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        self.processes.append((name, process))
        return process

    def window_manager(self):
        """openbox, as a desktop has, once it manages the screen; skips the case without it."""
        if shutil.which("openbox") is None:
            raise Skipped("no window manager (openbox) installed")
        wm = self.start(["openbox", "--sm-disable"], "wm")
        deadline = time.monotonic() + 5
        while "window id" not in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                          check_rc=False).stdout:
            check(wm.poll() is None, f"the window manager ended: {self.work.read('wm.stderr')}")
            check(time.monotonic() < deadline, "the window manager did not come up within 5 s")
            time.sleep(0.1)
        return wm

    def find_window(self, name, process=None, seconds=10, focus=True):
        """The first visible window whose title matches the regular expression name, once it
        shows (`seconds` at most); given the keyboard focus, which with no window manager nobody
        else gives."""
        deadline = time.monotonic() + seconds
        while True:
            found = self.run(["xdotool", "search", "--onlyvisible", "--name", name],
                             check_rc=False).stdout.split()
            if found:
                window = found[0]
                break
            if process is not None and process.poll() is not None:
                fail(f"the program ended (exit {process.returncode}) before its window appeared")
            check(time.monotonic() < deadline, f"no window named {name!r} within {seconds} s")
            time.sleep(0.1)
        if focus:
            self.run(["xdotool", "windowfocus", window])
        return window

    def press(self, *keys):
        """Keys as xdotool names them (keysyms, or X key codes as numbers), with no modifier
        held but those named."""
        self.run(["xdotool", "key", "--clearmodifiers", *keys])

    def title(self, window):
        return self.run(["xdotool", "getwindowname", window]).stdout.strip()

    def size(self, window):
        """The window's drawable size (width, height)."""
        info = self.run(["xwininfo", "-id", window]).stdout
        fields = dict(line.strip().split(": ", 1) for line in info.splitlines()
                      if ": " in line)
        return int(fields["Width"]), int(fields["Height"])
