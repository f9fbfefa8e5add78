"""The bytes the program sends for each terminal description and locale: nothing beyond what
the description has, the report modes turned off, no UTF-8 or C1 controls to an 8-bit
terminal."""

import os
import shutil
import signal
import subprocess
import tempfile
import time

from harness.cases import check, Skipped, wait_for
from harness.processes import process_state
from harness.pty import control_sequences, PtyRun, sgr_numbers
from harness.tmux import Session
from .screens import check_menu, check_restored, open_chart, wait_end


# The modes by which a terminal reports the mouse and focus: X10, normal, button-event and
# any-motion tracking, focus events, UTF-8, SGR and urxvt coordinates.
REPORT_MODES = (9, 1000, 1002, 1003, 1004, 1005, 1006, 1015)


# What tmux tells of a pane's mouse modes (it keeps no flag for the others).
TMUX_MOUSE_FLAGS = ("mouse_any_flag", "mouse_standard_flag", "mouse_button_flag",
                    "mouse_all_flag", "mouse_sgr_flag")


def case_reports_left_on(binary):
    # An earlier program left mouse tracking and focus events on: the program turns them off.
    on = b"".join(b"\x1b[?%dh" % mode for mode in REPORT_MODES)
    with Session(binary, preface=on) as s:
        def flags():
            return dict(zip(TMUX_MOUSE_FLAGS, s.tmux(
                "display", "-p", "-t", "e2e", " ".join("#{%s}" % f for f in TMUX_MOUSE_FLAGS))
                .split()))
        # The tracking modes exclude each other: the last one set (any motion) stands.
        wait_for(lambda: flags()["mouse_all_flag"] == "1" and flags()["mouse_sgr_flag"] == "1",
                 5, "the modes left on")
        s.go()
        check_menu(s)
        check(set(flags().values()) == {"0"}, f"mouse modes still on at the menu: {flags()}")


def case_reports_off_bytes(binary, term, sent):
    # Every report mode goes off before the first screen, and again after a continue; only a
    # terminal whose terminfo entry says it reports the mouse (kmous) is told to stop.
    with PtyRun(binary, env={"TERM": term}) as p:
        first = p.expect(b"MONITOR TELSKAR PROGRAM")
        off = [b"\x1b[?%dl" % mode for mode in REPORT_MODES]
        if sent:
            missing = [o for o in off if o not in p.output[:first]]
            check(not missing, f"not switched off before the menu: {missing}")
            # A stop it cannot catch (a stop by the terminal's key would need a job-control
            # shell): the continue alone tells it that others may have had the terminal.
            os.kill(p.pid, signal.SIGSTOP)
            wait_for(lambda: process_state(p.pid) == "T", 5, "the program to stop")
            p.pump(0.1)
            stopped_at = len(p.output)
            os.kill(p.pid, signal.SIGCONT)
            p.expect(b"MONITOR TELSKAR PROGRAM", start=stopped_at)
            again = p.output[stopped_at:]
            missing = [o for o in off if o not in again]
            check(not missing, f"not switched off again after the continue: {missing}")
        else:
            check(not any(o in p.output for o in off), f"private modes sent to TERM={term}")
        p.type(b"q")
        check(p.wait() == 0, f"exit status {p.status}, expected 0")


def run_recorded(binary, env, args=("--terminal",)):
    """The program's whole output on a visit to the menu, the colour panel and chart, and the
    farewell, and the rows the pane showed at the menu."""
    with Session(binary, env=env, args=args, record=True) as s:
        wait_for(lambda: "Press a key-" in "".join(s.screen()), 10, "the menu")
        menu = s.rows()
        open_chart(s)
        s.keys("x")
        wait_for(lambda: "Press a key-" in "".join(s.screen()), 5, "the menu again")
        s.keys("q")
        check(wait_end(s) == 0, f"no clean end: {s.read('stderr')!r}")
        check_restored(s)
        check(s.read("stderr") == "", f"stderr: {s.read('stderr')!r}")
        time.sleep(0.2)  # the last bytes through tmux's pipe
        return s.output_bytes(), menu


# What each description allows, from its terminfo entry: the cursor's shape (Ss), its visibility
# (civis and cnorm, whose own private sequences go with them: the console's also sets its
# cursor's size), the mouse (kmous, so its reports are switched off), the colours (colors#); an
# unknown name gets eight colours and no private modes at all.
TERMINAL_PROFILES = {
    "linux": {"shape": False, "visibility": True, "cursor": {"?25l", "?1c", "?25h", "?0c"},
              "mouse": True, "colours": 8},
    "vt100": {"shape": False, "visibility": False, "cursor": set(), "mouse": False, "colours": 0},
    "ansi": {"shape": False, "visibility": False, "cursor": set(), "mouse": False, "colours": 8},
    "unknown": {"shape": False, "visibility": False, "cursor": set(), "mouse": False,
                "colours": 8},
}


