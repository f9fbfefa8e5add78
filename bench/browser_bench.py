#!/usr/bin/env python3
"""The browser build's figures, as JSON on stdout: the site's size gzipped, the time from the
start of a page load to the menu drawn in headless Chromium on 127.0.0.1 (the cache off), and
the timers and animation frames the page asks for while the program waits at the menu, the
colour panel and the chart with nothing to change.

    browser_bench.py SITE_DIR [--loads N] [--idle-s S]

Key to displayed frame: from the key's keydown to the frame after the one whose draw it caused
(a double requestAnimationFrame after the draw: the first runs before that frame is painted, the
second once it has been), for the chart and the menu again, at 1280 x 1000 CSS pixels at device
pixel ratios 1 and 2; beside the same figure of a page that only fills one canvas of the same size
on a key (bench/one_canvas/), measured in the same rounds.
"""

import argparse
import gzip
import json
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness.cdp import Chromium, Site, find_chromium  # noqa: E402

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


# The key's time, and a double animation frame after the draw that the key caused.
KEY_TO_FRAME = """
window.__keyFrames = [];
document.addEventListener('keydown', () => { window.__keyAt = performance.now(); }, true);
window.__drawn = () => {
  const at = window.__keyAt;
  if (at === undefined) return;
  window.__keyAt = undefined;
  requestAnimationFrame(() => requestAnimationFrame(() => {
    window.__keyFrames.push(performance.now() - at);
  }));
};
"""
HOOK_DRAW = """(() => {
  const present = telskar.present;
  telskar.present = function (...args) { present.apply(this, args); window.__drawn(); };
  return true;
})()"""
BOUND = os.path.join(os.path.dirname(os.path.abspath(__file__)), "one_canvas")


def key_frame(browser, name):
    """The key, then its time to the displayed frame in ms."""
    count = browser.evaluate("window.__keyFrames.length")
    browser.press(name)
    browser.wait_for("window.__keyFrames.length > %d" % count)
    browser.wait_for("!window.telskar.idle || telskar.idle()")
    return browser.evaluate("window.__keyFrames[%d]" % count)


def key_to_frame(chromium, site, bound, rounds):
    """Per device pixel ratio: the chart's, the menu's and the bound page's medians, in turn."""
    result = {}
    for scale in (1, 2):
        chart, menu, one_canvas = [], [], []
        # Frames as fast as they can be made, so that a frame's time is its work, not the wait
        # for the next tick of a 60 Hz clock.
        browser = Chromium(chromium, ("--disable-gpu-vsync", "--disable-frame-rate-limit"))
        try:
            browser.viewport(1280, 1000, scale)
            browser.call("Page.addScriptToEvaluateOnNewDocument", source=KEY_TO_FRAME)
            browser.navigate(site.url())
            browser.wait_for("window.telskar && telskar.idle() && telskar.frames > 0", 20)
            browser.evaluate(HOOK_DRAW)
            for _ in range(rounds):
                key_frame(browser, "c")
                chart.append(key_frame(browser, " "))
                menu.append(key_frame(browser, " "))
            browser.navigate("http://127.0.0.1:%d/index.html" % bound.port)
            browser.wait_for("window.telskar && window.__drawn !== undefined", 20)
            browser.evaluate(HOOK_DRAW)
            for _ in range(2 * rounds):
                one_canvas.append(key_frame(browser, " "))
        finally:
            browser.close()
        for name, times in (("chart", chart), ("menu", menu), ("one_canvas", one_canvas)):
            result["key_frame_%s_dpr%d_ms" % (name, scale)] = statistics.median(times)
    return result


# The first frame displayed: a double animation frame after the page's first draw, on the page's
# clock (which starts with the navigation). The page object is caught as the page names it.
FIRST_SHOWN = """
window.__firstShownMs = -1;
let caught;
Object.defineProperty(window, 'telskar', {
  configurable: true,
  get() { return caught; },
  set(page) {
    caught = page;
    const present = page.present;
    page.present = function (...args) {
      present.apply(this, args);
      if (window.__firstShownMs !== -1 || window.__firstAsked) return;
      window.__firstAsked = true;
      requestAnimationFrame(() => requestAnimationFrame(() => {
        window.__firstShownMs = performance.now();
      }));
    };
  },
});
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
    parser.add_argument("--key-rounds", type=int, default=20)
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
        browser.call("Page.addScriptToEvaluateOnNewDocument", source=FIRST_SHOWN)
        loads, drawn = [], []
        for _ in range(args.loads):
            browser.navigate(site.url())
            loads.append(browser.wait_for("window.telskar && telskar.idle() && "
                                          "window.__firstShownMs > 0 && window.__firstShownMs", 20))
            drawn.append(browser.evaluate("telskar.firstFrameMs"))
        result["load_to_menu_ms"] = statistics.median(loads)
        result["load_to_menu_max_ms"] = max(loads)
        result["load_to_menu_drawn_ms"] = statistics.median(drawn)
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
    bound = Site(BOUND)
    try:
        result.update(key_to_frame(chromium, site, bound, args.key_rounds))
    finally:
        bound.close()
        site.close()
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main())
