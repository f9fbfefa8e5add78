#!/usr/bin/env python3
"""End-to-end cases of the browser's pages in Chromium (DevTools protocol) and Firefox
(WebDriver BiDi): the one-file page opened from a file, the served site's index.html opened as
a file, and the served page whose WebAssembly arrives late. Every screen is compared pixel for
pixel, by browser_tool as the served site's cases do, with the golden screen the presses lead
to (tests/golden/, drawn by the tests themselves) and with the renderer's picture of a
headless run given the same presses.

    browser_pages_e2e.py list                           (the cases, one a line; CMake reads it)
    browser_pages_e2e.py CASE WEB_BUILD_DIR BROWSER_TOOL

WEB_BUILD_DIR holds site/ and telskar.html. Exit 0 on success, 1 on a failure, 77 when the
build or the browser is missing (skipped).
"""

import base64
import hashlib
import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness.cases import Failure, Skipped, run  # noqa: E402
from harness.cdp import Chromium, ProtocolError, Site, find_chromium  # noqa: E402
from harness import firefox  # noqa: E402
from harness.pictures import compare_shots  # noqa: E402

# The policy the one-file page is opened under, as a <meta> in a copy of it: its own inline
# scripts by their hashes, WebAssembly compiled from bytes ('wasm-unsafe-eval', no eval), its
# inline style and icon, and nothing to fetch, connect to or frame.
POLICY = ("default-src 'none'; script-src {hashes} 'wasm-unsafe-eval'; "
          "style-src 'unsafe-inline'; img-src data:")

# The canvas's device pixels and the factors they give the colour adapters' 640 x 200, by the
# monitor-shape rule: 1280 x 1000 is x2 x5 (1280 x 1000, shape 1.28, within 10% of 4:3);
# 1500 x 1200 fits x2 across (x3 is 1920) and x2 x5 again, 110 and 100 pixels of border
# around it (x2 x6, shape 1.07, lies outside 10%; x2 x4, 1.6, too).
DPRS = {  # name: device pixel ratio, page size in CSS pixels, factors
    "dpr1": ("1", (1280, 1000), "2x5"),
    "dpr1_5": ("1.5", (1000, 800), "2x5"),
    "dpr2": ("2", (640, 500), "2x5"),
}

# The journey: every screen of the program once, by keys and taps. A step is a key, a tap on a
# menu box's centre cell (row, column: the A box is rows 12-14, columns 18-20), or a tap anywhere
# on a panel (the space bar); then what browser_tool is given for it.
JOURNEY = [(None, "", "the menu"), ("c", "c", "the colour panel"),
           ("tap", " ", "the chart after a tap on the panel"), (" ", " ", "the menu again"),
           ((13, 19), "a", "the alignment panel after a tap on the A box"),
           (" ", " ", "the pattern"), (" ", " ", "the menu after the pattern"),
           ("q", "q", "the farewell")]


def tool_keys(keys):
    return keys.replace(" ", "_")


class Chrome:
    """Chromium through the same few calls as Firefox's driver, with its page's problems and
    requests recorded."""

    def __init__(self, dpr):
        args = [f"--force-device-scale-factor={dpr}"] if dpr else []
        self.browser = Chromium(find_chromium(), args)
        self.browser.call("Network.enable")
        self.browser.call("Log.enable")

    def preload(self, source):
        self.browser.call("Page.addScriptToEvaluateOnNewDocument", source=source)

    def viewport(self, width, height):
        # 0: the screen's own device pixel ratio (the forced one), not an emulated one.
        self.browser.viewport(width, height, 0)

    def navigate(self, url):
        self.browser.navigate(url)

    def evaluate(self, expression):
        return self.browser.evaluate(expression)

    def wait_for(self, expression, timeout_s=10.0):
        return self.browser.wait_for(expression, timeout_s)

    def press(self, name):
        self.browser.press(name)

    def tap(self, x, y):
        self.browser.tap(x, y)

    def screenshot(self):
        return self.browser.screenshot()

    def problems(self):
        self.browser.evaluate("1")  # takes in the events sent meanwhile
        lines = []
        for event in self.browser.events:
            method, params = event["method"], event.get("params", {})
            if method == "Runtime.exceptionThrown":
                details = params["exceptionDetails"]
                lines.append("uncaught: " + details.get("exception", {}).get(
                    "description", details.get("text", "")))
            elif method == "Runtime.consoleAPICalled" and params.get("type") == "error":
                lines.append("console.error: " + " ".join(
                    str(a.get("value", a.get("description", ""))) for a in params["args"]))
            elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
                lines.append("log: " + params["entry"].get("text", ""))
        return lines

    def requests(self):
        self.browser.evaluate("1")
        return [e["params"]["request"]["url"] for e in self.browser.events
                if e["method"] == "Network.requestWillBeSent"]

    def close(self):
        self.browser.close()


