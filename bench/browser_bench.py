#!/usr/bin/env python3
"""The browser build's figures, as JSON on stdout: the site's size gzipped, the time from the
start of a page load to the menu drawn in headless Chromium on 127.0.0.1 (the cache off), and
the timers and animation frames the page asks for while the program waits at the menu, the
colour panel and the chart with nothing to change.

    browser_bench.py SITE_DIR [--loads N] [--idle-s S]
"""

import argparse
import gzip
import json
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from browser_cdp import Chromium, Site, find_chromium  # noqa: E402

# Counts every timer and animation frame the page asks for, from before its own scripts run.
COUNTERS = """
window.__telskarAsked = {timers: 0, frames: 0};
for (const name of ['setTimeout', 'setInterval']) {
  const original = window[name];
  window[name] = function (...args) { ++window.__telskarAsked.timers; return original.apply(this, args); };
}
const originalFrame = window.requestAnimationFrame;
window.requestAnimationFrame = function (callback) {
  ++window.__telskarAsked.frames;
  return originalFrame.call(this, callback);
};
"""


def site_size(site_dir):
    total = 0
    for name in sorted(os.listdir(site_dir)):
        with open(os.path.join(site_dir, name), "rb") as f:
            total += len(gzip.compress(f.read(), compresslevel=9))
    return total


def idle_asks(browser, seconds):
    before = browser.evaluate("JSON.stringify(window.__telskarAsked)")
    time.sleep(seconds)
    after = browser.evaluate("JSON.stringify(window.__telskarAsked)")
    b, a = json.loads(before), json.loads(after)
    return a["timers"] - b["timers"], a["frames"] - b["frames"]


def press(browser, name):
    browser.press(name)
    browser.wait_for("telskar.idle()")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("site")
    parser.add_argument("--loads", type=int, default=20)
    parser.add_argument("--idle-s", type=float, default=5.0)
    args = parser.parse_args()
    chromium = find_chromium()
    if not chromium or not os.path.isfile(os.path.join(args.site, "telskar.wasm")):
        print("browser_bench: needs chromium and a built site", file=sys.stderr)
        return 1

    result = {"site_gzip_bytes": site_size(args.site)}
    site = Site(args.site)
    browser = Chromium(chromium)
    try:
        browser.viewport(1280, 1000)
        browser.call("Network.enable")
        browser.call("Network.setCacheDisabled", cacheDisabled=True)
        browser.call("Page.addScriptToEvaluateOnNewDocument", source=COUNTERS)
        loads = []
        for _ in range(args.loads):
            browser.navigate(site.url())
            # firstFrameMs is on the page's clock, which starts with the navigation.
            loads.append(browser.wait_for("window.telskar && telskar.idle() && telskar.firstFrameMs",
                                          20))
        result["load_to_menu_ms"] = statistics.median(loads)
        result["load_to_menu_max_ms"] = max(loads)
        result["loads"] = len(loads)
        for where, keys in (("menu", ""), ("panel", "c"), ("chart", " ")):
            for name in keys:
                press(browser, name)
            timers, frames = idle_asks(browser, args.idle_s)
            result["idle_timers_" + where] = timers
            result["idle_frames_" + where] = frames
        result["idle_s"] = args.idle_s
        # The farewell's cursor blinks by a timer: proof that the counters see the page's timers.
        press(browser, "x")
        browser.press("q")
        browser.wait_for("telskar.ended")
        result["farewell_timers"], _ = idle_asks(browser, 1.0)
    finally:
        browser.close()
        site.close()
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main())
