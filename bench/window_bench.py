#!/usr/bin/env python3
"""The window front-end measured on a private Xvfb server (-displayfd), through window_watch:
start to the menu drawn (the window's pixels read until they are the menu), the time from a
key pressed through XTest to the window's pixels showing the next screen ('c' at the menu, a
key at the colour panel), the cost of waiting (CPU and wake-ups of every thread) at the menu,
the chart and the notice, and peak resident memory once the chart and the alignment pattern
were seen on the window; and, where xterm is installed, the time from a key to the alignment
pattern's image in an xterm with sixel (telskar --terminal). Prints JSON.

    window_bench.py TELSKAR WINDOW_WATCH [--starts N] [--sessions N] [--rounds N] [--idle-s S]
                    [--xterm-rounds N] [--renderer R]

Idle figures and peak memory are medians over the sessions, each a fresh start of telskar; the
key latencies are pooled over all sessions' rounds.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from proc_figures import (Sampler, percentile, status, summarize_idle,  # noqa: E402
                          summarize_times)
from terminal_bench import start_pieces, writer_script  # noqa: E402

# The private X server as the end-to-end cases start it.
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from harness.cases import WorkDir  # noqa: E402
from harness.xvfb import Xvfb  # noqa: E402


class Watched:
    """telskar --window started by window_watch, which then presses keys on request (or, with
    xterm=True, telskar --terminal in a sixel xterm)."""

    def __init__(self, args, env, options=(), xterm=False, telskar=None):
        command = ([args.window_watch, "--xterm", "1x2", telskar or args.telskar] if xterm
                   else [args.window_watch, args.telskar] + list(options))
        self.watch = subprocess.Popen(command, env=env,
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, text=True, bufsize=1)
        line = self.watch.stdout.readline().split()
        if len(line) != 2:
            raise RuntimeError("window_watch: " + self.watch.stderr.read().strip())
        self.pid, self.start_ms = int(line[0]), float(line[1])

    def press(self, key):
        """Presses the key; the ms until the window showed the next screen, or raises."""
        self.watch.stdin.write(key + "\n")
        self.watch.stdin.flush()
        answer = self.watch.stdout.readline().strip()
        if not answer or answer.startswith("MISS"):
            raise RuntimeError("window_watch: %s" % (answer or "no answer"))
        return None if answer == "TEXT" else float(answer)

    def stop(self):
        try:
            self.watch.stdin.close()
        except OSError:
            pass
        self.watch.wait(timeout=10)
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            return
        for _ in range(100):
            if not os.path.exists("/proc/%d" % self.pid):
                return
            time.sleep(0.05)


def xterm_pattern(args, env, rounds, telskar=None, quit_after=False):
    """Rounds of a, space (timed: key to the pattern's image) and space in the sixel xterm;
    then q where the program is to end by itself."""
    w = Watched(args, env, xterm=True, telskar=telskar)
    pattern = []
    try:
        for _ in range(rounds):
            w.press("a")
            time.sleep(0.05)
            pattern.append(w.press("space"))
            time.sleep(0.05)
            w.press("space")
        if quit_after:
            time.sleep(0.05)
            w.press("q")
            for _ in range(100):
                if not os.path.exists("/proc/%d" % w.pid):
                    break
                time.sleep(0.05)
    finally:
        w.stop()
    return pattern


def wrapper(path, command):
    """A program for window_watch --xterm to start in the xterm (it is given --terminal, which
    the command may ignore)."""
    with open(path, "w") as f:
        f.write("#!/bin/sh\nexec %s\n" % command)
    os.chmod(path, 0o755)
    return path


def recorded_frames(folder):
    """What telskar wrote in the xterm under script(1), split at the keys it read: before the
    first (the start, the probe and the menu), after a (the panel), after each space (the
    pattern, the menu again)."""
    with open(os.path.join(folder, "in"), "rb") as f:
        typed = f.read().split(b"\n", 1)[1]
    with open(os.path.join(folder, "out"), "rb") as f:
        written = f.read().split(b"\n", 1)[1]
    groups, at_in, at_out = [b""], 0, 0
    with open(os.path.join(folder, "timing")) as f:
        for line in f:
            kind, _, size = line.split()[:3]
            if kind == "I":
                data = typed[at_in:at_in + int(size)]
                at_in += int(size)
                if data in (b"a", b" ") and len(groups) < 4:
                    groups.append(b"")
            elif kind == "O":
                groups[-1] += written[at_out:at_out + int(size)]
                at_out += int(size)
    return groups


def xterm_replay(args, env, rounds, folder):
    """The bound of the xterm figure: records the bytes telskar writes in one round and returns
    a program that replays them for `rounds` rounds by bench/replay_writer in the same xterm,
    each frame in one write on its key."""
    log = "--log-in {0}/in --log-out {0}/out --log-timing {0}/timing".format(folder)
    recorder = wrapper(os.path.join(folder, "record"),
                       "script -q -E never %s --logging-format advanced -c '%s --terminal'"
                       % (log, args.telskar))
    xterm_pattern(args, env, 1, recorder, quit_after=True)
    start, panel, pattern, menu = recorded_frames(folder)
    pieces = start_pieces(start)[:-1]  # no wait for a q: the next key is the a
    for _ in range(rounds):
        for frame in (panel, pattern, menu):
            pieces += [(b"K", b""), (b"W", frame)]
    pieces.append((b"K", b""))
    with open(os.path.join(folder, "replay.script"), "wb") as f:
        f.write(writer_script(pieces))
    return wrapper(os.path.join(folder, "replay"), "%s %s/replay.script" % (args.writer, folder))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("telskar")
    parser.add_argument("window_watch")
    parser.add_argument("--starts", type=int, default=10)
    parser.add_argument("--sessions", type=int, default=3)
    parser.add_argument("--rounds", type=int, default=12, help="colour panel rounds a session")
    parser.add_argument("--idle-s", type=float, default=10.0)
    parser.add_argument("--xterm-rounds", type=int, default=10,
                        help="rounds of the alignment pattern in a sixel xterm (0: none)")
    parser.add_argument("--writer", help="bench/replay_writer: the xterm's figure also against "
                        "a replay of the program's own bytes")
    parser.add_argument("--renderer", help="SDL's render driver to ask for (SDL_RENDER_DRIVER), "
                        "e.g. opengl; by default telskar chooses")
    args = parser.parse_args()

    work = WorkDir("window-bench")
    x = Xvfb(work)
    env = dict(x.env)
    for name in ("SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    if args.renderer:
        env["SDL_RENDER_DRIVER"] = args.renderer
    out = {}
    try:
        starts = []
        for _ in range(args.starts):
            w = Watched(args, env)
            starts.append(w.start_ms)
            w.stop()
        out["start_ms"] = statistics.median(starts)
        out["start_ms_all"] = [round(v, 1) for v in starts]

        idle = {"menu": [], "chart": [], "notice": []}
        panel, chart, rss = [], [], []
        for _ in range(args.sessions):
            w = Watched(args, env)
            try:
                time.sleep(0.5)
                idle["menu"].append(Sampler(w.pid).over(args.idle_s))
                for _ in range(args.rounds):
                    panel.append(w.press("c"))
                    chart.append(w.press("space"))
                    time.sleep(0.02)
                    w.press("space")
                    time.sleep(0.02)
                w.press("c")
                w.press("space")
                time.sleep(0.5)
                idle["chart"].append(Sampler(w.pid).over(args.idle_s))
                w.press("space")
                # The alignment panel and pattern, each seen on the window, then the menu again.
                for key in ("a", "space", "space"):
                    w.press(key)
                rss.append(status(w.pid, "VmHWM"))
            finally:
                w.stop()
            # The notice: a monochrome card refuses the graphics mode.
            w = Watched(args, env, ["--adapter", "mda"])
            try:
                w.press("a")
                time.sleep(0.5)
                idle["notice"].append(Sampler(w.pid).over(args.idle_s))
                w.press("space")
            finally:
                w.stop()
        summarize_idle(out, idle)
        for name, values in (("key_panel", panel), ("key_chart", chart)):
            summarize_times(out, name, values)
            out[name + "_all"] = [round(v, 3) for v in values]
        out["peak_rss_kb"] = statistics.median(rss)
        out["peak_rss_kb_all"] = rss
        out["peak_rss_after"] = "the chart and the alignment pattern, each seen on the window"

        # The pixel path in a terminal: key to the alignment pattern's image in a sixel xterm.
        fonts = subprocess.run(["xlsfonts", "-fn", "8x16"], env=env, capture_output=True)
        if shutil.which("xterm") and fonts.returncode == 0 and args.xterm_rounds > 0:
            # In turn with the replay of the program's own bytes: two sessions of each, A B A B.
            pattern, replay = [], []
            half = max(1, args.xterm_rounds // 2)
            with tempfile.TemporaryDirectory(prefix="telskar-xterm-") as folder:
                replayer = xterm_replay(args, env, half, folder) if args.writer else None
                for _ in range(2):
                    pattern += xterm_pattern(args, env, half)
                    if replayer:
                        replay += xterm_pattern(args, env, half, replayer)
            if replay:
                out["xterm_replay_median_ms"] = statistics.median(replay)
                out["xterm_replay_all"] = [round(v, 3) for v in replay]
            out["xterm_pattern_median_ms"] = statistics.median(pattern)
            out["xterm_pattern_p99_ms"] = percentile(pattern, 99)
            out["xterm_pattern_samples"] = len(pattern)
            out["xterm_pattern_all"] = [round(v, 3) for v in pattern]
    finally:
        x.close()
        work.__exit__(None, None, None)
    json.dump(out, sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main()