class Fox:
    """Firefox's driver, its device pixel ratio the screen's own (a preference)."""

    def __init__(self, dpr):
        prefs = {"layout.css.devPixelsPerPx": dpr} if dpr else {}
        self.browser = firefox.Firefox(prefs=prefs)

    def viewport(self, width, height):
        self.browser.viewport(width, height)

    def press(self, name):
        self.browser.press(name)

    def __getattr__(self, name):
        return getattr(self.browser, name)


BROWSERS = {"chromium": Chrome, "firefox": Fox}


def missing(browser):
    if browser == "chromium":
        return None if find_chromium() else "chromium is not installed"
    return firefox.missing()


class Case:
    def __init__(self, web_dir, tool, browser, dpr="1"):
        self.web_dir = web_dir
        self.tool = tool
        self.work = tempfile.mkdtemp(prefix="telskar-pages-")
        self.browser = BROWSERS[browser](dpr)
        self.shots = 0

    def close(self):
        self.browser.close()

    def settle(self):
        self.browser.wait_for("telskar.idle() || (telskar.ended && telskar.events.length === 0)")

    def expect_screen(self, keys, scale, what, cursor_lit=False):
        """cursor_lit: the blinking cursor compared lit (harness.pictures.compare_shots)."""
        words = compare_shots(self.tool, self.screenshot, tool_keys(keys), scale,
                              ("--report-dir", self.work), cursor_lit)
        if words is not None:
            raise Failure(f"{what}: the page's screen is not the expected one\n{words}")

    def screenshot(self):
        self.shots += 1
        shot = os.path.join(self.work, f"shot{self.shots}.png")
        with open(shot, "wb") as f:
            f.write(self.browser.screenshot())
        return shot

    def journey(self, scale, dpr):
        """Every screen once, by keys and taps, on a canvas of the screen's device pixels."""
        sx, sy = (int(v) for v in scale.split("x"))
        width, height = self.browser.evaluate("[telskar.width, telskar.height]")
        x0, y0 = (width - 640 * sx) // 2, (height - 200 * sy) // 2
        keys = ""
        for step, key, what in JOURNEY:
            if step == "tap":
                self.browser.tap(40 / dpr, 40 / dpr)
            elif isinstance(step, tuple):
                row, column = step
                self.browser.tap((x0 + ((column - 1) * 8 + 4) * sx) / dpr,
                                 (y0 + ((row - 1) * 8 + 4) * sy) / dpr)
            elif step:
                self.browser.press(step)
            if step:
                self.settle()
            keys += key
            # The farewell's cursor blinks: compared lit.
            self.expect_screen(keys, scale, what, cursor_lit=key == "q")
        if not self.browser.evaluate("telskar.ended && telskar.exitCode === 0"):
            raise Failure("the page did not end with exit code 0 after q")

    def expect_no_problems(self, what):
        problems = self.browser.problems()
        if problems:
            raise Failure(f"{what}: the page reported\n  " + "\n  ".join(problems))


def inline_hashes(page):
    """The policy's hash sources of every inline script of the page."""
    scripts = re.findall(r"<script>(.*?)</script>", page, re.DOTALL)
    return " ".join("'sha256-" + base64.b64encode(hashlib.sha256(s.encode()).digest()).decode() +
                    "'" for s in scripts)


def one_file_copy(c):
    """telskar.html alone in a folder of its own (nothing beside it to load), with the policy
    as a <meta> at the top of its head: a file has no headers to carry one."""
    with open(os.path.join(c.web_dir, "telskar.html"), encoding="utf-8") as f:
        page = f.read()
    policy = POLICY.format(hashes=inline_hashes(page))
    meta = f'<meta http-equiv="Content-Security-Policy" content="{policy}">'
    if page.count("<head>\n") != 1:
        raise Failure("telskar.html has no <head> to put the policy in")
    folder = os.path.join(c.work, "alone")
    os.mkdir(folder)
    path = os.path.join(folder, "telskar.html")
    with open(path, "w", encoding="utf-8") as f:
        f.write(page.replace("<head>\n", "<head>\n" + meta + "\n"))
    return "file://" + path


VIOLATIONS = ("window.__violations = [];"
              "document.addEventListener('securitypolicyviolation',"
              " (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));")