def case_terminal_bytes(binary, name):
    profile = TERMINAL_PROFILES[name]
    term = "telskar-no-such-terminal" if name == "unknown" else name
    data, menu = run_recorded(binary, {"TERM": term})
    check(data, "nothing recorded of the program's output")
    sequences = control_sequences(data)
    shapes = [p for p, i, f in sequences if i == " " and f == "q"]
    check(bool(shapes) == profile["shape"], f"cursor shapes sent: {shapes}")
    visibility = [p + f for p, i, f in sequences if p == "?25" and f in "hl"]
    check(bool(visibility) == profile["visibility"], f"cursor visibility sent: {visibility[:4]}")
    # Beyond the entry's own cursor controls, only the input reports switched off, and only to a
    # terminal whose entry says it reports the mouse (the reports' own cases check those).
    reports_off = {f"?{mode}l" for mode in REPORT_MODES} if profile["mouse"] else set()
    private = sorted({p + f for p, i, f in sequences if p.startswith("?")} - reports_off -
                     profile["cursor"])
    check(not private, f"private modes sent: {private}")
    numbers = sgr_numbers(sequences)
    bright = sorted({n for n in numbers if 90 <= n <= 107})
    check(not bright, f"bright colours sent to a terminal of {profile['colours']}: {bright}")
    check(38 not in numbers and 48 not in numbers, "24-bit or indexed colour sent")
    basic = {n for n in numbers if 30 <= n <= 47}
    check(bool(basic) == (profile["colours"] > 0), f"basic colours sent: {sorted(basic)}")
    if profile["colours"] == 8:
        check(1 in numbers, "the intense colours were not shown as bold")
    check(menu[3].find("MONITOR TELSKAR PROGRAM") > 0, "the menu's title:\n" + "\n".join(menu))
    print(f"{len(data)} bytes, {len(sequences)} sequences, none beyond what TERM={term} has")


def latin1_locale():
    """A private ISO-8859-1 locale, made from the system's locale sources: its LOCPATH."""
    if shutil.which("localedef") is None:
        raise Skipped("localedef is not installed")
    path = tempfile.mkdtemp(prefix="telskar-locale-")
    made = subprocess.run(["localedef", "-i", "en_US", "-f", "ISO-8859-1",
                           os.path.join(path, "en_US.ISO-8859-1")], capture_output=True,
                          text=True, timeout=60)
    if made.returncode != 0:
        subprocess.run(["rm", "-rf", path], check=False)
        raise Skipped("the en_US locale's sources are not installed (package locales): " +
                      made.stderr.strip()[:200])
    return path


def case_locale_bytes(binary, locale):
    env = {"LC_ALL": "C"}
    path = None
    if locale == "latin1":
        path = latin1_locale()
        # With LOCPATH set, the C library's newlocale keeps the list of locale folders it
        # builds, which a sanitized build would report as the program's leak at its end.
        env = {"LC_ALL": "en_US.ISO-8859-1", "LOCPATH": path,
               "ASAN_OPTIONS": ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                      "detect_leaks=0"]))}
    try:
        data, menu = run_recorded(binary, env)
    finally:
        if path:
            subprocess.run(["rm", "-rf", path], check=False)
    check(data, "nothing recorded of the program's output")
    c1 = sorted({b for b in data if 0x80 <= b <= 0x9F})
    check(not c1, f"bytes 0x80-0x9F (C1 controls to an 8-bit terminal) sent: {c1[:8]}")
    if locale == "C":
        high = sorted({b for b in data if b >= 0x80})
        check(not high, f"bytes above ASCII sent under the C locale: {high[:8]}")
    # tmux-256color's line-drawing set: made reachable by ESC ( B ESC ) 0, entered by SO, left by
    # SI; the menu's frame and boxes are drawn from it (the shade as its checkerboard 'a').
    check(b"\x1b(B\x1b)0" in data, "the line-drawing set was never made reachable")
    shifts_out, shifts_in = data.count(b"\x0e"), data.count(b"\x0f")
    check(shifts_out > 0 and shifts_out == shifts_in, f"{shifts_out} SO against {shifts_in} SI")
    check(menu[0][:78] == "a" * 78, f"row 1 of the menu: {menu[0]!r}")
    check(menu[11][17:20] == "lqk", f"row 12 columns 18-20: {menu[11][17:20]!r}")
    check("MONITOR TELSKAR PROGRAM" in menu[3], f"row 4: {menu[3]!r}")
    print(f"{len(data)} bytes, none of them UTF-8 or C1; {shifts_out} runs in the line-drawing "
          "set")


CASES = {"reports_left_on": case_reports_left_on}
NEEDS = {"bytes_locale_latin1": ("tmux", "localedef")}
for name in TERMINAL_PROFILES:
    CASES[f"bytes_term_{name}"] = (lambda n: lambda b: case_terminal_bytes(b, n))(name)
for locale in ("C", "latin1"):
    CASES[f"bytes_locale_{locale}"] = (lambda lc: lambda b: case_locale_bytes(b, lc))(locale)
for term, sent in (("xterm-256color", True), ("linux", True), ("vt100", False),
                   ("telskar-no-such-terminal", False)):
    CASES[f"reports_off_bytes_{term}"] = (
        lambda t, w: lambda b: case_reports_off_bytes(b, t, w))(term, sent)
    NEEDS[f"reports_off_bytes_{term}"] = ()
