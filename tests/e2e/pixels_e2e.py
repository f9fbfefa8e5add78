#!/usr/bin/env python3
"""The terminal's pixel path end to end, as a user meets it: the built telskar in a real
terminal with pixels (xterm as a VT340 with sixel, or kitty) on a private Xvfb, keys from
xdotool, and screenshots of the terminal compared pixel by pixel with the renderer's picture of
a headless run of the same keys (window_tool compare), at the factors the fitting rule gives for
the terminal's pinned font and size.

xterm_off runs the VT340 with --graphics off, xterm_plain an xterm as it comes (no sixel): in
both the notice shows, as in any terminal without pixels. The _resize cases resize the terminal
while the pattern shows: larger (the image is fitted again), smaller than 80 x 25 (the size
notice alone, the image gone), and back. With TELSKAR_E2E_KEEP=1 the screenshots are kept.

    pixels_e2e.py list
    pixels_e2e.py CASE TELSKAR WINDOW_TOOL
"""

import hashlib
import os
import shlex
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree

from harness.cases import Skipped, WorkDir, check, fail, run  # noqa: E402
from harness.pictures import (  # noqa: E402
    await_match, mismatch_report, read_ppm, tool_compare)
from harness.xvfb import Xvfb  # noqa: E402


class Image:
    """A picture as rows of RGB bytes, read from a PPM (P6, 8 bits)."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    @staticmethod
    def from_ppm(data):
        return Image(*read_ppm(data))

    def crop(self, width, height):
        """The top-left width x height pixels."""
        rows = [self.pixels[y * self.width * 3:(y * self.width + width) * 3]
                for y in range(height)]
        return Image(width, height, b"".join(rows))

    def ppm(self):
        return b"P6\n%d %d\n255\n" % (self.width, self.height) + self.pixels

    def blank(self):
        return not any(self.pixels)

    def masked(self, left, top, right, bottom):
        """A copy with the rectangle (inclusive) black."""
        pixels = bytearray(self.pixels)
        for y in range(top, bottom + 1):
            pixels[(y * self.width + left) * 3:(y * self.width + right + 1) * 3] = bytes(
                (right - left + 1) * 3)
        return Image(self.width, self.height, bytes(pixels))

    def same(self, other):
        return (self.width, self.height, self.pixels) == (other.width, other.height,
                                                          other.pixels)

    def differing(self, other):
        """The number of pixels that differ (all of them where the sizes do)."""
        if self.same(other):
            return 0
        if (self.width, self.height) != (other.width, other.height):
            return max(self.width * self.height, other.width * other.height)
        a, b = self.pixels, other.pixels
        return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])


# The terminals, each with the factors the fitting rule gives for its pinned font and size.
TERMINALS = {
    # 80 x 26 cells of 8 x 16: 640 x 416 pixels, 400 with the last row free. Of 1 x 1 and 1 x 2,
    # the only factors that fit, 1 x 2 (640 x 400) comes nearer the 4:3 shape. xterm takes sixel
    # images of at most 1000 x 1000 pixels (it says so when asked), so larger it stays at 1 x 2;
    # at 80 x 25 cells, 640 x 400 pixels, 384 rows usable: 1 x 1.
    "xterm": {"scale": "1x2", "start": (640, 416), "resized": (640, 400),
              "resized_scale": "1x1"},
    # 720 x 468 pixels: 90 x 29 cells of 8 x 16 (720 x 464), 448 rows usable: 1 x 2 as in xterm.
    # Larger: 1440 x 1040 pixels, 180 x 65 cells of 8 x 16, fits 2 x 5 as kitty_large does.
    "kitty": {"scale": "1x2", "start": (720, 468), "resized": (1440, 1040),
              "resized_scale": "2x5"},
    # 1440 x 1040 pixels: 180 x 65 cells of 8 x 16, 1024 rows usable: 2 x 5 (1280 x 1000, within
    # 10% of 4:3, and the largest such picture that fits).
    "kitty_large": {"scale": "2x5", "start": (1440, 1040)},
}


class PixelsCase:
    """One case's Xvfb with a terminal on it running telskar, whose exit code goes to a file
    while the terminal stays open."""

    def __init__(self, telskar, tool, x, work):
        self.telskar, self.tool, self.x, self.work = telskar, tool, x, work
        self.terminal = None
        self.geometry = None

    def inner(self, options=(), read_line=False):
        """The shell command the terminal runs: telskar, then its exit code to a file (and,
        with read_line, the line the shell reads next, for the keys typed ahead)."""
        telskar = " ".join(shlex.quote(part) for part in [self.telskar, "--terminal", *options])
        exit_file, tty_file = shlex.quote(self.work.file("exit")), shlex.quote(self.work.file("tty"))
        if read_line:
            typed = shlex.quote(self.work.file("typed"))
            return (f"{telskar}; echo $? >{exit_file}; IFS= read -r line; "
                    f"printf '%s' \"$line\" >{typed}; sleep 60")
        return f"tty >{tty_file}; {telskar}; echo $? >{exit_file}; sleep 60"

    def start_xterm(self, terminal_id, term_name=None, options=()):
        """xterm with the terminal id given: the 8 x 16 font of xfonts-base, 80 x 26 cells, no
        borders, black background; TERM as xterm sets it unless term_name names another."""
        if shutil.which("xterm") is None:
            raise Skipped("xterm is not installed")
        if self.x.run(["xlsfonts", "-fn", "8x16"], check_rc=False).returncode != 0:
            raise Skipped("the 8x16 font (xfonts-base) is not installed")
        self.geometry = TERMINALS["xterm"]
        self.terminal = self.x.start(
            ["xterm", "-ti", terminal_id, *(["-tn", term_name] if term_name else []), "-fn",
             "8x16", "-geometry", "80x26+0+0", "-b", "0", "-bw", "0", "+sb", "-bg", "black",
             "-fg", "white", "-xrm", "XTerm*cursorBlink: false", "-e", "sh", "-c",
             self.inner(options)], "term")

    def start_kitty(self, which="kitty", read_line=False):
        """kitty with software GL: DejaVu Sans Mono 10 (cells of 8 x 16 pixels here), no
        padding, the window's size in pixels given, placed at the top left."""
        if shutil.which("kitty") is None:
            raise Skipped("kitty is not installed")
        fonts = subprocess.run(["fc-list", "DejaVu Sans Mono"], capture_output=True, text=True,
                               timeout=10).stdout
        if not fonts.strip():
            raise Skipped("DejaVu Sans Mono (fonts-dejavu-core) is not installed")
        self.geometry = TERMINALS[which]
        width, height = self.geometry["start"]
        self.terminal = self.x.start(
            ["kitty", "--config", "NONE", "-o", "font_family=DejaVu Sans Mono", "-o",
             "font_size=10", "-o", "window_padding_width=0", "-o",
             "placement_strategy=top-left", "-o", "remember_window_size=no", "-o",
             f"initial_window_width={width}", "-o", f"initial_window_height={height}", "-o",
             "cursor_blink_interval=0", "-o", "enable_audio_bell=no", "-o",
             "background=#000000", "sh", "-c", self.inner(read_line=read_line)], "term",
            env={"LIBGL_ALWAYS_SOFTWARE": "1"})

    @property
    def scale(self):
        return self.geometry["scale"]

    def screen(self):
        """The whole screen (the terminal sits at its top left, no window manager)."""
        shot = subprocess.run(["xwd", "-root", "-silent"], env=self.x.env, capture_output=True,
                              timeout=5, stdin=subprocess.DEVNULL)
        if shot.returncode != 0:
            return None
        ppm = subprocess.run(["convert", "xwd:-", "ppm:-"], input=shot.stdout,
                             capture_output=True, timeout=30)
        return Image.from_ppm(ppm.stdout) if ppm.returncode == 0 and ppm.stdout else None

    def save(self, image, name):
        path = self.work.file(name)
        with open(path, "wb") as f:
            f.write(image.ppm())
        return path

    def keep_png(self, path, name):
        subprocess.run(["convert", path, self.work.file(name)], capture_output=True, timeout=30,
                       check=False)

    def press(self, key):
        self.x.run(["xdotool", "key", key])

    def presses(self, *steps):
        """Each (key, the keys typed so far) pressed and the picture after it checked."""
        for key, typed in steps:
            self.press(key)
            self.expect_image(typed, self.scale)

    def expect_image(self, keys, scale):
        """Waits (at most 10 s) until the image at the terminal's top left is the renderer's
        picture after the typed keys at the given factors."""
        sx, sy = (int(n) for n in scale.split("x"))

        def shows():
            screen = self.screen()
            if screen is None:
                return False
            image = self.save(screen.crop(640 * sx, 200 * sy), "image.ppm")
            if not self.compare(keys, image, scale):
                return False
            self.keep_png(self.save(screen, "screen.ppm"), f"screen-{keys}.png")
            return True

        if await_match(shows, lambda: self.terminal.poll() is None,
                       f"the terminal ended while '{keys}' was expected"):
            print(f"ok: the terminal shows the picture after keys '{keys}' at {scale}")
            return
        words = mismatch_report(self.work, lambda report: self.compare(
            keys, self.work.file("image.ppm"), scale, report))
        fail(f"the terminal never showed the picture after keys '{keys}' at {scale}: {words}")

    def compare(self, keys, shot, scale, report=None):
        return tool_compare(self.tool, keys, shot, scale, log=self.work.file("compare.log"),
                            report=report)

    def expect_same(self, want, what):
        """Waits (at most 10 s) until the screen is exactly want, e.g. the menu."""
        screen = None
        for _ in range(40):
            screen = self.screen() or screen
            if screen is not None and want.same(screen):
                print(f"ok: {what}")
                return
            time.sleep(0.25)
        fail(f"never {what}: {want.differing(screen) if screen else 'all'} pixels differ")

    def settled(self):
        """The screen once something is drawn and it stops changing."""
        last = None
        for _ in range(40):
            time.sleep(0.5)
            screen = self.screen()
            if screen is None or screen.blank():
                continue
            digest = hashlib.sha256(screen.pixels).digest()
            if digest == last:
                return screen
            last = digest
        fail("the screen never settled")

    def terminal_window(self):
        found = self.x.run(["xdotool", "search", "--onlyvisible", "--pid",
                            str(self.terminal.pid)], check_rc=False).stdout.split()
        if not found:
            found = self.x.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                               check_rc=False).stdout.split()
        check(found, "no window of the terminal")
        return found[0]

    def resize_to(self, width, height):
        """The terminal's window to width x height pixels (no window manager: directly)."""
        self.x.run(["xdotool", "windowsize", self.terminal_window(), str(width), str(height)])

    def expect_no_image(self, what):
        """Waits (at most 10 s) until the top cell rows (0-47 px over the left 480) are black:
        neither the pattern nor its panel is left above the centred size notice."""
        for _ in range(40):
            screen = self.screen()
            if screen is not None and screen.crop(480, 48).blank():
                self.keep_png(self.save(screen, "screen.ppm"), "screen-notice.png")
                print(f"ok: {what}")
                return
            time.sleep(0.25)
        fail(f"the image stayed: {what}")

    def at_menu(self):
        """The menu, settled; the keyboard follows the pointer (no window manager), so the
        pointer goes onto the terminal."""
        self.x.run(["xdotool", "mousemove", "5", "5"])
        self.menu = self.settled()
        return self.menu

    def expect_exit(self):
        for _ in range(100):
            if self.work.read("exit"):
                break
            time.sleep(0.1)
        code = self.work.read("exit").strip()
        check(code == "0", f"telskar's exit: {code!r}")
        print("ok: telskar ended with exit code 0")


