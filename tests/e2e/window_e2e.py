#!/usr/bin/env python3
"""The window front-end end to end, as a user meets it: the built telskar in a window on a
private Xvfb, real key events from xdotool, and screenshots of the window compared pixel by
pixel with the golden screen the keys lead to, as the tests draw it themselves, and with the
renderer's picture of a headless run of the same keys (window_tool compare).
Needs no display, terminal or window manager of the machine's; every wait is bounded.
fullscreen, wm_close and destroyed_wm run a window manager (openbox) as a desktop has; the
others run none. With TELSKAR_E2E_KEEP=1 the screenshots (screen-*.png) are kept after a pass.

    window_e2e.py list
    window_e2e.py CASE TELSKAR WINDOW_TOOL WINDOW_CLOSE
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree

from harness.cases import Skipped, WorkDir, check, fail, run  # noqa: E402
from harness.processes import cpu_ticks, wait_exit  # noqa: E402
from harness.pictures import await_match, mismatch_report, tool_compare  # noqa: E402
from harness.xvfb import Xvfb  # noqa: E402

FAREWELL = "Thank you for trying TELSKAR"


class WindowCase:
    """One case's Xvfb (of the depth given), with telskar in a window on it."""

    def __init__(self, telskar, tool, closer, depth=24):
        self.telskar, self.tool, self.closer = telskar, tool, closer
        self.work = WorkDir("window")
        try:
            self.x = Xvfb(self.work, depth=depth)
        except BaseException as error:
            self.work.__exit__(type(error), error, None)
            raise
        self.app = None
        self.wid = None

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        self.x.close()
        return self.work.__exit__(kind, value, traceback)

    def start(self, *options, command=None, env=None):
        """telskar --window with the options (or the command given), once its window shows; the
        window has the keyboard focus."""
        self.app = self.x.start(command or [self.telskar, "--window", *options], "telskar", env)
        self.wid = self.x.find_window("^TELSKAR", self.app)

    def press(self, *keys):
        self.x.press(*keys)

    def keycode(self, code):
        """The key with this X key code (the PC's scan code + 8), whatever the layout makes of
        it: a number, not a keysym name, so that no modifier comes along with a dead key."""
        self.x.run(["xdotool", "key", str(code)])

    def title_scale(self):
        """The factors the title names, e.g. "TELSKAR — CGA 640×200 ×2×5" gives "2x5"."""
        match = re.search(r"×(\d+)×(\d+)$", self.x.title(self.wid))
        return f"{match.group(1)}x{match.group(2)}" if match else ""

    def size(self):
        width, height = self.x.size(self.wid)
        return f"{width}x{height}"

    def compare(self, keys, shot, scale, options, report=None):
        return tool_compare(self.tool, keys, shot, scale, options,
                            log=self.work.file("compare.log"), report=report)

    def expect_screen(self, keys, *options):
        """Waits (at most 10 s) until the window shows what the program shows after the typed
        keys (options: --adapter NAME, --depth 16, as the tool takes them)."""
        shot = self.work.file("shot.xwd")
        scale = ""

        def shows():
            nonlocal scale
            scale = self.title_scale()
            if not (scale and self.screenshot(shot) and self.compare(keys, shot, scale, options)):
                return False
            self.x.run(["convert", f"xwd:{shot}", self.work.file(f"screen-{keys or 'menu'}.png")],
                       check_rc=False)
            return True

        if await_match(shows, lambda: self.app.poll() is None,
                       f"telskar ended while the screen after '{keys}' was expected"):
            print(f"ok: the window shows the screen after keys '{keys}' (scale {scale})")
            return
        words = mismatch_report(self.work, lambda report: self.compare(
            keys, shot, scale or "1x1", options, report))
        fail(f"the window never showed the screen after keys '{keys}' (title scale '{scale}', "
             f"window {self.size()}): {words}")

    def screenshot(self, path):
        result = subprocess.run(["xwd", "-id", self.wid, "-silent"], env=self.x.env,
                                capture_output=True, timeout=5, stdin=subprocess.DEVNULL)
        if result.returncode != 0:
            return False
        with open(path, "wb") as shot:
            shot.write(result.stdout)
        return True

    def expect_geometry(self, size, scale):
        """The window's drawable size and the factors its title names (worked out by hand)."""
        for _ in range(40):
            got_size, got_scale = self.size(), self.title_scale()
            if got_size == size and got_scale == scale:
                break
            time.sleep(0.25)
        check(got_size == size, f"window is {got_size}, expected {size}")
        check(got_scale == scale, f"title names the factors {got_scale}, expected {scale}")
        print(f"ok: window {size}, factors {scale}")

    def menu_at(self, size, toggled=False):
        """The menu in a window of this drawable size, at 2 x 5 (the factors at every size the
        full-screen cases meet); toggled: after an Alt+Enter."""
        if toggled:
            self.press("alt+Return")
        self.expect_geometry(size, "2x5")
        self.expect_screen("")

    def expect_exit(self, code, seconds=10):
        status = wait_exit(self.app, seconds)
        check(status is not None, f"telskar still runs {seconds} s after it should have ended")
        check(status == code, f"exit code {status}, expected {code}; its stderr: "
                              f"{self.work.read('telskar.stderr')!r}")
        print(f"ok: telskar ended with exit code {status}")

    def walk_chart_and_quit(self, *options):
        """From the menu through the colour panel and the chart back to the menu, each screen
        checked, then q: the program must end with 0."""
        self.press("c")
        self.expect_screen("c", *options)
        self.press("space")
        self.expect_screen("c_", *options)
        self.press("space")
        self.expect_screen("c__", *options)
        self.press("q")
        self.expect_exit(0)

    def use_layout(self, *layout):
        """The X server's keyboard as setxkbmap's arguments say, before telskar starts."""
        if shutil.which("setxkbmap") is None:
            raise Skipped("no setxkbmap (x11-xkb-utils) installed")
        self.x.run(["setxkbmap", *layout])

    def open_other_window(self):
        """A second window ("another window", class other) to take the focus, once it shows."""
        if shutil.which("xmessage") is None:
            raise Skipped("no second X client (xmessage) installed")
        other = self.x.start(["xmessage", "-name", "other", "another window"], "other")
        deadline = time.monotonic() + 10
        while True:
            found = self.x.run(["xdotool", "search", "--onlyvisible", "--classname", "^other$"],
                               check_rc=False).stdout.split()
            if found:
                return found[0]
            check(other.poll() is None, "the second window's program ended")
            check(time.monotonic() < deadline, "the second window did not appear")
            time.sleep(0.1)


