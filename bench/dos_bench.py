#!/usr/bin/env python3
"""The alignment pattern's time inside the PC, in DOSBox at cycles=fixed 3000 (as the DOS tests
run; TELSKAR_DOS_CYCLES sets another), each time latched from the PIT by the program itself:

- PATBENCH.COM, TELSKAR.COM with the marks of bench/dos/pit_marks.cpp: from the key that ends
  the alignment panel's wait to the last pixel of the pattern, before the next wait begins;
- BOUND.COM (bench/dos/bound.asm): from its key to the last byte of the finished picture,
  after mode 6.

    dos_bench.py BUILD_DIR [RUNS]

Prints each run and the median of each, in ms (1,193,182 timer counts a second), and their
ratio. Needs DOSBox, Xvfb and xdotool (scripts/install-deps dos).
"""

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
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 3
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
            print(f"{what} run {i + 1}: {times[-1]:.1f} ms ({counts} timer counts)")
        medians[what] = statistics.median(times)
        print(f"{what}: median {medians[what]:.1f} ms over {runs} runs at cycles=fixed {cycles}")
    print(f"pattern / bound: {medians['pattern'] / medians['bound']:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
