#!/usr/bin/env python3
"""The browser build's figures, as JSON on stdout: the site's size gzipped, the time from the
start of a page load to the menu displayed in headless Chromium on 127.0.0.1 (the cache off; the
navigation's start to the first Display::FrameDisplayed after the commit that follows the first
draw, from Chromium's trace), and the timers, idle callbacks and animation frames the page asks
for while the program waits at the menu, the colour panel and the chart with nothing to change.

    browser_bench.py SITE_DIR [--loads N] [--idle-s S]

Key to displayed frame, from Chromium's trace: from the key's mark (a keydown listener ahead of
the page's) to the first Display::FrameDisplayed after the commit that follows the key's last
draw. At device pixel ratios 1 and 2 (real factors, --force-device-scale-factor: canvases of
1280 x 1000 and 2560 x 2000 on a 1280 x 1000 CSS page), in the same page and the same rounds:
  program  the program's own handling of the key (the colour panel, the chart, the menu again);
  fair     the program given no key: the page puts the very rows the program put for that key,
           recorded beforehand as ready pictures (a lower bound for the program's work);
  limit    one ready full-canvas picture put on each key (the least any draw can cost).
The first key after a load, in fresh pages in turn: the program's, and the fair mode's with its
pictures of that key made ready before it (kept across loads in IndexedDB).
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

# Counts every timer, idle callback and animation frame the page asks for, from before its own
# scripts run.
COUNTERS = """
window.__telskarAsked = {timers: 0, frames: 0};
for (const name of ['setTimeout', 'setInterval', 'requestIdleCallback']) {
  const original = window[name];
  window[name] = function (...args) { ++window.__telskarAsked.timers; return original.apply(this, args); };
}
const originalFrame = window.requestAnimationFrame;
window.requestAnimationFrame = function (callback) {
  ++window.__telskarAsked.frames;
  return originalFrame.call(this, callback);
};
"""


# Every key's moment and every draw's end, as marks in Chromium's trace (blink.user_timing), on
# the trace's clock. In the fair and limit modes the program is given no key (the page's own
# handler never sees it): the bench's replay puts ready pictures instead.
MARKS = """
window.__bench = {load: 0, key: 0, mode: 'program', steps: [], step: 0, full: null,
                  record: null};
window.addEventListener('keydown', (e) => {
  const b = window.__bench;
  ++b.key;
  performance.mark(`telskar-key-${b.load}-${b.key}`);
  if (b.mode === 'program') return;
  e.stopImmediatePropagation();
  e.preventDefault();
  const context = document.getElementById('screen').getContext('2d');
  if (b.mode === 'fair') {
    for (const frame of b.steps[b.step]) context.putImageData(frame.image, 0, frame.first);
    b.step = (b.step + 1) % b.steps.length;
  } else {
    context.putImageData(b.full, 0, 0);
  }
  performance.mark(`telskar-drawn-${b.load}-${b.key}`);
}, true);
"""
# The program's draws marked, and recorded (in an unmeasured round) as the very rows each key
# put, copied out as ready pictures for the fair mode.
HOOK_DRAW = """(() => {
  const present = telskar.present;
  telskar.present = function (heap, at, width, height, first, last) {
    present.apply(this, arguments);
    const b = window.__bench;
    performance.mark(`telskar-drawn-${b.load}-${b.key}`);
    if (b.record) {
      const start = at + first * width * 4, end = at + last * width * 4;
      const rows = new Uint8ClampedArray(heap.buffer.slice(start, end));
      b.record.push({first, image: new ImageData(rows, width, last - first)});
    }
  };
  return true;
})()"""
TRACE_CATEGORIES = ["blink.user_timing", "cc", "viz"]


def trace_events(browser):
    """Ends the trace and returns its events."""
    browser.next_id += 1
    browser.out.write(json.dumps({"id": browser.next_id, "method": "Tracing.end",
                                  "params": {}}).encode() + b"\0")
    events = []
    while True:
        message = browser._read_message()
        if message.get("method") == "Tracing.dataCollected":
            events += message["params"]["value"]
        elif message.get("method") == "Tracing.tracingComplete":
            return events


def displayed_ms(events):
    """Per key mark (load, key): ms from the key to the frame displayed with its draw: the first
    Display::FrameDisplayed after the first commit that starts after the key's last draw."""
    marks, commits, shown = {}, [], []
    for e in events:
        name = e["name"]
        if name.startswith("telskar-") and e.get("ph") in ("R", "I", "i", "n", "b", "X"):
            kind, load, key = name[len("telskar-"):].split("-")
            slot = marks.setdefault((int(load), int(key)), {})
            slot[kind] = max(slot.get(kind, 0), e["ts"])
        elif name == "Commit" and e.get("ph") in ("b", "B", "X"):
            commits.append(e["ts"])
        elif name == "Display::FrameDisplayed":
            shown.append(e["ts"])
    commits.sort()
    shown.sort()
    result = {}
    for slot, times in marks.items():
        if "key" not in times or "drawn" not in times:
            continue
        commit = next((t for t in commits if t > times["drawn"]), None)
        frame = next((t for t in shown if commit is not None and t > commit), None)
        if frame is not None:
            result[slot] = ((frame - times["key"]) / 1000.0,
                            (times["drawn"] - times["key"]) / 1000.0)
    return result