def case_menu(c):
    c.start()
    c.expect_screen("")
    c.press("q")
    c.expect_exit(0)


def case_auto(c):
    """No front-end named: where a graphical display answers, the automatic choice is the
    window."""
    c.start(command=[c.telskar])
    c.expect_screen("")
    c.press("q")
    c.expect_exit(0)


def case_chart(c):
    c.start()
    c.expect_screen("")
    c.walk_chart_and_quit()


def case_alignment(c):
    c.start()
    c.expect_screen("")
    for typed, key in (("a", "a"), ("a_", "space"), ("a__", "space")):
        c.press(key)
        c.expect_screen(typed)
    c.press("q")
    c.expect_exit(0)


def case_quit(c):
    c.start()
    c.expect_screen("")
    c.press("q")
    c.expect_exit(0)
    # Standard output is no terminal here: the farewell stays off it.
    check(c.work.read("telskar.stdout") == "",
          f"unexpected output on a non-terminal: {c.work.read('telskar.stdout')!r}")


def case_farewell(c):
    """Under a terminal (script gives one) the farewell that vanished with the window is
    printed."""
    if shutil.which("script") is None:
        raise Skipped("no script(1)")
    typescript = c.work.file("typescript")
    c.start(command=["script", "-qefc", f"'{c.telskar}' --window", typescript])
    c.expect_screen("")
    c.press("q")
    c.expect_exit(0)
    # The last screen's only text, at the terminal's left edge, and nothing else (script's own
    # first and last lines aside).
    with open(typescript, "rb") as f:
        lines = f.read().decode(errors="replace").replace("\r", "").split("\n")
    printed = "\n".join(line for line in lines if not line.startswith("Script ")).strip("\n")
    check(printed == FAREWELL, f"the terminal got other than the farewell: {printed!r}")
    print("ok: the farewell reached the terminal")


