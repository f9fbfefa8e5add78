"""Screenshots as the cases read them: a PPM's pixels, and the window tools' comparison of a
shot with the screen that the program shows after some keys (window_tool and browser_tool
compare, which take the same arguments)."""

import os
import subprocess
import time

from .cases import Failure, check


def read_ppm(data):
    """An 8-bit binary PPM (P6) as (width, height, RGB bytes)."""
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Failure("not an 8-bit PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + width * height * 3]


def tool_compare(tool, keys, shot, scale, options=(), log=None, report=None):
    """Whether the shot (a file) is the screen after the keys at the factors scale ("2x5"); the
    tool's words go to the file log, and with report it writes its pictures of a mismatch
    there."""
    args = [tool, "compare", "--keys", keys, "--shot", shot, "--scale", scale, *options]
    if report:
        args += ["--report-dir", report]
    with open(log or "/dev/null", "wb") as out:
        return subprocess.run(args, stdout=out, stderr=out, stdin=subprocess.DEVNULL,
                              timeout=60).returncode == 0


CURSOR_DARK = 3  # the tools' exit code: the screenshot caught the cursor dark (--cursor lit)


def compare_shots(tool, take, keys, scale, options=(), cursor_lit=False):
    """A screenshot taken by take() (which writes one and gives its file) compared by the tool
    (compare) with the screen after the keys; with cursor_lit, up to 20 until one catches the
    blinking cursor lit (it changes every 8 fields), so that the cursor itself is compared.
    None when it matched, else the tool's words."""
    options = [*options, "--cursor", "lit"] if cursor_lit else list(options)
    for _ in range(20):
        result = subprocess.run([tool, "compare", "--keys", keys, "--shot", take(),
                                 "--scale", scale, *options], capture_output=True, text=True,
                                stdin=subprocess.DEVNULL, timeout=60)
        if result.returncode != CURSOR_DARK:
            return None if result.returncode == 0 else result.stderr
        time.sleep(0.05)
    return "20 screenshots, each with the cursor dark: it never showed lit"


def await_match(attempt, alive, ended, tries=40, pause=0.25):
    """Tries attempt() until it holds (tries times, pause seconds apart, 10 s by default),
    failing with the words ended as soon as alive() no longer holds; whether it held."""
    for _ in range(tries):
        if attempt():
            return True
        check(alive(), ended)
        time.sleep(pause)
    return False


def mismatch_report(work, compare):
    """compare(report_folder) once more, with the tool's pictures of the mismatch written into
    the case's folder; the tool's words."""
    report = work.file("report")
    os.makedirs(report, exist_ok=True)
    compare(report)
    return work.read("compare.log").strip()
