#!/usr/bin/env python3
"""End-to-end cases of the browser build: the site in headless Chromium, real key and touch
events over the DevTools protocol, and each screen the page shows compared pixel for pixel
with the golden screen the presses lead to, as the tests draw it themselves, and with the
renderer's picture of a headless run given the same presses (browser_tool compare).

    browser_e2e.py list                           (the cases, one a line; CMake reads it)
    browser_e2e.py CASE SITE_DIR BROWSER_TOOL
    browser_e2e.py SITE_DIR BROWSER_TOOL --screenshot OUT.png   (the README's picture)

Exit 0 on success, 1 on a failure, 77 when the site or Chromium is missing (skipped).
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness.cases import Failure, Skipped, run  # noqa: E402
from harness.cdp import Chromium, ProtocolError, Site, find_chromium  # noqa: E402
from harness.pictures import compare_shots  # noqa: E402

SITE_FILES = {"/index.html", "/page.js", "/telskar.js", "/telskar.wasm"}

# The factors for a 1280 x 1000 canvas, by the monitor-shape rule: the colour adapters' 640 x 200
# at x2 x5 (1280 x 1000, shape 1.28, within 10% of 4:3); the monochrome 720 x 350 fits only x1
# across, and x1 x2 (720 x 700, 1.03) is nearer 4:3 than x1 x1 (2.06).
COLOR_SCALE = "2x5"
MONO_SCALE = "1x2"

SHIFT = 8  # the protocol's modifier bit

# A HiDPI screen: two device pixels to a CSS pixel, as the screen itself (not an emulation)
# reports them.
CHROMIUM_ARGS = {"menu": ["--force-device-scale-factor=2"],
                 "small_page_hidpi": ["--force-device-scale-factor=2"]}


class Case:
    def __init__(self, site_dir, tool, name):
        self.tool = tool
        self.name = name
        self.site_dir = site_dir
        self.site = Site(site_dir)
        self.browser = Chromium(find_chromium(), CHROMIUM_ARGS.get(name, ()))
        self.work = tempfile.mkdtemp(prefix=f"telskar-browser-{name}-")
        self.shots = 0

    def close(self):
        self.browser.close()
        self.site.close()

    def open(self, query="", width=1280, height=1000, scale=1):
        self.browser.viewport(width, height, scale)
        # Every breach of the site's policy (a foreign request, an eval) is counted.
        self.browser.call("Page.addScriptToEvaluateOnNewDocument", source=(
            "window.__violations = [];"
            "document.addEventListener('securitypolicyviolation',"
            " (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));"))
        self.browser.navigate(self.site.url(query))
        self.browser.wait_for("window.telskar && (telskar.idle() || telskar.ended)", 20)

    def settle(self):
        self.browser.wait_for("telskar.idle() || (telskar.ended && telskar.events.length === 0)")

    def press(self, name, modifiers=0):
        self.browser.press(name, modifiers)
        self.settle()

    def tap_cell(self, row, column, scale, adapter_cell=(8, 8), area=(1280, 1000), dpr=1):
        """A touch at the centre of a text cell, in CSS pixels of the page."""
        sx, sy = (int(v) for v in scale.split("x"))
        cw, ch = adapter_cell
        pw, ph = 80 * cw * sx, 25 * ch * sy
        x0, y0 = (area[0] - pw) // 2, (area[1] - ph) // 2
        x = x0 + ((column - 1) * cw + cw // 2) * sx
        y = y0 + ((row - 1) * ch + ch // 2) * sy
        self.browser.tap(x / dpr, y / dpr)
        self.settle()

    def expect_screen(self, keys, scale, adapter="cga", what="", cursor_lit=False):
        """The page shows what the program shows after these presses, pixel for pixel;
        cursor_lit: the blinking cursor compared lit (harness.pictures.compare_shots)."""
        words = compare_shots(self.tool, self.screenshot, keys, scale,
                              ("--adapter", adapter, "--report-dir", self.work), cursor_lit)
        if words is not None:
            raise Failure(f"{what or keys!r}: the page's screen is not the expected one\n{words}")

    def screenshot(self):
        """A screenshot of the page into a file of its own; the file."""
        self.shots += 1
        shot = os.path.join(self.work, f"shot{self.shots}.png")
        with open(shot, "wb") as f:
            f.write(self.browser.screenshot())
        return shot

    def value(self, expression):
        return self.browser.evaluate(expression)


def case_menu(c):
    # devicePixelRatio 2: a 640 x 500 page is 1280 x 1000 device pixels, and the picture is
    # composed for those.
    c.open(width=640, height=500, scale=0)
    c.expect_screen("", COLOR_SCALE, what="the menu at devicePixelRatio 2")
    size = c.value("[telskar.width, telskar.height, innerWidth, innerHeight, "
                   "document.documentElement.scrollWidth, document.documentElement.scrollHeight]")
    if size != [1280, 1000, 640, 500, 640, 500]:
        raise Failure(f"canvas and page size {size}: expected 1280 x 1000 device pixels filling "
                      "a 640 x 500 page with nothing to scroll")
    extra = set(c.site.requests) - SITE_FILES
    if extra:
        raise Failure(f"the page asked for more than its own files: {sorted(extra)}")
    violations = c.value("window.__violations")
    if violations:
        raise Failure(f"the page broke its policy (own files only, no eval): {violations}")


def case_policy_holds(c):
    # The policy the cases load the site under is in force: an eval on the page is refused.
    c.open()
    refused = c.value("(() => { const s = document.createElement('script');"
                      " s.textContent = 'window.__ran = 1'; document.body.append(s);"
                      " return window.__ran === undefined; })()")
    if not refused or not c.browser.wait_for("window.__violations.length > 0"):
        raise Failure("an inline script ran: the site's policy is not in force")


def case_chart(c):
    c.open()
    c.expect_screen("", COLOR_SCALE, what="the menu")
    c.press("c")
    c.expect_screen("c", COLOR_SCALE, what="the colour panel")
    c.press(" ")
    c.expect_screen("c_", COLOR_SCALE, what="the chart")
    c.press("x")
    c.expect_screen("c_x", COLOR_SCALE, what="the menu after the chart")


def case_pattern(c):
    c.open()
    c.press("a")
    c.expect_screen("a", COLOR_SCALE, what="the alignment panel")
    c.press(" ")
    c.expect_screen("a_", COLOR_SCALE, what="the pattern at x2 x5")


def case_shift(c):
    # A lone Shift is a press: it ends the alignment panel's wait and buffers nothing.
    c.open()
    c.press("a")
    c.press("shift", modifiers=SHIFT)
    c.expect_screen("a+", COLOR_SCALE, what="the pattern after a lone Shift")


def case_mda(c):
    c.open("?adapter=mda")
    c.expect_screen("", MONO_SCALE, adapter="mda", what="the monochrome menu")
    c.press("a")
    c.expect_screen("a", MONO_SCALE, adapter="mda", what="the notice")
    c.press(" ")
    c.expect_screen("a_", MONO_SCALE, adapter="mda", what="the menu after the notice")


def case_ega_mono(c):
    # An EGA on a monochrome display: the chart's pairs but reverse video lose their background,
    # and the monochrome monitor shows each attribute blank, normal, bright, underlined or
    # reverse; the farewell's cursor is the monochrome cell's.
    c.open("?adapter=ega-mono")
    for key, keys, what in (("c", "c", "the colour panel"), (" ", "c_", "the chart"),
                            (" ", "c__", "the menu after the chart")):
        c.press(key)
        c.expect_screen(keys, MONO_SCALE, adapter="ega-mono", what=what)
    c.press("q")
    c.expect_screen("c__q", MONO_SCALE, adapter="ega-mono", what="the farewell",
                    cursor_lit=True)


def case_unknown_adapter(c):
    # A name that is none of the adapters, or one of them with anything more, even a code 0
    # that a C string would end at (passed on as U+FFFD), is refused on the page.
    for query, shown in (("hercules", "hercules"), ("mda%00cga", "mda\ufffdcga"),
                         ("mda%0A", "mda\ufffd"), ("cga%20", "cga ")):
        c.open("?adapter=" + query)
        c.browser.wait_for("telskar.ended")
        text = c.value("document.getElementById('message').hidden ? '' : "
                       "document.getElementById('message').textContent")
        if (f"unknown adapter '{shown}'" not in text
                or "cga, ega, vga, mda or ega-mono" not in text or "?adapter=" not in text):
            raise Failure(f"?adapter={query}: no clear message about the unknown adapter on the "
                          f"page: {text!r}")
        # Starting again from the same address would fail again: the page must not offer it.
        if "starts TELSKAR again" in text:
            raise Failure(f"the page offers a restart that would fail the same way: {text!r}")


def notice_text(c):
    return c.value("document.getElementById('message').hidden ? '' : "
                   "document.getElementById('message').textContent")


def expect_notice(c, need, has):
    """The page's notice in place of the picture: what it needs and what it has, in device
    pixels; the canvas hidden."""
    want = (f"TELSKAR needs {need[0]} \u00d7 {need[1]} pixels for the picture; this page has "
            f"{has[0]} \u00d7 {has[1]}. Make it larger.")
    c.browser.wait_for(f"!document.getElementById('message').hidden && "
                       f"telskar.width === {has[0]} && telskar.height === {has[1]}")
    c.settle()
    text = notice_text(c)
    if text != want:
        raise Failure(f"notice {text!r}, expected {want!r}")
    if c.value("getComputedStyle(document.getElementById('screen')).visibility") != "hidden":
        raise Failure(f"the cropped picture still shows beside the notice on a {has} page")
    # However small the page, the whole notice is on it: its box within the page, and no line
    # cut off inside the box.
    box = c.value("(() => { const m = document.getElementById('message');"
                  " const r = m.getBoundingClientRect();"
                  " return [r.left, r.top, r.right, r.bottom, innerWidth, innerHeight,"
                  " m.scrollHeight - m.clientHeight]; })()")
    left, top, right, bottom, width, height, hidden_below = box
    if left < 0 or top < 0 or right > width or bottom > height or hidden_below > 0:
        raise Failure(f"the notice ({left}, {top})-({right}, {bottom}) does not fit whole on the "
                      f"{width} x {height} page ({hidden_below} pixels of it cut off inside)")


def expect_no_notice(c):
    c.browser.wait_for("document.getElementById('message').hidden")
    c.settle()
    if c.value("getComputedStyle(document.getElementById('screen')).visibility") == "hidden":
        raise Failure("the picture stays hidden although it fits")


def case_small_page(c):
    # Smaller than the picture in device pixels, one way or both: a notice instead of a cropped
    # picture, keys and taps dropped (they would act on a screen no one sees), and the picture
    # as soon as it fits, exactly 640 x 200 included.
    c.open(width=639, height=400)
    expect_notice(c, (640, 200), (639, 400))
    c.press("c")
    c.browser.tap(300, 100)
    c.settle()
    c.browser.viewport(640, 200)
    expect_no_notice(c)
    c.expect_screen("", "1x1", what="the menu once the page fits: the key and tap were dropped")
    c.browser.viewport(1280, 199)
    expect_notice(c, (640, 200), (1280, 199))
    c.browser.viewport(1280, 1000)
    expect_no_notice(c)
    c.press("c")
    c.expect_screen("c", COLOR_SCALE, what="the colour panel: keys act again once it fits")
    # The monochrome adapters' picture is 720 x 350.
    c.open("?adapter=mda", width=719, height=350)
    expect_notice(c, (720, 350), (719, 350))
    c.browser.viewport(720, 350)
    expect_no_notice(c)
    c.expect_screen("", "1x1", adapter="mda", what="the monochrome menu once it fits")


def case_small_page_hidpi(c):
    # Device pixels decide, on a screen with two to a CSS pixel: 319 x 150 CSS pixels are
    # 638 x 300, too narrow; 320 x 100 are 640 x 200, which fits.
    c.open(width=319, height=150, scale=0)
    expect_notice(c, (640, 200), (638, 300))
    # Lower still: the notice, whole, on a page 100 CSS pixels high.
    c.browser.viewport(319, 100, 0)
    expect_notice(c, (640, 200), (638, 200))
    c.browser.viewport(320, 100, 0)
    expect_no_notice(c)
    c.expect_screen("", "1x1", what="the menu at devicePixelRatio 2 on 640 x 200 device pixels")


def case_chromium_error(c):
    # Where Chromium cannot start (no user namespaces, a missing library), the failure carries
    # its own words, not only the closed pipe.
    fake = os.path.join(c.work, "chromium")
    with open(fake, "w") as f:
        f.write("#!/bin/sh\necho 'FATAL: No usable sandbox! (a made-up reason)' >&2\nexit 1\n")
    os.chmod(fake, 0o755)
    try:
        Chromium(fake).close()
    except ProtocolError as error:
        if "No usable sandbox! (a made-up reason)" not in str(error):
            raise Failure(f"Chromium's own message is missing from the failure: {error}")
        return
    raise Failure("a Chromium that ended at once was not reported")


def case_page_details(c):
    # The page names its icon (inline, so no /favicon.ico is asked for) and has the canvas
    # scaled, where a browser scales it, by whole blocks, never blurred.
    c.open()
    icon = c.value("(document.querySelector('link[rel=\"icon\"]') || {}).href || ''")
    if not icon.startswith("data:image/svg+xml,"):
        raise Failure(f"the page names no inline icon: {icon[:60]!r}")
    rendering = c.value("getComputedStyle(document.getElementById('screen')).imageRendering")
    if rendering != "pixelated":
        raise Failure(f"the canvas's image-rendering is {rendering!r}, not 'pixelated'")
    if "/favicon.ico" in c.site.requests:
        raise Failure("the page asked for /favicon.ico")


def case_file_page(c):
    # Opened as a file, the page cannot load its WebAssembly; it says so and how to serve it.
    c.browser.viewport(1280, 1000)
    c.browser.navigate("file://" + os.path.abspath(c.site_dir) + "/index.html")
    text = c.browser.wait_for("!document.getElementById('message').hidden && "
                              "document.getElementById('message').textContent")
    if "serve" not in text or "http" not in text:
        raise Failure(f"no clear message on a page opened as a file: {text!r}")


def case_tap(c):
    # The menu's boxes are rows 12-14 (A), 15-17 (C), 18-20 (Q), columns 18-20.
    c.open()
    frames = c.value("telskar.frames")
    c.tap_cell(10, 15, COLOR_SCALE)  # "Press a key-": not a box
    c.tap_cell(16, 30, COLOR_SCALE)  # the C option's words, outside its box
    c.expect_screen("", COLOR_SCALE, what="the menu after taps beside the boxes")
    if c.value("telskar.frames") != frames:
        raise Failure("the page drew again although the screen did not change")
    c.tap_cell(15, 18, COLOR_SCALE)  # the C box's top-left corner
    c.expect_screen("c", COLOR_SCALE, what="the colour panel after a tap on the C box")
    c.tap_cell(3, 3, COLOR_SCALE)  # anywhere on a panel: the space bar
    c.expect_screen("c_", COLOR_SCALE, what="the chart after a tap on the panel")


def case_farewell(c):
    c.open()
    c.press("c")  # something to leave behind: the fresh run must not remember it
    c.press(" ")
    c.press(" ")
    c.press("q")
    if not c.value("telskar.ended && telskar.exitCode === 0"):
        raise Failure("the program did not end with exit code 0 after q")
    c.expect_screen("c__q", COLOR_SCALE, what="the farewell after q", cursor_lit=True)
    frames = c.value("telskar.frames")
    c.press("x")  # starts a fresh run; the key itself selects nothing
    c.browser.wait_for(f"telskar.idle() && telskar.frames > {frames}")
    c.expect_screen("", COLOR_SCALE, what="the menu of a fresh run")
    c.press("a")
    c.press(" ")
    c.expect_screen("a_", COLOR_SCALE, what="the pattern in the fresh run")
    c.press(" ")
    c.press("q")
    c.tap_cell(3, 3, COLOR_SCALE)  # a tap starts it again too
    c.expect_screen("", COLOR_SCALE, what="the menu after a tap on the farewell")


def case_resize(c):
    # A new page size during a wait is drawn at once, composed for the new size: 1300 x 1000
    # keeps x2 x5 with 10 pixels of border each side; on 1000 x 800 only x1 fits across, none of
    # x1 x1 to x1 x4 (shapes 3.2, 1.6, 1.07, 0.8) lies within 10% of 4:3, and x1 x2 is nearest
    # (1.6 is 4:3 times 1.2; 1.07 is 4:3 divided by 1.25).
    c.open()
    c.press("c")
    c.press(" ")
    for width, height, scale in ((1300, 1000, "2x5"), (1000, 800, "1x2"), (1280, 1000, "2x5")):
        frames = c.value("telskar.frames")
        c.browser.viewport(width, height)
        c.browser.wait_for(f"telskar.frames > {frames} && telskar.idle()")
        c.expect_screen("c_", scale, what=f"the chart on a {width} x {height} page")


def case_repeat(c):
    # A key held down repeats, and each repeat is a press: one space held over the colour panel
    # leaves the panel and then the chart.
    c.open()
    c.press("c")
    c.browser.press(" ", up=False)
    c.settle()
    c.expect_screen("c_", COLOR_SCALE, what="the chart after the space went down")
    c.browser.press(" ", auto_repeat=True)
    c.settle()
    c.expect_screen("c__", COLOR_SCALE, what="the menu after the space repeated")


def case_full_buffer(c):
    # Twenty keys at once on the colour panel: the first ends its wait, and the first fifteen
    # fill the PC's buffer; the other five are dropped, with one beep. The chart takes one key
    # away and waits for a new press (keys already pending do not end a wait), and the menu
    # after that press drains the rest.
    c.open()
    c.press("c")
    c.value("for (let i = 0; i < 20; ++i) document.dispatchEvent(new KeyboardEvent('keydown',"
            " {code: 'KeyX', key: 'x', bubbles: true, cancelable: true})); 1")
    c.settle()
    if c.value("telskar.bells") != 1:
        raise Failure(f"{c.value('telskar.bells')} beeps for a full buffer: expected one")
    c.expect_screen("c_", COLOR_SCALE, what="the chart, waiting for a new press")
    c.press(" ")
    c.expect_screen("c_x", COLOR_SCALE, what="the menu after a new press")


def case_fullscreen(c):
    # Alt+Enter, F11 and a double click each toggle full screen. At the menu, where a click
    # beside the boxes does nothing, so the double click is only that.
    c.open()
    full = "document.fullscreenElement !== null"
    c.browser.key("Enter", "Enter", "\r", modifiers=1, key_code=13)  # Alt (the protocol's 1)
    c.browser.wait_for(full)
    c.browser.key("F11", "F11", None, key_code=122)
    c.browser.wait_for("!(" + full + ")")
    for count in (1, 2):
        for kind in ("mousePressed", "mouseReleased"):
            c.browser.call("Input.dispatchMouseEvent", type=kind, x=5, y=5, button="left",
                           clickCount=count)
    c.browser.wait_for(full)
    c.settle()
    if c.value("telskar.ended"):
        raise Failure("a full-screen toggle reached the program as a key")


def case_keys_kept(c):
    # Keys the program takes are the page's (no default action); the browser's reload and
    # close shortcuts stay the browser's. Checked on cancelable key events at the menu.
    c.open()
    table = [
        # code, key, ctrl, alt, shift, prevented
        ("Tab", "Tab", False, False, False, True),
        ("F1", "F1", False, False, False, True),
        ("KeyF", "f", False, True, False, True),
        ("Backspace", "Backspace", False, False, False, True),
        ("ArrowDown", "ArrowDown", False, False, False, True),
        ("F5", "F5", False, False, False, False),
        ("KeyR", "r", True, False, False, False),
        ("KeyR", "R", True, False, True, False),
        ("KeyW", "w", True, False, False, False),
        ("F4", "F4", False, True, False, False),
        ("KeyQ", "q", True, False, False, False),
    ]
    wrong = []
    for code, key, ctrl, alt, shift, prevented in table:
        kept = c.value(
            "!document.dispatchEvent(new KeyboardEvent('keydown', {code: %r, key: %r, "
            "ctrlKey: %s, altKey: %s, shiftKey: %s, cancelable: true, bubbles: true}))"
            % (code, key, str(ctrl).lower(), str(alt).lower(), str(shift).lower()))
        if kept != prevented:
            wrong.append(f"{code} ctrl={ctrl} alt={alt} shift={shift}: "
                         f"{'prevented' if kept else 'left to the browser'}")
    if wrong:
        raise Failure("keys with the wrong default action:\n  " + "\n  ".join(wrong))
    c.settle()
    c.expect_screen("", COLOR_SCALE, what="the menu after keys that choose nothing")


def modifier_edge(c, code, key, key_code, down, modifiers=0):
    """A modifier going down (rawKeyDown) or coming up (keyUp), nothing else."""
    c.browser.call("Input.dispatchKeyEvent", type="rawKeyDown" if down else "keyUp", code=code,
                   key=key, modifiers=modifiers, windowsVirtualKeyCode=key_code)


MODIFIER_KEYS = {  # code, key, virtual key code, the protocol's modifier bit
    "shift": ("ShiftLeft", "Shift", 16, SHIFT),
    "ctrl": ("ControlLeft", "Control", 17, 2),
    "meta": ("MetaLeft", "Meta", 91, 4),
    "menu": ("ContextMenu", "ContextMenu", 93, 0),
}


def chord(c, modifier, code, key, text, key_code):
    """A modifier held while a key goes down and up: one press, the key's."""
    m_code, m_key, m_key_code, bit = MODIFIER_KEYS[modifier]
    modifier_edge(c, m_code, m_key, m_key_code, True, bit)
    c.browser.key(code, key, text, modifiers=bit, key_code=key_code)
    modifier_edge(c, m_code, m_key, m_key_code, False)
    c.settle()


