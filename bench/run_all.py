#!/usr/bin/env python3
"""Runs every benchmark of a Release build and prints one table against the targets; what
`make bench` ends with. The figures also go to BUILD/bench-results.json.

    run_all.py BUILD_DIR [--quick] [--opengl]

    --quick    fewer repeats and 2 s of idling, for a try-out
    --opengl   the window also with SDL's OpenGL renderer forced, for comparison only
"""

import argparse
import datetime
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The terminal's frames along the key script, as the benchmark names them, and as the table does.
FRAMES = (("menu", "first menu"), ("color_panel", "colour panel"),
          ("chart", "chart over the panel"), ("menu_again", "menu again"))


def run_json(command):
    shown = ["python3" if c == sys.executable else os.path.relpath(c) if os.path.exists(c) else c
             for c in command]
    print("bench: " + " ".join(shown), file=sys.stderr, flush=True)
    result = subprocess.run(command, capture_output=True, text=True, timeout=900)
    if result.returncode != 0:
        print(result.stderr, file=sys.stderr)
        return None
    return json.loads(result.stdout)


def machine_load():
    """The one-minute load average."""
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


# The reference of a kitty image: zopflipng's least PNG of the same picture, its options pinned
# (every filter strategy but the experimental brute force, one iteration: quick enough at 8K),
# framed as the program frames its own PNG. A reference, the least found, not a proven minimum.
ZOPFLIPNG = ["zopflipng", "-y", "--iterations=1", "--filters=01234mep"]
KITTY_KEYS = "a=T,f=100,i=7413,p=1,q=2,C=1"


