#!/usr/bin/env python3
"""The window front-end measured on a private Xvfb server: start to the menu drawn (window_watch
reads the window's pixels until they are the menu), idle CPU at the menu, and peak resident
memory after the colour chart and the alignment pattern have been shown. Prints JSON.

    window_bench.py TELSKAR WINDOW_WATCH [--starts N] [--sessions N] [--idle-s S] [--renderer R]

Idle CPU and peak memory are medians over the sessions, each a fresh start of telskar.
"""

import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import time


def start_xvfb():
    for attempt in range(30):
        number = 300 + (os.getpid() + attempt * 37) % 600
        if os.path.exists("/tmp/.X%d-lock" % number):
            continue
        server = subprocess.Popen(
            ["Xvfb", ":%d" % number, "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        display = ":%d" % number
        for _ in range(50):
            if subprocess.run(["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=5).returncode == 0:
                return server, display
            if server.poll() is not None:
                break
            time.sleep(0.1)
        server.kill()
        server.wait()
    raise RuntimeError("no Xvfb server could be started")


def stop(pid):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    for _ in range(100):
        try:
            if os.waitpid(pid, os.WNOHANG)[0] == pid:
                return
        except ChildProcessError:
            # Not our child (window_watch started it): wait for it to go.
            if not os.path.exists("/proc/%d" % pid):
                return
        time.sleep(0.05)


def watch(args, env):
    """Starts telskar through window_watch; returns (pid, ms to the menu)."""
    result = subprocess.run([args.window_watch, args.telskar], env=env, capture_output=True,
                            text=True, timeout=30)
    if result.returncode != 0:
        raise RuntimeError(result.stderr.strip())
    pid, ms = result.stdout.split()
    return int(pid), float(ms)


def cpu(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    with open("/proc/%d/schedstat" % pid) as f:
        ns = int(f.read().split()[0])
    return int(fields[11]) + int(fields[12]), ns


def status(pid, name):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("telskar")
    parser.add_argument("window_watch")
    parser.add_argument("--starts", type=int, default=10)
    parser.add_argument("--sessions", type=int, default=3)
    parser.add_argument("--idle-s", type=float, default=10.0)
    parser.add_argument("--renderer", help="SDL's render driver to ask for (SDL_RENDER_DRIVER), "
                        "e.g. opengl; by default telskar chooses")
    args = parser.parse_args()

    server, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    env.pop("WAYLAND_DISPLAY", None)
    for name in ("SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    if args.renderer:
        env["SDL_RENDER_DRIVER"] = args.renderer
    out = {}
    try:
        starts = []
        for _ in range(args.starts):
            pid, ms = watch(args, env)
            starts.append(ms)
            stop(pid)
        out["start_ms"] = statistics.median(starts)
        out["start_ms_all"] = [round(v, 1) for v in starts]

        idle, idle_ns, rss = [], [], []
        for _ in range(args.sessions):
            pid, _ = watch(args, env)
            try:
                time.sleep(0.5)
                (ticks0, ns0), wall0 = cpu(pid), time.perf_counter()
                time.sleep(args.idle_s)
                (ticks1, ns1), wall1 = cpu(pid), time.perf_counter()
                hz = os.sysconf("SC_CLK_TCK")
                idle.append((ticks1 - ticks0) / hz / (wall1 - wall0) * 100)
                idle_ns.append((ns1 - ns0) / 1e9 / (wall1 - wall0) * 100)
                # The chart and the pattern, each with its panel, then back at the menu.
                window = subprocess.run(["xdotool", "search", "--name", "^TELSKAR"], env=env,
                                        capture_output=True, text=True, timeout=5).stdout.split()
                if not window:
                    raise RuntimeError("the window was not found by its title")
                subprocess.run(["xdotool", "windowfocus", window[0]], env=env, timeout=5)
                for key in ["c", "space", "space", "a", "space", "space"]:
                    subprocess.run(["xdotool", "key", key], env=env, timeout=5)
                    time.sleep(0.3)
                rss.append(status(pid, "VmHWM"))
            finally:
                stop(pid)
        out["idle_cpu_percent"] = statistics.median(idle)
        out["idle_cpu_percent_all"] = [round(v, 3) for v in idle]
        out["idle_cpu_percent_schedstat"] = statistics.median(idle_ns)
        out["idle_cpu_percent_schedstat_all"] = [round(v, 3) for v in idle_ns]
        out["peak_rss_kb"] = statistics.median(rss)
        out["peak_rss_kb_all"] = rss
    finally:
        server.terminate()
        server.wait()
    json.dump(out, sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main()
