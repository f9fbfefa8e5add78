#!/usr/bin/env python3
"""The alignment pattern's time inside the PC, in DOSBox at cycles=fixed 3000 (as the DOS tests
run; TELSKAR_DOS_CYCLES sets another), each time latched from the PIT by the program itself:

- PATBENCH.COM, TELSKAR.COM with the marks of bench/dos/pit_marks.cpp: from the key that ends
  the alignment panel's wait to the last pixel of the pattern, before the next wait begins;
- BOUND.COM (bench/dos/bound.asm): from its key to the last byte of the finished picture,
  after mode 6.

    dos_bench.py BUILD_DIR [RUNS] [--json]

Prints each run and the median of each, in ms (1,193,182 timer counts a second), and their
ratio; with --json (as bench/run_all.py runs it) the runs go to stderr and stdout gets one JSON
object of the medians and every run. Needs DOSBox, Xvfb and xdotool (the test profile of
scripts/install-deps).
"""

import json
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import dos_e2e  # noqa: E402  (its DOSBox driver)

PIT_HZ = 1193182


def await_file(path, box, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(path) and open(path).read().strip():
            return int(open(path).read().split()[0])
        if box.dosbox.poll() is not None:
            raise dos_e2e.Failure("DOSBox ended before the time was written: " + box.log())
        time.sleep(0.05)
    raise dos_e2e.Failure(f"no {os.path.basename(path)} after {timeout:.0f} s: " + box.log())


def run(program, keys_before, work, cycles):
    """Runs program in a fresh DOSBox; keys_before are typed (a second apart) up to the timed
    key, which is the last of them; returns the counts it wrote."""
    box = dos_e2e.Box(work, "cga", cycles)
    try:
        name = os.path.basename(program)
        shutil.copy(program, os.path.join(box.drive, name))
        box.start(f"@echo off\r\n{name[:-4]}\r\n")
        time.sleep(3.0)  # DOSBox's start and the program's first screen
        for key in keys_before:
            box.key(key)
            time.sleep(1.5)
        out = "BOUND.TXT" if name == "BOUND.COM" else "PIT.TXT"
        counts = await_file(os.path.join(box.drive, out), box)
        for key in ("space", "q"):
            time.sleep(0.5)
            box.key(key)
        box.finish(timeout=20)
        return counts
    finally:
        box.stop()


def main():
    arguments = [a for a in sys.argv[1:] if a != "--json"]
    as_json = len(arguments) < len(sys.argv) - 1
    if len(arguments) not in (1, 2):
        print(__doc__, file=sys.stderr)
        return 2
    build = arguments[0]
    runs = int(arguments[1]) if len(arguments) == 2 else 3
    said = sys.stderr if as_json else sys.stdout
    cycles = dos_e2e.CYCLES
    try:
        dos_e2e.need_tools()
    except dos_e2e.Skip as reason:
        print(f"dos_bench: {reason}", file=sys.stderr)
        return 77
    programs = {
        "pattern": (os.path.join(build, "bench", "dos", "PATBENCH.COM"), ["a", "space"]),
        "bound": (os.path.join(build, "bench", "dos", "BOUND.COM"), ["space"]),
    }
    medians = {}
    every = {}
    for what, (program, keys) in programs.items():
        if not os.path.exists(program):
            print(f"dos_bench: {program} is missing (configure with -DTELSKAR_BENCH=ON)",
                  file=sys.stderr)
            return 2
        times = []
        for i in range(runs):
            with tempfile.TemporaryDirectory(prefix="telskar-dos-bench-") as work:
                counts = run(program, keys, work, cycles)
            times.append(1000.0 * counts / PIT_HZ)
            print(f"{what} run {i + 1}: {times[-1]:.1f} ms ({counts} timer counts)", file=said)
        medians[what] = statistics.median(times)
        every[what] = times
        print(f"{what}: median {medians[what]:.1f} ms over {runs} runs at cycles=fixed {cycles}",
              file=said)
    print(f"pattern / bound: {medians['pattern'] / medians['bound']:.2f}", file=said)
    if as_json:
        json.dump({"cycles": cycles, "runs": runs, "pattern_median_ms": medians["pattern"],
                   "bound_median_ms": medians["bound"], "pattern_ms": every["pattern"],
                   "bound_ms": every["bound"]}, sys.stdout)
        print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