def kitty_framing(png_bytes):
    """The bytes of a kitty image of a PNG of this size, as the program sends it: base64 in
    chunks of 4,096, the keys with the first, m= and q=2 with the others, each an APC."""
    chunks = max(1, -(-png_bytes // 3072))
    return (4 * -(-png_bytes // 3) + chunks * len("\x1b_G;\x1b\\") + len(KITTY_KEYS + ",m=0")
            + (chunks - 1) * len("m=0,q=2"))


def kitty_references(png_dir, pixels):
    """Each kitty image's reference bytes, by tag (SCREEN_XxY), from zopflipng's PNG of it."""
    if not shutil.which("zopflipng"):
        print("bench: zopflipng is missing (Debian's zopfli): no kitty reference",
              file=sys.stderr)
        return {}
    names = [f[:-4] for f in sorted(os.listdir(png_dir))
             if f.endswith(".png") and not f.startswith("zopfli-")]
    print("bench: " + " ".join(ZOPFLIPNG) + " on %d PNGs" % len(names), file=sys.stderr,
          flush=True)
    # zopflipng keeps an output file that is smaller than its result: none may be left.
    for name in names:
        stale = os.path.join(png_dir, "zopfli-" + name + ".png")
        if os.path.exists(stale):
            os.remove(stale)
    running = [(name, subprocess.Popen(ZOPFLIPNG + [os.path.join(png_dir, name + ".png"),
                                                    os.path.join(png_dir, "zopfli-" + name
                                                                 + ".png")],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
               for name in names]
    references = {}
    for name, process in running:
        if process.wait(timeout=900) != 0:
            continue
        own = os.path.getsize(os.path.join(png_dir, name + ".png"))
        least = os.path.getsize(os.path.join(png_dir, "zopfli-" + name + ".png"))
        sent = pixels["kitty_" + name]
        # What the program sends around its PNG (cursor, clear, move home) goes with it too.
        references[name] = sent - kitty_framing(own) + kitty_framing(least)
    return references


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--opengl", action="store_true",
                        help="also measure the window with SDL's OpenGL renderer forced")
    args = parser.parse_args()
    load_at_start = machine_load()
    bench = os.path.join(args.build, "bench")
    telskar = os.path.join(args.build, "shell", "telskar")
    rows = []  # (figure, measured, unit, bound, target, ok)

    def add(figure, value, unit, target, ok, bound=None):
        """A figure; with a bound (measured or computed in the same run), the target is for the
        ratio of the two, which the table prints beside them."""
        rows.append((figure, value, unit, bound, target, ok))

    def add_ratio(figure, value, unit, bound, limit):
        ratio = value / bound if value is not None and bound else None
        add(figure, value, unit, "<= %g x" % limit, ratio is not None and ratio <= limit, bound)

    def add_wakeups(front_end, figures, counts=True):
        """Wake-ups (context switches of every thread) per second while waiting."""
        for where, figure in (("menu", "the menu"), ("chart", "the chart"),
                              ("notice", "the notice")):
            key = "idle_%s_wakeups_per_s" % where
            if key in figures:
                add("%s: wake-ups/s at %s (median, %d thread(s))"
                    % (front_end, figure, figures["idle_%s_threads" % where]), figures[key], "/s",
                    "<= 2", figures[key] <= 2 if counts else None)

    def add_frame_bytes(label, figures):
        """Each frame's bytes against the least a terminal needs to draw it."""
        for name, figure in FRAMES:
            add_ratio("%s: %s" % (label, figure), figures["bytes_" + name], "B",
                      figures["bound_" + name], 1.15)

    # Google Benchmark: medians of repeated runs.
    repetitions = "3" if args.quick else "10"
    micro = run_json([os.path.join(bench, "display_bench"), "--benchmark_format=json",
                      "--benchmark_repetitions=" + repetitions,
                      "--benchmark_report_aggregates_only=true"])
    if micro:
        medians = {b["run_name"]: b["real_time"] for b in micro["benchmarks"]
                   if b.get("aggregate_name") == "median"}
        for name, figure, limit in (
                ("BM_AlignmentPatternDrawing", "pattern drawing (DrawLineGrid+Cross+Words)", 50),
                ("BM_RenderTextScreen", "render: text screen (colour chart) to RGB", 100),
                ("BM_RenderPattern", "render: alignment pattern to RGB", 100)):
            if name in medians:
                add(figure, medians[name], "us", "<= %d" % limit, medians[name] <= limit)
            else:
                add(figure, None, "us", "<= %d" % limit, False)

    # The terminal through a pty.
    quick = (["--rounds", "5", "--starts", "5", "--sessions", "2", "--idle-s", "2"]
             if args.quick else [])
    writer = ["--writer", os.path.join(bench, "replay_writer")]
    term = run_json([sys.executable, os.path.join(HERE, "terminal_bench.py"), telskar,
                     os.path.join(bench, "frame_bounds")] + writer + quick)
    notes = []
    if term:
        add("terminal: start to menu drawn (median)", term["start_ms"], "ms", "<= 15",
            term["start_ms"] <= 15)
        # The bound, in turn with each start: the writer of the same bytes, which waits for the
        # probe's round trips as the program must.
        add_ratio("terminal: start to menu, against the writer of its bytes (median)",
                  term["start_ms"], "ms", term["start_bound_ms"], 1.2)
        # The same starts in parts, each beside the writer's.
        for part, figure in (("first_byte", "to the first byte (loading, set-up)"),
                             ("probe", "the probe's round trips"),
                             ("frame", "from the last answer to the menu (the frame)")):
            if "start_%s_program_ms" % part in term:
                add("  %s (median)" % figure, term["start_%s_program_ms" % part], "ms", "", None,
                    term["start_%s_writer_ms" % part])
        for key, figure in (("key_panel", "terminal: 'c' to colour panel"),
                            ("key_chart", "terminal: key to colour chart")):
            add(figure + " (median)", term[key + "_median_ms"], "ms", "<= 2",
                term[key + "_median_ms"] <= 2)
            add(figure + " (p99 of %d)" % term[key + "_samples"], term[key + "_p99_ms"], "ms",
                "<= 10", term[key + "_p99_ms"] <= 10)
        add("terminal: lone Esc decided, to the chart (median)", term["esc_median_ms"], "ms",
            "<= 50", term["esc_median_ms"] <= 50)
        add_frame_bytes("terminal bytes", term)
        for name, figure in FRAMES:
            parts = term.get("frames", {}).get(name.replace("_", "-"))
            if parts:
                notes.append("%s: %d bytes = text %d + colour %d + moves %d + erase %d + "
                             "brackets and cursor %d"
                             % (figure, term["bytes_" + name], parts["text"], parts["colour"],
                                parts["moves"], parts["erase"], parts["other"]))
        add("terminal bytes: set-up before the first frame (probe, modes)", term["bytes_setup"],
            "B", "", None)
        add("terminal bytes: unchanged frame", term["bytes_unchanged"], "B", "0",
            term["bytes_unchanged"] == 0)
        # The same frames on a 16-colour terminal without bce, against that terminal's bounds.
        sixteen = run_json([sys.executable, os.path.join(HERE, "terminal_bench.py"), telskar,
                            os.path.join(bench, "frame_bounds"), "--bytes-sixteen"])
        if sixteen:
            add_frame_bytes("terminal bytes, 16 colours", sixteen)
        term["sixteen"] = sixteen
        # The same frames on a terminal whose start-up probe saw REP work, against the bytes of
        # the visible characters that changed and the least SGR for them.
        rep = run_json([sys.executable, os.path.join(HERE, "terminal_bench.py"), telskar,
                        os.path.join(bench, "frame_bounds"), "--bytes-rep"])
        if rep:
            for name, figure in FRAMES + (("notice", "notice (no pixels)"),):
                add_ratio("terminal bytes with REP: %s" % figure, rep["bytes_" + name], "B",
                          rep["bound_" + name], 1.2)
        term["rep"] = rep
        # Key to the last byte of each kitty image, at 1 x 2 and at 8K, against the writer.
        keys = run_json([sys.executable, os.path.join(HERE, "terminal_bench.py"), telskar,
                         os.path.join(bench, "frame_bounds"), "--kitty-keys"] + writer
                        + (["--rounds", "10"] if args.quick else []))
        if keys:
            for size, shown in (("kitty_1x2", "80 x 26"), ("kitty_8k", "8K")):
                for image, figure in (("panel", "alignment panel"), ("pattern", "pattern")):
                    k = keys[size]
                    add_ratio("terminal pixels: key to the last byte of the %s, kitty %s "
                              "(median)" % (figure, shown), k[image + "_ms"], "ms",
                              k[image + "_bound_ms"], 2)
        term["kitty_keys"] = keys
        # A journey on a kitty terminal of 8K: the images at the largest factors, band by band.
        big = run_json([sys.executable, os.path.join(HERE, "terminal_bench.py"), telskar,
                        os.path.join(bench, "frame_bounds"), "--kitty-8k"])
        if big:
            mb = big["kitty_8k_peak_rss_kb"] / 1024
            add("terminal: peak RSS of a journey on a kitty terminal of 8K (%d images, VmHWM)"
                % big["kitty_8k_images"], mb, "MB", "< 40", mb < 40 and big["kitty_8k_images"] >= 2)
        term["kitty_8k"] = big
        # A soak: journeys one after the other in one session, memory and key times per 100.
        journeys = 200 if args.quick else 1000
        soaked = run_json([sys.executable, os.path.join(HERE, "terminal_bench.py"), telskar,
                           os.path.join(bench, "frame_bounds"), "--soak", str(journeys)])
        if soaked:
            growth = soaked["rss_growth_kb"]
            add("terminal: RSS growth over %d journeys (VmRSS at %d less at 100; %d kB at 100)"
                % (journeys, journeys, soaked["marks"][0]["rss_kb"]), growth, "kB", "<= 64",
                growth <= 64)
            # Every hundred's median beside them shows how far the load alone moves one.
            stretches = soaked["median_ms_per_stretch"]
            add_ratio("terminal: key to frame over the last 100 journeys, against the first 100 "
                      "(medians of %d keys; every 100's %.3g to %.3g ms)"
                      % (soaked["keys"] // (journeys // 100), min(stretches), max(stretches)),
                      soaked["last_median_ms"], "ms", soaked["first_median_ms"], 1.1)
        term["soak"] = soaked
        add("terminal: idle CPU at the menu (median)", term["idle_cpu_percent_schedstat"], "%",
            "<= 0.5", term["idle_cpu_percent_schedstat"] <= 0.5)
        add("  (the same in clock ticks, 0.1 % steps)", term["idle_cpu_percent"], "%",
            "<= 0.5", term["idle_cpu_percent"] <= 0.5)
        add("terminal: peak RSS (VmHWM, median)", term["peak_rss_kb"] / 1024, "MB", "<= 6",
            term["peak_rss_kb"] <= 6 * 1024)
        add_wakeups("terminal", term)

    # The alignment panel and pattern as the one image a terminal with pixels is sent, at 1 x 2
    # (an 80 x 26 terminal of 8 x 16 cells), each beside the least that protocol needs for it
    # (sixel: the lit pixels over a black erase; kitty: a one-bit PNG compressed in one call);
    # at 2 x 5 and 9 x 21 (an 8K terminal) for information.
    png_dir = os.path.join(args.build, "bench-png")
    os.makedirs(png_dir, exist_ok=True)
    pixels = run_json([os.path.join(bench, "pixel_bytes"), "--png-dir", png_dir]) \
        if os.path.exists(os.path.join(bench, "pixel_bytes")) else None
    if pixels:
        references = kitty_references(png_dir, pixels)
        for screen, shown in (("alignment-panel", "alignment panel"), ("pattern", "pattern")):
            for scale in ("1x2", "2x5", "9x21"):
                tag = "%s_%s" % (screen, scale)
                # The targets are for 1 x 2; the larger factors for information.
                limit = 1.05 if scale == "1x2" else None
                for protocol, bound in (("sixel", pixels["sixel_bound_" + tag]),
                                        ("kitty", references.get(tag))):
                    figure = "terminal pixels: %s as %s, %s" % (shown, protocol, scale)
                    sent = pixels["%s_%s" % (protocol, tag)]
                    if limit:
                        add_ratio(figure, sent, "B", bound, limit)
                    else:
                        add(figure, sent, "B", "", None, bound)
        pixels["kitty_references"] = references
    else:
        add("terminal pixels: not measured (no terminal front-end)", None, "", "", False)

    # The window under Xvfb, as telskar chooses its renderer there, and (with --opengl) with
    # SDL's OpenGL renderer forced, for comparison only.
    window = {}
    watcher = os.path.join(bench, "window_watch")
    if os.path.exists(watcher) and shutil.which("Xvfb"):
        quick = (["--starts", "3", "--sessions", "2", "--rounds", "5", "--idle-s", "2"]
                 if args.quick else [])
        variants = [("", [], True)]
        if args.opengl:
            variants.append((" [OpenGL forced]", ["--renderer", "opengl"], False))
        for variant, extra, counts in variants:
            load_before = machine_load()
            w = run_json([sys.executable, os.path.join(HERE, "window_bench.py"), telskar,
                          watcher] + quick + extra + writer
                         + ([] if counts else ["--xterm-rounds", "0"]))
            # A p99 depends on what else the machine runs: the load is printed beside it.
            load = "load %.1f before, %.1f after, %d cores" % (load_before, machine_load(),
                                                                os.cpu_count() or 0)
            window[variant.strip(" []") or "default"] = w
            if not w:
                add("window%s: did not run" % variant, None, "", "", False)
                continue
            add("window%s: start to menu drawn (median)" % variant, w["start_ms"], "ms",
                "<= 150", w["start_ms"] <= 150 if counts else None)
            add("window%s: idle CPU at the menu (median)" % variant,
                w["idle_cpu_percent_schedstat"], "%", "<= 1",
                w["idle_cpu_percent_schedstat"] <= 1 if counts else None)
            add("window%s: peak RSS, chart and pattern seen (VmHWM, median)" % variant,
                w["peak_rss_kb"] / 1024, "MB", "<= 60",
                w["peak_rss_kb"] <= 60 * 1024 if counts else None)
            for key, figure in (("key_panel", "'c' to colour panel"),
                                ("key_chart", "key at the panel to chart")):
                if key + "_median_ms" not in w:
                    continue
                add("window%s: %s, XTest to pixels (median)" % (variant, figure),
                    w[key + "_median_ms"], "ms", "<= 2",
                    w[key + "_median_ms"] <= 2 if counts else None)
                add("window%s: %s (p99 of %d; %s)" % (variant, figure, w[key + "_samples"], load),
                    w[key + "_p99_ms"], "ms", "<= 5", w[key + "_p99_ms"] <= 5 if counts else None)
            add_wakeups("window" + variant, w, counts)
            if "xterm_pattern_median_ms" in w and counts:
                figure = ("terminal pixels: key to the pattern in xterm (sixel, 1x2; median of %d)"
                          % w["xterm_pattern_samples"])
                if "xterm_replay_median_ms" in w:
                    # Against the replay of the program's own bytes in the same xterm.
                    add_ratio(figure, w["xterm_pattern_median_ms"], "ms",
                              w["xterm_replay_median_ms"], 1.2)
                else:
                    add(figure, w["xterm_pattern_median_ms"], "ms", "", None)
                add("  (p99)", w["xterm_pattern_p99_ms"], "ms", "", None)
    else:
        add("window: not measured (no window front-end or Xvfb)", None, "", "", False)

    # The browser build in headless Chromium; its site is built into BUILD/web.
    web = None
    if shutil.which("emcmake") and any(shutil.which(n) for n in ("chromium", "chromium-browser")):
        site_dir = os.path.join(args.build, "web")
        built = subprocess.run([os.path.join(HERE, "..", "scripts", "build-web"),
                                os.path.join(HERE, ".."), site_dir], capture_output=True, text=True)
        if built.returncode == 0:
            quick = (["--loads", "5", "--idle-s", "2", "--key-rounds", "5", "--first-loads", "3"]
                     if args.quick else [])
            web = run_json([sys.executable, os.path.join(HERE, "browser_bench.py"),
                            os.path.join(site_dir, "site")] + quick)
    if web:
        kb = web["site_gzip_bytes"] / 1024
        add("browser: site size, gzipped", kb, "KB", "<= 150", kb <= 150)
        add("browser: page load to menu displayed (median of %d)" % web["loads"],
            web["load_to_menu_ms"], "ms", "<= 300", web["load_to_menu_ms"] <= 300)
        # Each key to its displayed frame (Chromium's trace) beside the fair bound (the same
        # page putting the very rows the program put, ready-made) and the limit (one ready
        # full picture), measured in the same rounds; the ratio is to the fair bound.
        for scale in (1, 2):
            for where, figure in (("chart", "chart"), ("menu", "menu again"),
                                  ("panel", "colour panel")):
                ms = web["displayed_program_%s_dpr%d_ms" % (where, scale)]
                fair = web["displayed_fair_%s_dpr%d_ms" % (where, scale)]
                limit = web["displayed_limit_%s_dpr%d_ms" % (where, scale)]
                target = where != "panel"
                add("browser: key to %s displayed, dpr %d (%.2f ms; fair %.2f, limit %.2f ms)"
                    % (figure, scale, ms, fair, limit), ms / fair, "x",
                    "<= 1.2" if target else "", ms / fair <= 1.2 if target else None)
            ms = web["displayed_first_program_dpr%d_ms" % scale]
            fair = web["displayed_first_fair_dpr%d_ms" % scale]
            add("browser: first key after a load, displayed, dpr %d (%.2f ms; fair %.2f ms; %d "
                "loads)" % (scale, ms, fair, web["displayed_first_program_dpr%d_samples" % scale]),
                ms / fair, "x", "<= 1.2", ms / fair <= 1.2)
        for where, figure in (("menu", "menu"), ("panel", "colour panel"), ("chart", "chart")):
            asked = web["idle_timers_" + where] + web["idle_frames_" + where]
            add("browser: timers, idle callbacks + animation frames at the %s (%g s)"
                % (figure, web["idle_s"]),
                asked, "", "0", asked == 0)
        add("  (the same count at the farewell, whose cursor blinks)", web["farewell_timers"], "",
            "> 0", web["farewell_timers"] > 0)
    else:
        add("browser: not measured (no emscripten or chromium, or the site did not build)", None,
            "", "", False)

    # The PC itself: the pattern inside DOSBox (cga, cycles=fixed 3000), timed with the PIT by
    # PATBENCH.COM, beside BOUND.COM (mode 6, then the finished picture copied in), in turn.
    dos = None
    if all(os.path.exists(os.path.join(bench, "dos", name)) for name in ("PATBENCH.COM",
                                                                        "BOUND.COM")):
        dos = run_json([sys.executable, os.path.join(HERE, "dos_bench.py"), args.build,
                        "1" if args.quick else "3", "--json"])
    if dos:
        add_ratio("the PC: key to the whole pattern, DOSBox cga at cycles=fixed %d (PIT, median "
                  "of %d)" % (dos["cycles"], dos["runs"]), dos["pattern_median_ms"], "ms",
                  dos["bound_median_ms"], 2)
    else:
        add("the PC: not measured (no PATBENCH.COM and BOUND.COM, or no DOSBox, Xvfb or xdotool)",
            None, "", "", False)

    width = max(len(r[0]) for r in rows)
    print()
    print("TELSKAR benchmarks, %s, nproc %d, load average %.1f at the start, %.1f at the end"
          % (datetime.date.today().isoformat(), os.cpu_count() or 0, load_at_start,
             machine_load()))

    def number(value):
        if value is None:
            return "-"
        if isinstance(value, float) and value.is_integer() and abs(value) >= 100:
            return "%d" % value  # a count of bytes, say, which a median made a float
        return "%.3g" % value if isinstance(value, float) else str(value)

    print("%-*s %10s %10s %7s  %-5s %-9s %s" % (width, "figure", "measured", "bound", "ratio",
                                               "unit", "target", ""))
    for figure, value, unit, bound, target, ok in rows:
        ratio = value / bound if isinstance(value, (int, float)) and bound else None
        print("%-*s %10s %10s %7s  %-5s %-9s %s"
              % (width, figure, number(value), "" if bound is None else number(bound),
                 "" if ratio is None else "%.3f" % ratio, unit, target,
                 "info" if ok is None else "ok" if ok else "MISS"))
    for note in notes:
        print("  " + note)
    with open(os.path.join(args.build, "bench-results.json"), "w") as f:
        json.dump({"date": datetime.date.today().isoformat(), "nproc": os.cpu_count(),
                   "micro": micro, "terminal": term, "pixels": pixels, "window": window,
                   "browser": web, "pc": dos}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