def press_settled(browser, name, program=True):
    browser.press(name)
    if program:
        browser.wait_for("telskar.idle()")
    # Time for the frame to be displayed before the next key.
    time.sleep(0.05)


# The fair mode's pictures of the first key kept across loads (IndexedDB), so that a fresh page
# has them ready before its first key.
KEEP_FIRST = """new Promise((resolve, reject) => {
  const open = indexedDB.open('telskar-bench', 1);
  open.onupgradeneeded = () => open.result.createObjectStore('frames');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const frames = window.__bench.steps[0].map((f) => ({first: f.first, width: f.image.width,
                                                        height: f.image.height,
                                                        data: f.image.data}));
    const t = open.result.transaction('frames', 'readwrite');
    t.objectStore('frames').put(frames, 'first');
    t.oncomplete = () => resolve(frames.length);
    t.onerror = () => reject(t.error);
  };
})"""
READY_FIRST = """new Promise((resolve, reject) => {
  const open = indexedDB.open('telskar-bench', 1);
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const get = open.result.transaction('frames').objectStore('frames').get('first');
    get.onerror = () => reject(get.error);
    get.onsuccess = () => {
      window.__bench.steps = [get.result.map((f) => ({
        first: f.first, image: new ImageData(f.data, f.width, f.height)}))];
      window.__bench.mode = 'fair';
      resolve(get.result.length);
    };
  };
})"""


