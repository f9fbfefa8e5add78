"""Headless Firefox driven over WebDriver BiDi, for the browser's end-to-end tests: pages
loaded, scripts evaluated, real key and pointer input, screenshots, and a record of every
console entry, uncaught exception and network request of the page.

Firefox speaks BiDi itself (--remote-debugging-port), so no driver program is needed. It
listens on 127.0.0.1 on a port the system picks (port 0), which it prints; a fresh profile
holds the preferences that keep Firefox's own traffic (updates, telemetry, remote settings)
off the network, so that what the page asks for is all there is.
"""

import base64
import json
import math
import os
import re
import shutil
import subprocess
import tempfile
import time

from .page_waits import wait_for_expression

try:
    import websocket  # python3-websocket
except ImportError:  # the caller says it is missing and skips
    websocket = None

# Key names as the other drivers use them, and their WebDriver key values.
KEYS = {"a": "a", "c": "c", "q": "q", "x": "x", " ": " ", "shift": "\ue008"}

# Quiet preferences: nothing of Firefox's own reaches the network (a proxy that refuses every
# connection catches what the rest miss; 127.0.0.1 is never proxied), no first-run pages.
PREFERENCES = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "browser.newtabpage.enabled": False,
    "browser.aboutwelcome.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "browser.safebrowsing.blockedURIs.enabled": False,
    "browser.region.network.url": "",
    "browser.topsites.contile.enabled": False,
    "app.update.disabledForTesting": True,
    "app.normandy.enabled": False,
    "messaging-system.rsexperimentloader.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "toolkit.telemetry.enabled": False,
    "extensions.update.enabled": False,
    "extensions.getAddons.cache.enabled": False,
    "media.gmp-manager.url": "",
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "network.dns.disablePrefetch": True,
    "network.prefetch-next": False,
    "network.proxy.type": 1,
    "network.proxy.http": "127.0.0.1",
    "network.proxy.http_port": 9,
    "network.proxy.ssl": "127.0.0.1",
    "network.proxy.ssl_port": 9,
    "network.proxy.allow_hijacking_localhost": False,
    "services.settings.server": "http://127.0.0.1:9/",
    "geo.provider.network.url": "",
    "remote.prefs.recommended": True,
}


def find_firefox():
    for name in ("firefox-esr", "firefox"):
        path = shutil.which(name)
        if path:
            return path
    return None


def missing():
    """What this driver lacks here, or None: the caller skips with it."""
    if websocket is None:
        return "python3-websocket is not installed"
    if not find_firefox():
        return "firefox-esr is not installed"
    return None


class ProtocolError(Exception):
    pass


def _value(remote):
    """A BiDi remote value as a plain Python one (objects and maps as dicts)."""
    kind = remote.get("type")
    value = remote.get("value")
    if kind in ("undefined", "null"):
        return None
    if kind == "number":
        if isinstance(value, str):  # NaN, -0, Infinity, -Infinity
            return {"NaN": math.nan, "-0": -0.0, "Infinity": math.inf,
                    "-Infinity": -math.inf}[value]
        return value
    if kind in ("string", "boolean"):
        return value
    if kind == "bigint":
        return int(value)
    if kind in ("array", "set"):
        return [_value(v) for v in value or []]
    if kind in ("object", "map"):
        out = {}
        for key, item in value or []:
            out[key if isinstance(key, str) else json.dumps(_value(key))] = _value(item)
        return out
    return {"type": kind}  # a function, a node, a window: only its kind


