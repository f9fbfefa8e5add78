"""Headless Chromium driven over the DevTools protocol, for the browser's end-to-end tests and
benchmarks: the site served on 127.0.0.1, real key and touch events, screenshots.

The protocol runs over a pipe (--remote-debugging-pipe), so no port is opened and parallel runs
never meet; the site's server listens on a port the system picks.
"""

import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

from .page_waits import wait_for_expression


# Keys as the DevTools protocol sends them: code, key, text (None: no text), virtual key code.
KEYS = {
    "a": ("KeyA", "a", "a", 65),
    "c": ("KeyC", "c", "c", 67),
    "q": ("KeyQ", "q", "q", 81),
    "x": ("KeyX", "x", "x", 88),
    " ": ("Space", " ", " ", 32),
    "shift": ("ShiftLeft", "Shift", None, 16),
}


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


# What the site may do, enforced by the browser for every page the tests load: its own files
# only (and its icon, inline in the page), and no eval (WebAssembly's compilation is allowed by
# its own keyword). The site itself
# sends no such policy, so that a browser too old to know that keyword still runs it.
POLICY = ("default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; "
          "style-src 'unsafe-inline'; img-src data:")


class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript"})

    def end_headers(self):
        self.send_header("Content-Security-Policy", POLICY)
        super().end_headers()

    def log_message(self, *args):
        pass


class Site:
    """The static site on 127.0.0.1, with a record of every path asked for; delays maps a
    path to the seconds its answer is held back (a slow link); types maps a file name's ending
    to the type sent for it in place of the usual one."""

    def __init__(self, directory, delays=None, types=None):
        self.requests = []
        site = self

        class Handler(Quiet):
            extensions_map = dict(Quiet.extensions_map, **(types or {}))

            def do_GET(self):
                site.requests.append(self.path)
                if delays and self.path in delays:
                    time.sleep(delays[self.path])
                super().do_GET()

        handler = functools.partial(Handler, directory=directory)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, query=""):
        return f"http://127.0.0.1:{self.port}/index.html{query}"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class ProtocolError(Exception):
    pass


class Chromium:
    """One headless Chromium with one page, driven over the DevTools pipe."""

    def __init__(self, executable, extra_args=()):
        self.profile = tempfile.mkdtemp(prefix="telskar-chromium-")
        to_browser_r, to_browser_w = os.pipe()
        from_browser_r, from_browser_w = os.pipe()
        args = [executable, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-extensions", "--disable-default-apps",
                "--force-color-profile=srgb", "--hide-scrollbars", "--mute-audio",
                f"--user-data-dir={self.profile}", "--remote-debugging-pipe", *extra_args,
                "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")

        def child_fds():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        # Chromium's own words go to a file, for the failure to show where it cannot start (no
        # user namespaces, a library missing) or ends.
        self.log_path = os.path.join(self.profile, "chromium.log")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(args, pass_fds=(3, 4), preexec_fn=child_fds,
                                            stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.out = os.fdopen(to_browser_w, "wb", buffering=0)
        self.inp = os.fdopen(from_browser_r, "rb", buffering=0)
        self.buffer = b""
        self.next_id = 0
        self.session = None
        self.events = []
        try:
            target = self.call("Target.createTarget", url="about:blank")["targetId"]
            self.session = self.call("Target.attachToTarget", targetId=target,
                                     flatten=True)["sessionId"]
            self.call("Page.enable")
            self.call("Runtime.enable")
        except (ProtocolError, OSError):
            self.close()
            raise

    def _read_message(self):
        while b"\0" not in self.buffer:
            chunk = self.inp.read(1 << 16)
            if not chunk:
                raise ProtocolError("Chromium closed its DevTools pipe" + self._said())
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def _said(self):
        """The end of what Chromium printed, waited for briefly once it has ended."""
        try:
            self.process.wait(timeout=2)
        except subprocess.TimeoutExpired:
            pass
        try:
            with open(self.log_path, "rb") as log:
                lines = log.read().decode(errors="replace").strip().splitlines()
        except OSError:
            return ""
        return ("; Chromium said:\n  " + "\n  ".join(lines[-20:])) if lines else ""

    def call(self, method, browser=False, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if self.session and not browser:
            message["sessionId"] = self.session
        try:
            self.out.write(json.dumps(message).encode() + b"\0")
        except BrokenPipeError:
            raise ProtocolError("Chromium closed its DevTools pipe" + self._said()) from None
        while True:
            reply = self._read_message()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise ProtocolError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise ProtocolError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def viewport(self, width, height, scale=1):
        """The page's size in CSS pixels; scale 0 keeps the screen's own devicePixelRatio."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=scale, mobile=False)

    def navigate(self, url):
        self.call("Page.navigate", url=url)

    def wait_for(self, expression, timeout_s=10.0):
        return wait_for_expression(self.evaluate, expression, timeout_s, ProtocolError)

    def key(self, code, key, text=None, modifiers=0, key_code=0, up=True, auto_repeat=False):
        """A real key press: keyDown (with its text, if it types one), then keyUp."""
        params = dict(code=code, key=key, modifiers=modifiers, windowsVirtualKeyCode=key_code,
                      autoRepeat=auto_repeat)
        if text is not None:
            self.call("Input.dispatchKeyEvent", type="keyDown", text=text, **params)
        else:
            self.call("Input.dispatchKeyEvent", type="rawKeyDown", **params)
        if up:
            self.call("Input.dispatchKeyEvent", type="keyUp", **params)

    def press(self, name, modifiers=0, up=True, auto_repeat=False):
        """The key press of one of KEYS."""
        code, key, text, key_code = KEYS[name]
        self.key(code, key, text, modifiers=modifiers, key_code=key_code, up=up,
                 auto_repeat=auto_repeat)

    def tap(self, x, y):
        """A real touch at CSS pixel (x, y): touchStart, then touchEnd."""
        self.call("Input.dispatchTouchEvent", type="touchStart",
                  touchPoints=[{"x": x, "y": y}])
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def screenshot(self):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        return base64.b64decode(data)

    def close(self):
        try:
            self.call("Browser.close", browser=True)
        except (ProtocolError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)