def key_to_displayed(chromium, site, rounds, first_loads):
    """At device pixel ratios 1 and 2 (a real factor: the canvas is 1280 x 1000 and
    2560 x 2000 on a 1280 x 1000 CSS page): key to displayed frame for the program, the fair
    mode and the limit mode, and the first key after a load."""
    result = {}
    for scale in (1, 2):
        # Frames as fast as they can be made, so that a frame's time is its work, not the wait
        # for the next tick of a 60 Hz clock.
        browser = Chromium(chromium, ("--disable-gpu-vsync", "--disable-frame-rate-limit",
                                      "--force-device-scale-factor=%d" % scale))
        try:
            browser.viewport(1280, 1000, 0)
            browser.call("Page.addScriptToEvaluateOnNewDocument", source=MARKS)
            browser.call("Tracing.start", browser=True, transferMode="ReportEvents",
                         traceConfig={"includedCategories": TRACE_CATEGORIES})
            plan = {}  # (load, key): what it measures

            def load_page(load):
                browser.navigate(site.url())
                browser.wait_for("window.telskar && telskar.idle() && telskar.frames > 0", 20)
                browser.evaluate("window.__bench.load = %d; %s" % (load, HOOK_DRAW))

            # Load 0: one round recorded (the rows each key put, as ready pictures), then the
            # three modes measured in turn, round after round.
            load_page(0)
            steps = []
            for name in "c  ":
                browser.evaluate("window.__bench.record = []; 0")
                press_settled(browser, name)
                steps.append(browser.evaluate("window.__bench.record.length"))
                browser.evaluate("window.__bench.steps.push(window.__bench.record); 0")
            browser.evaluate("window.__bench.record = null;"
                             "window.__bench.full = window.__bench.steps[1][0].image; 0")
            if steps != [1, 1, 1] or not browser.evaluate(
                    "window.__bench.full.height === %d" % (1000 * scale)):
                raise RuntimeError("the program put %s pictures for its three keys, the "
                                   "chart's not the whole canvas: expected one each" % steps)
            browser.evaluate(KEEP_FIRST)
            key = browser.evaluate("window.__bench.key")
            for _ in range(rounds):
                for mode, names in (("program", "c  "), ("fair", "xxx"), ("limit", "xxx")):
                    browser.evaluate("window.__bench.mode = '%s'; window.__bench.step = 0" % mode)
                    for index, name in enumerate(names):
                        press_settled(browser, name, program=mode == "program")
                        key += 1
                        plan[(0, key)] = "%s_%s" % (mode, ("panel", "chart", "menu")[index])
            # The first key after a load, in fresh pages in turn: the program's ('c', the
            # colour panel), and the fair mode's (its pictures of that key made ready first).
            for load in range(1, 2 * first_loads + 1):
                load_page(load)
                fair = load % 2 == 0
                if fair:
                    browser.evaluate(READY_FIRST)
                time.sleep(0.3)
                press_settled(browser, "x" if fair else "c", program=not fair)
                plan[(load, 1)] = "first_fair" if fair else "first_program"
            measured = displayed_ms(trace_events(browser))
        finally:
            browser.close()
        samples = {}
        for slot, what in plan.items():
            if slot in measured:
                samples.setdefault(what, []).append(measured[slot])
        for what, times in samples.items():
            result["displayed_%s_dpr%d_ms" % (what, scale)] = statistics.median(
                t[0] for t in times)
            # Of which the key's handling up to the end of its last draw.
            result["drawn_%s_dpr%d_ms" % (what, scale)] = statistics.median(t[1] for t in times)
            result["displayed_%s_dpr%d_samples" % (what, scale)] = len(times)
    return result


# The first draw marked in the trace; the page object is caught as the page names it.
FIRST_DRAWN = """
let caught;
Object.defineProperty(window, 'telskar', {
  configurable: true,
  get() { return caught; },
  set(page) {
    caught = page;
    const present = page.present;
    page.present = function (...args) {
      present.apply(this, args);
      if (window.__firstDrawn) return;
      window.__firstDrawn = true;
      performance.mark('telskar-first-drawn');
    };
  },
});
"""


def first_displayed_ms(events, url):
    """From the navigation's start to the frame displayed with the page's first draw."""
    starts = [e["ts"] for e in events if e["name"] == "navigationStart" and
              e.get("args", {}).get("data", {}).get("documentLoaderURL") == url]
    drawn = [e["ts"] for e in events if e["name"] == "telskar-first-drawn"]
    if not starts or not drawn:
        return None
    commit = min((e["ts"] for e in events if e["name"] == "Commit" and e["ts"] > drawn[0]),
                 default=None)
    frame = min((e["ts"] for e in events if e["name"] == "Display::FrameDisplayed" and
                 commit is not None and e["ts"] > commit), default=None)
    return None if frame is None else (frame - starts[-1]) / 1000.0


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
    parser.add_argument("--first-loads", type=int, default=10)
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
        browser.call("Page.addScriptToEvaluateOnNewDocument", source=FIRST_DRAWN)
        loads, drawn = [], []
        for _ in range(args.loads):
            browser.call("Tracing.start", browser=True, transferMode="ReportEvents",
                         traceConfig={"includedCategories": TRACE_CATEGORIES})
            browser.navigate(site.url())
            browser.wait_for("window.telskar && telskar.idle() && window.__firstDrawn", 20)
            time.sleep(0.1)  # for the frame to be displayed
            shown = first_displayed_ms(trace_events(browser), site.url())
            if shown is None:
                raise RuntimeError("no displayed frame after the first draw in the trace")
            loads.append(shown)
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
    try:
        result.update(key_to_displayed(chromium, site, args.key_rounds, args.first_loads))
    finally:
        site.close()
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main())