def pattern_shows(c):
    c.at_menu()
    c.presses(("a", "a"), ("b", "ab"))
    c.press("c")
    c.expect_same(c.menu, "the menu shows exactly as before the pattern")


def outside_write(c):
    """Another program writes a line into the image, as a background job might."""
    tty = c.work.read("tty").strip()
    check(tty, "the terminal's tty was not noted")
    with open(tty, "w") as terminal:
        terminal.write("\x1b[5;9Ha line written from outside\x1b[12;30Hand another")


def pattern_resized(c):
    c.at_menu()
    c.presses(("a", "a"), ("b", "ab"))
    # Written into the image behind the program's back: gone once the image is sent again.
    outside_write(c)
    c.resize_to(*c.geometry["resized"])
    c.expect_image("ab", c.geometry["resized_scale"])
    # Smaller than 80 x 25 (60 x 20 cells): the notice, and no image over it.
    c.resize_to(480, 320)
    c.expect_no_image("the size notice replaced the pattern")
    c.resize_to(*c.geometry["start"])
    c.expect_image("ab", c.scale)
    c.press("c")
    c.expect_same(c.menu, "the menu shows exactly as before the pattern")


def notice_instead(c):
    """No pixels: the notice, then the menu again."""
    menu = c.at_menu()
    c.press("a")
    notice = c.settled()
    check(not menu.same(notice), "the screen did not change after 'a'")
    # The menu comes back over the notice, all but the notice's last two dots in columns 79
    # and 80 of row 23 (x 624-639, y 352-367 in cells of 8 x 16), which the menu leaves.
    c.press("b")
    after = c.settled()
    check(not menu.same(after), "the notice's last two dots are gone")
    check(menu.masked(624, 352, 639, 367).same(after.masked(624, 352, 639, 367)),
          "the menu after the notice differs from the first one outside row 23, columns 79-80")
    print("ok: the notice showed, and the menu came back over it")