def case_close(c):
    c.start()
    c.expect_screen("")
    c.x.run([c.closer, c.wid])
    c.expect_exit(0)
    check(c.work.read("telskar.stdout") == "",
          f"unexpected output: {c.work.read('telskar.stdout')!r}")


def case_mono(c):
    c.start("--adapter", "mda")
    c.expect_screen("", "--adapter", "mda")
    c.walk_chart_and_quit("--adapter", "mda")


def case_resize(c):
    c.start()
    # 90% of the 1600 x 1200 screen is 1440 x 1080: 1280 x 1000, 2 x 5, is the first window.
    c.expect_geometry("1280x1000", "2x5")
    c.expect_screen("")
    # 700 x 500 fits 1 x 2 only (640 x 400), centred with 30 and 50 pixels of border.
    c.x.run(["xdotool", "windowsize", c.wid, "700", "500"])
    c.expect_geometry("700x500", "1x2")
    c.expect_screen("")
    # 1500 x 1100: 2 x 5 again, centred. (At the screen's corner, so that all of it shows.)
    c.x.run(["xdotool", "windowmove", c.wid, "0", "0", "windowsize", c.wid, "1500", "1100"])
    c.expect_geometry("1500x1100", "2x5")
    c.walk_chart_and_quit()


def case_narrow(c):
    """A window narrower than the picture (no window manager holds it to its minimum size):
    the picture, centred, overhangs both sides and only its middle shows, at every change."""
    c.start()
    c.expect_screen("")
    # 600 x 400 fits 1 x 2 only in height (640 x 400): 20 columns cut on each side.
    c.x.run(["xdotool", "windowsize", c.wid, "600", "400"])
    c.expect_geometry("600x400", "1x2")
    c.expect_screen("")
    for typed, key in (("a", "a"), ("a_", "space"), ("a__", "space")):
        c.press(key)
        c.expect_screen(typed)
    # 501 x 150, smaller than the picture both ways: 1 x 1, 69 columns cut on the left, 70 on
    # the right, 25 rows above and below.
    c.x.run(["xdotool", "windowsize", c.wid, "501", "150"])
    c.expect_geometry("501x150", "1x1")
    c.expect_screen("a__")
    c.walk_chart_and_quit()


def case_fullscreen(c):
    c.x.window_manager()
    c.start("--fullscreen")
    # The whole 1600 x 1200 screen: 2 x 5 (1280 x 1000) centred in the border.
    c.menu_at("1600x1200")
    c.menu_at("1280x1000", toggled=True)
    c.menu_at("1600x1200", toggled=True)
    c.press("q")
    c.expect_exit(0)


def case_fullscreen_bare(c):
    """No window manager: Alt+Enter has the window cover the whole screen itself, and back;
    the picture is composed for the size the window really has after every toggle."""
    c.start()
    c.menu_at("1280x1000")
    for _ in range(2):
        c.menu_at("1600x1200", toggled=True)
        c.menu_at("1280x1000", toggled=True)
    c.walk_chart_and_quit()


def case_fullscreen_bare_start(c):
    c.start("--fullscreen")
    c.menu_at("1600x1200")
    c.menu_at("1280x1000", toggled=True)
    c.press("q")
    c.expect_exit(0)


def dead_keys_de(c, env=None):
    """German layout: the key right of 0 is the dead acute, the key left of 1 the dead
    circumflex."""
    c.use_layout("de")
    c.start(env=env)
    c.expect_screen("")
    c.keycode(54)  # c
    c.expect_screen("c")
    # The dead acute alone ends the colour panel's wait.
    c.keycode(21)
    c.expect_screen("c_")
    # Dead circumflex then a compose one key, â, which is no menu letter (an a would open the
    # alignment pattern); each press ends a wait: the dead key ends the chart's.
    c.keycode(49)
    c.expect_screen("c__")
    c.keycode(38)
    time.sleep(0.3)
    c.expect_screen("c__")
    # An a alone is the alignment pattern's letter.
    c.keycode(38)
    c.expect_screen("c__a")
    c.press("space")
    c.expect_screen("c__a_")
    c.press("space")
    c.expect_screen("c__a__")
    # Dead acute then q do not combine: two presses, the acute's and q, which quits the menu.
    c.keycode(21)
    c.keycode(24)
    c.expect_exit(0)