def lone(c, modifier):
    m_code, m_key, m_key_code, bit = MODIFIER_KEYS[modifier]
    modifier_edge(c, m_code, m_key, m_key_code, True, bit)
    modifier_edge(c, m_code, m_key, m_key_code, False)
    c.settle()


def case_chords(c):
    # A chord is one press, the key's: Shift+X at the colour panel shows the chart, Shift+C at
    # the chart ends it and starts nothing at the menu, Ctrl+C at the alignment panel shows the
    # pattern.
    c.open()
    c.press("c")
    chord(c, "shift", "KeyX", "X", "X", 88)
    c.expect_screen("cX", COLOR_SCALE, what="the chart after Shift+X at the colour panel")
    chord(c, "shift", "KeyC", "C", "C", 67)
    c.expect_screen("cXC", COLOR_SCALE, what="the menu after Shift+C at the chart")
    c.press("a")
    chord(c, "ctrl", "KeyC", "c", None, 67)
    c.expect_screen("cXCa+", COLOR_SCALE, what="the pattern after Ctrl+C at the panel")


def case_windows_menu(c):
    # The Windows and Menu keys end a wait, alone at their release.
    c.open()
    c.press("c")
    lone(c, "meta")
    c.expect_screen("c+", COLOR_SCALE, what="the chart after the Windows key")
    lone(c, "menu")
    c.expect_screen("c++", COLOR_SCALE, what="the menu after the Menu key")