def case_kitty(c):
    c.start_kitty()
    pattern_shows(c)
    # A lone Shift ends the panel's wait, as on the PC (the kitty keyboard reports it).
    c.presses(("a", "abca"), ("shift", "abca+"))
    c.press("Escape")
    c.expect_same(c.menu, "the menu shows again after Esc")


def case_kitty_chords(c):
    """A chord is one press in kitty too (it reports the keys going down and up): Shift+X at
    the alignment panel shows the pattern, Ctrl+C there ends it; the Windows and Menu keys alone
    end a wait as they come up."""
    c.start_kitty()
    c.at_menu()
    c.presses(("a", "a"), ("shift+x", "aX"))
    time.sleep(0.5)  # an X that came after the Shift's own press would have ended the pattern
    c.expect_image("aX", c.scale)
    c.press("ctrl+c")
    c.expect_same(c.menu, "the menu after Ctrl+C at the pattern")
    c.presses(("a", "aX+a"), ("super", "aX+a+"))
    c.press("Menu")
    c.expect_same(c.menu, "the menu after the Menu key at the pattern")


def case_kitty_focus(c):
    """A modifier held as the focus goes to another window (kitty sends its release then) is no
    press; one pressed alone afterwards is."""
    if shutil.which("xmessage") is None:
        raise Skipped("no second X client (xmessage) installed")
    c.start_kitty()
    c.at_menu()
    c.presses(("a", "a"))
    # In the screen's far corner, off the picture that the screenshots compare.
    other_process = c.x.start(["xmessage", "-name", "other", "-geometry", "-0-0",
                               "another window"], "other")
    deadline = time.monotonic() + 10
    while True:
        found = c.x.run(["xdotool", "search", "--onlyvisible", "--classname", "^other$"],
                        check_rc=False).stdout.split()
        if found:
            other = found[0]
            break
        check(time.monotonic() < deadline, "the second window did not appear")
        time.sleep(0.1)
    c.x.run(["xdotool", "keydown", "Alt_L"])
    time.sleep(0.3)
    c.x.run(["xdotool", "windowfocus", "--sync", other])
    time.sleep(0.3)
    c.x.run(["xdotool", "keyup", "Alt_L"])
    c.x.run(["xdotool", "windowfocus", "--sync", c.terminal_window()])
    other_process.terminate()
    time.sleep(0.7)
    c.expect_image("a", c.scale)
    c.presses(("shift", "a+"))
    c.press("space")
    c.expect_same(c.menu, "the menu after the pattern")