def one_file(browser, dpr_name):
    def run(c):
        dpr, (width, height), scale = DPRS[dpr_name]
        url = one_file_copy(c)
        c.browser.viewport(width, height)
        c.browser.preload(VIOLATIONS)
        c.browser.navigate(url)
        c.browser.wait_for("window.telskar && telskar.idle()", 20)
        ratio = c.browser.evaluate("[devicePixelRatio, telskar.width, telskar.height]")
        if abs(ratio[0] - float(dpr)) > 1e-9 or ratio[1:] != [round(width * float(dpr)),
                                                            round(height * float(dpr))]:
            raise Failure(f"devicePixelRatio and canvas {ratio}: expected {dpr} and "
                          f"{width} x {height} CSS pixels' worth of device pixels")
        c.journey(scale, float(dpr))
        # Started again by a key, as the served page is.
        c.browser.press("x")
        c.browser.wait_for("telskar.idle()")
        c.expect_screen("", scale, "the menu of a run started again")
        c.expect_no_problems("the one-file page")
        violations = c.browser.evaluate("window.__violations")
        if violations:
            raise Failure(f"the one-file page broke its policy: {violations}")
        # Nothing but the page itself, and its icon, which is inline (a data: address).
        asked = [u for u in c.browser.requests() if u != url and not u.startswith("data:")]
        resources = c.browser.evaluate(
            "performance.getEntriesByType('resource').map((e) => e.name)"
            ".filter((n) => !n.startsWith('data:'))")
        if asked or resources:
            raise Failure(f"the one-file page made requests: {asked + resources}")
    return run


def policy_holds(browser):
    # The policy the one-file page is tested under is in force: a script of no listed hash is
    # refused. (Otherwise the cases above would pass with no policy at all.)
    def run(c):
        c.browser.viewport(1280, 1000)
        c.browser.preload(VIOLATIONS)
        c.browser.navigate(one_file_copy(c))
        c.browser.wait_for("window.telskar && telskar.idle()", 20)
        ran = c.browser.evaluate("(() => { const s = document.createElement('script');"
                                 " s.textContent = 'window.__ran = 1'; document.body.append(s);"
                                 " return window.__ran === 1; })()")
        if ran or not c.browser.wait_for("window.__violations.length > 0"):
            raise Failure("a script of no listed hash ran: the policy is not in force")
    return run


def index_as_file(browser):
    # The served site's index.html opened as a file: Firefox loads its WebAssembly from the
    # file's folder and runs it; Chromium refuses the load, and the page says so and points to
    # telskar.html, and only then (never for a moment while Firefox loads it).
    def run(c):
        c.browser.viewport(1280, 1000)
        c.browser.preload("window.__notices = [];"
                          "new MutationObserver(() => { const m = document.getElementById("
                          "'message'); if (m && !m.hidden) __notices.push(m.textContent); })"
                          ".observe(document, {subtree: true, attributes: true,"
                          " childList: true, characterData: true});")
        c.browser.navigate("file://" + os.path.abspath(os.path.join(c.web_dir, "site")) +
                           "/index.html")
        if browser == "firefox":
            c.browser.wait_for("window.telskar && telskar.idle()", 20)
            c.expect_screen("", "2x5", "the menu of index.html opened as a file")
            notices = c.browser.evaluate("window.__notices")
            if notices:
                raise Failure(f"a notice showed while the page started: {notices}")
        else:
            text = c.browser.wait_for("!document.getElementById('message').hidden && "
                                      "document.getElementById('message').textContent", 20)
            if "telskar.html" not in text or "serve" not in text:
                raise Failure(f"the notice does not say what to open instead: {text!r}")
    return run


LATE_S = 3.0


def late_wasm(browser):
    # Keys (a menu choice, a quit), a chord, a lost focus and taps on the menu's C box while
    # the WebAssembly is 3 s late: all dropped without an error, then the menu, which works.
    def run(c):
        site = Site(os.path.join(c.web_dir, "site"), delays={"/telskar.wasm": LATE_S})
        try:
            c.browser.viewport(1280, 1000)
            started = time.monotonic()
            c.browser.navigate(site.url())
            c.browser.wait_for("window.telskar !== undefined", 10)
            for key in ("c", "q", " ", "a"):
                c.browser.press(key)
            c.browser.evaluate("window.dispatchEvent(new Event('blur')), 1")
            for _ in range(3):
                # The C box (rows 15-17, columns 18-20) at x2 x5: its centre cell, 16/19.
                c.browser.tap((18 * 8 + 4) * 2, (15 * 8 + 4) * 5)
            c.browser.evaluate("window.dispatchEvent(new Event('blur')), 1")
            if time.monotonic() - started > LATE_S - 0.5:
                raise Failure("the input was not all given before the WebAssembly arrived")
            if c.browser.evaluate("telskar.running || telskar.frames > 0"):
                raise Failure("the program ran before its WebAssembly was sent")
            c.browser.wait_for("telskar.idle()", 20)
            c.settle()
            if c.browser.evaluate("!document.getElementById('message').hidden"):
                raise Failure("a notice shows over the menu")
            c.expect_screen("", "2x5", "the menu after the early input")
            c.expect_no_problems("input before the WebAssembly was ready")
            c.browser.press("c")
            c.settle()
            c.expect_screen("c", "2x5", "the colour panel: keys act once the program runs")
            c.expect_no_problems("the first key after the WebAssembly was ready")
        finally:
            site.close()
    return run