def without_locale():
    """The environment of a minimal system: LANG and the LC_ variables unset (None)."""
    return {name: None for name in ("LANG", "LC_ALL", "LC_CTYPE")}


def case_dead_keys_us_intl(c):
    """US international: the quote key is a dead acute; with a it composes á, with q
    nothing."""
    c.use_layout("us", "intl")
    c.start()
    c.expect_screen("")
    c.keycode(54)  # c
    c.expect_screen("c")
    c.keycode(48)  # the dead acute alone ends the panel's wait
    c.expect_screen("c_")
    c.press("space")  # composes the quote itself, a press that ends the chart's
    c.expect_screen("c__")
    c.keycode(48)
    c.keycode(38)  # with the dead acute, á: no menu letter (an a would open the pattern)
    time.sleep(0.3)
    c.expect_screen("c__")
    c.keycode(48)
    c.keycode(24)  # acute and q: two presses, and q quits
    c.expect_exit(0)


def case_depth16(c):
    """A 16-bit display: black and white exact, every other colour the nearest the display
    has."""
    c.start()
    c.expect_screen("", "--depth", "16")
    for typed, key in (("c", "c"), ("c_", "space"), ("c__", "space"), ("a", "a"),
                       ("a_", "space"), ("a__", "space")):
        c.press(key)
        c.expect_screen(typed, "--depth", "16")
    c.press("q")
    c.expect_exit(0)


def refuses_driver(c, driver):
    """telskar refuses a video driver that shows nothing: one line, exit 1, nothing else on
    stderr."""
    result = subprocess.run([c.telskar, "--window"], env=dict(c.x.env, SDL_VIDEODRIVER=driver),
                            capture_output=True, text=True, timeout=10,
                            stdin=subprocess.DEVNULL)
    check(result.returncode == 1,
          f"exit code {result.returncode} with SDL_VIDEODRIVER={driver}, expected 1")
    want = (f'telskar: cannot open a window: the video driver "{driver}" (SDL_VIDEODRIVER) '
            "shows no window and takes no keys; unset SDL_VIDEODRIVER or name a real one "
            "(x11, wayland)\n")
    check(result.stderr == want, f"stderr with SDL_VIDEODRIVER={driver}: {result.stderr!r}")
    check(result.stdout == "", f"unexpected output: {result.stdout!r}")
    print(f"ok: SDL_VIDEODRIVER={driver} refused in one line, exit code 1")


def case_wayland_quiet(c):
    """A Wayland display that does not answer, without XDG_RUNTIME_DIR: the Wayland library's
    own complaint about it stays off the terminal; the user reads our one line."""
    env = {name: value for name, value in c.x.env.items()
           if name not in ("DISPLAY", "XDG_RUNTIME_DIR")}
    env["WAYLAND_DISPLAY"] = "telskar-e2e-none"
    result = subprocess.run([c.telskar, "--window"], env=env, capture_output=True, text=True,
                            timeout=10, stdin=subprocess.DEVNULL)
    check(result.returncode == 1, f"exit code {result.returncode}, expected 1")
    message = result.stderr
    check(re.fullmatch(r"telskar: cannot open a window: the display telskar-e2e-none does not "
                       r"answer \(.*\)\n", message) is not None, f"stderr: {message!r}")
    print(f"ok: one line, exit code 1: {message.strip()!r}")


def presses(c, steps):
    """Each (key, the keys typed so far as the tool writes them) pressed and its screen
    checked."""
    for key, typed in steps:
        c.press(key)
        c.expect_screen(typed)


def case_modifiers(c):
    """Shift, Ctrl and Alt alone end a wait and leave no key; Esc quits from the menu."""
    c.start()
    c.expect_screen("")
    presses(c, (("c", "c"), ("shift", "c+"), ("ctrl", "c++"), ("alt", "c++")))
    c.press("Escape")
    c.expect_exit(0)


def case_chords(c):
    """A chord is one press, the key's: Shift+X at the colour panel shows the chart (the X ends
    the panel), Shift+C at the chart ends it and starts nothing at the menu, Ctrl+C at the
    alignment panel shows the pattern."""
    c.start()
    c.expect_screen("")
    presses(c, (("c", "c"), ("shift+x", "cX"), ("shift+c", "cXC")))
    time.sleep(0.5)  # a C that acted at the menu would have started the colour test by now
    c.expect_screen("cXC")
    presses(c, (("a", "cXCa"), ("ctrl+c", "cXCa+"), ("space", "cXCa+_")))
    c.press("q")
    c.expect_exit(0)