class Firefox:
    """One headless Firefox with one page, driven over WebDriver BiDi.

    prefs: more preferences for the profile (layout.css.devPixelsPerPx for a device pixel
    ratio the page sees as the screen's own).
    """

    def __init__(self, executable=None, prefs=None, width=1280, height=1000):
        executable = executable or find_firefox()
        self.profile = tempfile.mkdtemp(prefix="telskar-firefox-")
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for name, value in dict(PREFERENCES, **(prefs or {})).items():
                f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        self.log_path = os.path.join(self.profile, "firefox.log")
        env = dict(os.environ, MOZ_CRASHREPORTER_DISABLE="1", MOZ_HEADLESS="1")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                [executable, "--headless", "--no-remote", "--profile", self.profile,
                 "--remote-debugging-port=0", f"--width={width}", f"--height={height}",
                 "about:blank"],
                stdin=subprocess.DEVNULL, stdout=log, stderr=log, env=env,
                start_new_session=True)
        self.socket = None
        self.next_id = 0
        self.events = []
        self.context = None
        try:
            self.socket = websocket.create_connection(
                self._address() + "/session", timeout=60, suppress_origin=True)
            self.call("session.new", capabilities={"alwaysMatch": {"acceptInsecureCerts": False}})
            self.context = self.call("browsingContext.getTree")["contexts"][0]["context"]
            self.call("session.subscribe", events=["log.entryAdded",
                                                   "network.beforeRequestSent"])
        except (ProtocolError, OSError, websocket.WebSocketException) as error:
            said = self._said()
            self.close()
            raise ProtocolError(f"Firefox could not be driven: {error}{said}") from None

    def _address(self, timeout_s=60.0):
        """The ws:// address Firefox prints once its BiDi server listens."""
        end = time.monotonic() + timeout_s
        while time.monotonic() < end:
            with open(self.log_path, "rb") as log:
                found = re.search(rb"WebDriver BiDi listening on (ws://[0-9.:]+)", log.read())
            if found:
                return found.group(1).decode()
            if self.process.poll() is not None:
                raise ProtocolError(f"Firefox ended with status {self.process.returncode}")
            time.sleep(0.05)
        raise ProtocolError("Firefox did not open its BiDi port")

    def _said(self):
        try:
            with open(self.log_path, "rb") as log:
                lines = log.read().decode(errors="replace").strip().splitlines()
        except OSError:
            return ""
        return ("; Firefox said:\n  " + "\n  ".join(lines[-20:])) if lines else ""

    def _receive(self):
        try:
            message = self.socket.recv()
        except (OSError, websocket.WebSocketException) as error:
            raise ProtocolError(f"Firefox's BiDi connection failed: {error}{self._said()}") \
                from None
        if not message:
            raise ProtocolError("Firefox closed its BiDi connection" + self._said())
        return json.loads(message)

    def call(self, method, **params):
        self.next_id += 1
        try:
            self.socket.send(json.dumps({"id": self.next_id, "method": method,
                                         "params": params}))
        except (OSError, websocket.WebSocketException) as error:
            raise ProtocolError(f"{method}: {error}{self._said()}") from None
        while True:
            reply = self._receive()
            if reply.get("type") == "event":
                self.events.append(reply)
                continue
            if reply.get("id") != self.next_id:
                continue
            if reply.get("type") == "error":
                raise ProtocolError(f"{method}: {reply.get('error')}: {reply.get('message')}")
            return reply.get("result", {})

    def pump(self, seconds=0.0):
        """Takes the events Firefox has sent (for the given time at least) into self.events."""
        end = time.monotonic() + seconds
        self.socket.settimeout(0.05)
        try:
            while True:
                try:
                    reply = self._receive()
                except ProtocolError:
                    if time.monotonic() >= end:
                        break
                    continue
                if reply.get("type") == "event":
                    self.events.append(reply)
        finally:
            self.socket.settimeout(60)

    def target(self):
        return {"context": self.context}

    def evaluate(self, expression):
        result = self.call("script.evaluate", expression=expression, target=self.target(),
                           awaitPromise=True, resultOwnership="none")
        if result.get("type") == "exception":
            details = result.get("exceptionDetails", {})
            raise ProtocolError(f"{expression}: {details.get('text')}")
        return _value(result["result"])

    def preload(self, source):
        """Runs the script in every page loaded from now on, before the page's own scripts."""
        self.call("script.addPreloadScript", functionDeclaration=f"() => {{ {source} }}")

    def viewport(self, width, height, scale=None):
        """The page's size in CSS pixels; scale sets devicePixelRatio (None: the screen's)."""
        params = {"context": self.context, "viewport": {"width": width, "height": height}}
        if scale is not None:
            params["devicePixelRatio"] = scale
        self.call("browsingContext.setViewport", **params)

    def navigate(self, url):
        self.call("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def wait_for(self, expression, timeout_s=10.0):
        return wait_for_expression(self.evaluate, expression, timeout_s, ProtocolError)

    def press(self, name, modifiers=(), up=True):
        """A real key press of one of KEYS, with the named KEYS held."""
        down = [{"type": "keyDown", "value": KEYS[m]} for m in modifiers]
        actions = down + [{"type": "keyDown", "value": KEYS[name]}]
        if up:
            actions.append({"type": "keyUp", "value": KEYS[name]})
        actions += [{"type": "keyUp", "value": KEYS[m]} for m in reversed(modifiers)]
        self.call("input.performActions", context=self.context,
                  actions=[{"type": "key", "id": "keyboard", "actions": actions}])

    def tap(self, x, y, pointer="mouse"):
        """A press and release at CSS pixel (x, y), by mouse or touch."""
        self.call("input.performActions", context=self.context, actions=[{
            "type": "pointer", "id": pointer, "parameters": {"pointerType": pointer},
            "actions": [{"type": "pointerMove", "x": int(x), "y": int(y)},
                        {"type": "pointerDown", "button": 0},
                        {"type": "pointerUp", "button": 0}]}])
        self.call("input.releaseActions", context=self.context)

    def screenshot(self):
        """The page's viewport as PNG bytes, in device pixels."""
        data = self.call("browsingContext.captureScreenshot", context=self.context,
                         origin="viewport")["data"]
        return base64.b64decode(data)

    def problems(self):
        """The page's console errors and uncaught exceptions so far, as text lines."""
        self.pump()
        lines = []
        for event in self.events:
            if event.get("method") != "log.entryAdded":
                continue
            entry = event["params"]
            if entry.get("level") == "error" or entry.get("type") == "javascript":
                lines.append(f"{entry.get('type')} {entry.get('level')}: {entry.get('text')}")
        return lines

    def requests(self):
        """Every URL the page asked for so far."""
        self.pump()
        return [e["params"]["request"]["url"] for e in self.events
                if e.get("method") == "network.beforeRequestSent"]

    def close(self):
        if self.socket is not None:
            try:
                self.call("browser.close")
            except ProtocolError:
                pass
            try:
                self.socket.close()
            except (OSError, websocket.WebSocketException):
                pass
            self.socket = None
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)