def case_focus_modifiers(c):
    # A modifier held as the page loses the keyboard (Alt+Tab) is nothing when it comes up.
    c.open()
    c.press("c")
    modifier_edge(c, "AltLeft", "Alt", 18, True, 1)
    c.browser.evaluate("window.dispatchEvent(new Event('blur')), true")
    modifier_edge(c, "AltLeft", "Alt", 18, False)
    c.settle()
    c.expect_screen("c", COLOR_SCALE, what="the colour panel still, after Alt came up elsewhere")
    lone(c, "shift")
    c.expect_screen("c+", COLOR_SCALE, what="the chart after a lone Shift")


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}


def readme_screenshot(c, out):
    """The colour chart on a 1280 x 1000 page, checked like every case before it is kept."""
    c.open()
    c.press("c")
    c.press(" ")
    c.expect_screen("c_", COLOR_SCALE, what="the chart")
    with open(out, "wb") as f:
        f.write(c.browser.screenshot())


def on_site(name, case):
    """The case on a site of its own in a Chromium of its own; skipped where either is
    missing."""
    def run_case(site_dir, tool):
        if not os.path.isfile(os.path.join(site_dir, "telskar.wasm")):
            raise Skipped(f"no browser site in {site_dir} (emscripten missing?)")
        if not find_chromium():
            raise Skipped("chromium is not installed")
        c = Case(site_dir, tool, name)
        try:
            case(c)
        except (Failure, ProtocolError) as error:
            raise Failure(f"{error}\n  (pictures in {c.work})") from error
        finally:
            c.close()
    return run_case


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[3] == "--screenshot":
        on_site("screenshot", lambda c: readme_screenshot(c, sys.argv[4]))(*sys.argv[1:3])
        sys.exit(0)
    sys.exit(run({name: on_site(name, case) for name, case in CASES.items()}, usage=__doc__))