def case_windows_menu(c):
    """The Windows and Menu keys end a wait, alone at their release; with another key they are
    part of its press (Windows+F1 at the alignment panel shows the pattern)."""
    c.start()
    c.expect_screen("")
    presses(c, (("c", "c"), ("super", "c+"), ("Menu", "c++"), ("a", "c++a"),
                ("super+F1", "c++a+"), ("Super_R", "c++a++")))
    c.press("q")
    c.expect_exit(0)


def case_focus_modifiers(c):
    """A modifier that goes down here and comes up after the focus went to another window is
    nothing (Alt+Tab), and so is one that went down there and comes up here."""
    c.start()
    c.expect_screen("")
    presses(c, (("c", "c"),))
    other = c.open_other_window()
    c.x.run(["xdotool", "keydown", "Alt_L"])
    time.sleep(0.2)
    c.x.run(["xdotool", "windowfocus", "--sync", other])
    c.x.run(["xdotool", "keyup", "Alt_L"])
    c.x.run(["xdotool", "keydown", "Control_L"])
    c.x.run(["xdotool", "windowfocus", "--sync", c.wid])
    time.sleep(0.2)
    c.x.run(["xdotool", "keyup", "Control_L"])
    time.sleep(0.5)
    c.expect_screen("c")
    presses(c, (("space", "c_"), ("shift", "c_+")))
    c.press("q")
    c.expect_exit(0)


def case_repeat(c):
    """A key held down repeats, and each repeat is a press, as on the PC: space held at the
    colour panel ends the panel's wait and then the chart's."""
    c.start()
    c.expect_screen("")
    presses(c, (("c", "c"),))
    c.x.run(["xdotool", "keydown", "space"])
    time.sleep(1.5)
    c.x.run(["xdotool", "keyup", "space"])
    c.expect_screen("c__")
    c.press("q")
    c.expect_exit(0)


def case_typed_ahead(c):
    """c and space typed at the menu while telskar is stopped, so that both wait in its event
    queue when it goes on: the space is a key already pending when the colour panel's wait
    begins, not the press that the wait is for; the panel stays until the next press."""
    c.start()
    c.expect_screen("")
    os.kill(c.app.pid, signal.SIGSTOP)
    c.x.run(["xdotool", "key", "--clearmodifiers", "c", "space"])
    os.kill(c.app.pid, signal.SIGCONT)
    time.sleep(0.5)
    c.expect_screen("[c_]")
    presses(c, (("space", "[c_]_"), ("space", "[c_]__")))
    c.press("q")
    c.expect_exit(0)


def case_wm_close(c):
    """The window manager's close (Alt+F4 in its default keys) ends the program at once."""
    c.x.window_manager()
    c.start()
    c.expect_screen("")
    presses(c, (("c", "c"),))
    c.press("alt+F4")
    c.expect_exit(0)


def destroyed(c, window_manager):
    """Another client destroys the window (xdotool windowclose, an XDestroyWindow): the run
    ends as on the window manager's close, exit 0 within 2 s, and no word of Xlib's."""
    if window_manager:
        c.x.window_manager()
    c.start()
    c.expect_screen("")
    c.x.run(["xdotool", "windowclose", c.wid])
    destroyed_at = time.monotonic()
    status = wait_exit(c.app, 2)
    took = time.monotonic() - destroyed_at
    check(status is not None, "telskar still runs 2 s after its window was destroyed")
    stderr, stdout = c.work.read("telskar.stderr"), c.work.read("telskar.stdout")
    check(status == 0, f"exit {status} (expected 0); its stderr: {stderr!r}")
    check(stderr == "", f"telskar wrote to stderr: {stderr!r}")
    check(stdout == "", f"telskar wrote to stdout: {stdout!r}")
    print(f"ok: exit 0 {took:.2f} s after the window was destroyed, nothing written")