def served_plainly(browser):
    # A server that sends the WebAssembly as plain bytes (application/octet-stream), which a
    # browser will not compile as it streams in: the page compiles it from the bytes instead.
    def run(c):
        site = Site(os.path.join(c.web_dir, "site"),
                    types={".wasm": "application/octet-stream"})
        try:
            c.browser.viewport(1280, 1000)
            c.browser.navigate(site.url())
            c.browser.wait_for("window.telskar && telskar.idle()", 20)
            c.expect_screen("", "2x5", "the menu, its WebAssembly sent as plain bytes")
        finally:
            site.close()
    return run


def served_without_wasm(browser):
    # A site whose WebAssembly is missing: the page says the program could not start and why,
    # with no uncaught exception.
    def run(c):
        folder = os.path.join(c.work, "site")
        shutil.copytree(os.path.join(c.web_dir, "site"), folder)
        os.remove(os.path.join(folder, "telskar.wasm"))
        site = Site(folder)
        try:
            c.browser.viewport(1280, 1000)
            c.browser.navigate(site.url())
            text = c.browser.wait_for("!document.getElementById('message').hidden && "
                                      "document.getElementById('message').textContent", 20)
            if "could not start" not in text or "404" not in text:
                raise Failure(f"the notice does not say the program could not load: {text!r}")
            uncaught = [p for p in c.browser.problems()
                        if "uncaught" in p.lower() or p.startswith("javascript")]
            if uncaught:
                raise Failure("uncaught exceptions:\n  " + "\n  ".join(uncaught))
        finally:
            site.close()
    return run


def one_put_per_screen(browser):
    # Each new screen is put once, whole where it changed: the menu again not first as the
    # cleared screen and then as the menu; a screen shown before (kept composed) likewise.
    def run(c):
        site = Site(os.path.join(c.web_dir, "site"))
        try:
            c.browser.viewport(1280, 1000)
            c.browser.navigate(site.url())
            c.browser.wait_for("window.telskar && telskar.idle()", 20)
            keys = ""
            for key in "c  c  a  ":
                frames = c.browser.evaluate("telskar.frames")
                c.browser.press(key)
                c.settle()
                keys += key
                puts = c.browser.evaluate("telskar.frames") - frames
                if puts != 1:
                    raise Failure(f"{puts} puts for the screen after {keys!r}: expected one")
                c.expect_screen(keys, "2x5", f"the screen after {keys!r}")
        finally:
            site.close()
    return run


CASES = {}
for _browser in BROWSERS:
    for _dpr in DPRS:
        CASES[f"one_file_{_browser}_{_dpr}"] = (_browser, DPRS[_dpr][0], one_file(_browser, _dpr))
    CASES[f"one_file_policy_{_browser}"] = (_browser, "1", policy_holds(_browser))
    CASES[f"index_as_file_{_browser}"] = (_browser, "1", index_as_file(_browser))
    CASES[f"late_wasm_{_browser}"] = (_browser, "1", late_wasm(_browser))
    CASES[f"one_put_per_screen_{_browser}"] = (_browser, "1", one_put_per_screen(_browser))
    CASES[f"served_plainly_{_browser}"] = (_browser, "1", served_plainly(_browser))
    CASES[f"served_without_wasm_{_browser}"] = (_browser, "1", served_without_wasm(_browser))


def in_browser(name):
    """The case in the browser it names, at its device pixel ratio; skipped where the build or
    the browser is missing."""
    browser, dpr, case = CASES[name]

    def run_case(web_dir, tool):
        if not os.path.isfile(os.path.join(web_dir, "telskar.html")):
            raise Skipped(f"no telskar.html in {web_dir} (emscripten missing?)")
        why = missing(browser)
        if why:
            raise Skipped(why)
        c = Case(web_dir, tool, browser, dpr)
        try:
            case(c)
        except (Failure, ProtocolError, firefox.ProtocolError) as error:
            raise Failure(f"{error}\n  (pictures in {c.work})") from error
        finally:
            c.close()
        shutil.rmtree(c.work, ignore_errors=True)
    return run_case


if __name__ == "__main__":
    sys.exit(run({name: in_browser(name) for name in CASES}, usage=__doc__))