def case_kitty_typed_after_quit(c):
    """Keys typed right after Q: the shell that runs next reads them as typed, never
    kitty-encoded."""
    c.start_kitty(read_line=True)
    c.at_menu()
    c.x.run(["xdotool", "type", "--delay", "5", "qef"])
    time.sleep(1)
    c.x.run(["xdotool", "type", "--delay", "5", "gh"])
    c.press("Return")
    for _ in range(50):
        if os.path.exists(c.work.file("typed")):
            break
        time.sleep(0.1)
    check(os.path.exists(c.work.file("typed")), "the shell read no line after telskar")
    typed = c.work.read("typed")
    check(typed in ("efgh", "fgh", "gh"), f"the shell read {typed!r}, not the keys as typed")
    print(f"ok: the shell read {typed!r}, as typed")


CASES = {
    "xterm": lambda c: (c.start_xterm("vt340"), pattern_shows(c)),
    "xterm_off": lambda c: (c.start_xterm("vt340", options=("--graphics", "off")),
                            notice_instead(c)),
    "xterm_plain": lambda c: (c.start_xterm("vt420"), notice_instead(c)),
    "xterm_resize": lambda c: (c.start_xterm("vt340"), pattern_resized(c)),
    # As xterm-256color, whose erase is exactly black: the sixel images paint their lit pixels.
    "xterm256": lambda c: (c.start_xterm("vt340", "xterm-256color"), pattern_shows(c)),
    "xterm256_resize": lambda c: (c.start_xterm("vt340", "xterm-256color"), pattern_resized(c)),
    "kitty_large": lambda c: (c.start_kitty("kitty_large"), pattern_shows(c)),
    "kitty_resize": lambda c: (c.start_kitty(), pattern_resized(c)),
    "kitty": case_kitty,
    "kitty_chords": case_kitty_chords,
    "kitty_focus": case_kitty_focus,
    "kitty_typed_after_quit": case_kitty_typed_after_quit,
}


def on_xvfb(name, case):
    def run_case(telskar, tool):
        with WorkDir("pixels") as work, Xvfb(work) as x:
            c = PixelsCase(os.path.abspath(telskar), tool, x, work)
            case(c)
            if name != "kitty_typed_after_quit":
                c.press("q")
            c.expect_exit()
    return run_case


if __name__ == "__main__":
    sys.exit(run({name: on_xvfb(name, case) for name, case in CASES.items()},
                 {name: ("Xvfb", "xdotool", "xwd", "convert") for name in CASES}, __doc__))