def display_gone(c, signal_number, keys, *options):
    """The X server goes away under a running telskar (SIGTERM, or SIGKILL: no goodbye at all)
    after the keys, each checked on the screen: telskar ends within 1 s, using next to no
    processor time meanwhile, with exit code 1 and one line that says what happened."""
    c.start(*options)
    c.expect_screen("", *options)
    typed = ""
    for key in keys:
        c.press(key)
        typed += "_" if key == "space" else key
        if options == ("--adapter", "mda") and typed == "a":
            # The tool's headless run lets the notice's 30 s pass at once, so it cannot picture
            # the notice itself; the mono and terminal cases check that screen.
            time.sleep(0.5)
        else:
            c.expect_screen(typed, *options)
    before = last = cpu_ticks(c.app.pid)
    start = time.monotonic()
    c.x.server.send_signal(signal_number)
    while c.app.poll() is None and time.monotonic() - start < 3:
        try:
            last = cpu_ticks(c.app.pid)
        except (FileNotFoundError, ProcessLookupError, IndexError):
            pass
        time.sleep(0.005)
    took_ms = int((time.monotonic() - start) * 1000)
    c.x.server.wait()
    check(c.app.poll() is not None, "telskar still runs 3 s after its X server went away")
    check(took_ms <= 1000, f"telskar took {took_ms} ms to end after its X server went away")
    # 10 ticks are 0.1 s: a loop that spins while it waits for the lost server uses far more.
    check(last - before <= 10, f"telskar used {last - before} ticks of processor time after "
                               "its X server went away")
    check(c.app.returncode == 1,
          f"exit code {c.app.returncode} after the X server went away, expected 1")
    message = c.work.read("telskar.stderr")
    want = f"telskar: the display {c.x.display} went away (its X server closed the connection)\n"
    check(message == want, f"message after the X server went away: {message!r}")
    print(f"ok: the X server went away ({signal.Signals(signal_number).name}); telskar ended in "
          f"{took_ms} ms, {last - before} ticks, exit code 1, message {message.strip()!r}")


CASES = {
    "menu": case_menu,
    "auto": case_auto,
    "chart": case_chart,
    "alignment": case_alignment,
    "quit": case_quit,
    "farewell": case_farewell,
    "close": case_close,
    "mono": case_mono,
    "resize": case_resize,
    "narrow": case_narrow,
    "fullscreen": case_fullscreen,
    "fullscreen_bare": case_fullscreen_bare,
    "fullscreen_bare_start": case_fullscreen_bare_start,
    "dead_keys_de": dead_keys_de,
    # Dead keys compose whatever the user's locale, a minimal system's C (LANG unset) included.
    "dead_keys_de_no_locale": lambda c: dead_keys_de(c, without_locale()),
    "dead_keys_de_lc_all_c": lambda c: dead_keys_de(c, {"LANG": "C.UTF-8", "LC_ALL": "C"}),
    "dead_keys_us_intl": case_dead_keys_us_intl,
    "depth16": case_depth16,
    "driver_dummy": lambda c: refuses_driver(c, "dummy"),
    "driver_offscreen": lambda c: refuses_driver(c, "offscreen"),
    "wayland_quiet": case_wayland_quiet,
    "modifiers": case_modifiers,
    "chords": case_chords,
    "windows_menu": case_windows_menu,
    "focus_modifiers": case_focus_modifiers,
    "repeat": case_repeat,
    "typed_ahead": case_typed_ahead,
    "wm_close": case_wm_close,
    "destroyed": lambda c: destroyed(c, False),
    "destroyed_wm": lambda c: destroyed(c, True),
    "gone_menu": lambda c: display_gone(c, signal.SIGTERM, ()),
    "gone_panel": lambda c: display_gone(c, signal.SIGTERM, ("c",)),
    "gone_chart": lambda c: display_gone(c, signal.SIGKILL, ("c", "space")),
    "gone_pattern": lambda c: display_gone(c, signal.SIGTERM, ("a", "space")),
    "gone_notice": lambda c: display_gone(c, signal.SIGKILL, ("a",), "--adapter", "mda"),
}


def on_xvfb(name, case):
    def run_case(telskar, tool, closer):
        with WindowCase(os.path.abspath(telskar), tool, closer,
                        depth=16 if name == "depth16" else 24) as c:
            case(c)
    return run_case


if __name__ == "__main__":
    sys.exit(run({name: on_xvfb(name, case) for name, case in CASES.items()},
                 {name: ("Xvfb", "xdotool", "xwd", "xwininfo") for name in CASES}, __doc__))
