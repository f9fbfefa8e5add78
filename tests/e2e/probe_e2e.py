#!/usr/bin/env python3
"""The terminal's start-up probe end to end: the built telskar on a pty of the test's own that
answers its queries as a given terminal would (or not at all), with keys typed meanwhile. What
telskar writes is checked byte for byte against the protocols: which queries go out, the image
that shows the pattern, the kitty keyboard pushed and popped.

    probe_e2e.py list
    probe_e2e.py TELSKAR CASE
"""

import os
import re
import signal
import subprocess
import sys
import termios
import time

from harness import cases
from harness.cases import fail, run
from harness.pty import Terminal
from harness.replies import (CHART_TITLE, COLOR_TITLE, CURSOR_QUERY, DA1, FLAGS_QUERY, FOCUS_OFF,
    FOCUS_ON, FOCUS_QUERY, KITTY, KITTY_DELETE, KITTY_IMAGE, KITTY_NO_EVENTS, KITTY_PUSHED,
    KITTY_QUERY, POP, PUSH, REFUSED, SIXEL_IMAGE, SIZE_NOTICE, TMUX, VT340, kitty_sizes)

ROWS, COLUMNS = 26, 80


def check(condition, message):
    """Fails the case unless condition holds, and says what held."""
    cases.check(condition, message)
    print("ok: " + message)


def menu_shown(out):
    return b"for all displayable Colors" in out


def case_silent(binary):
    # A terminal that answers nothing: only DA1 goes out and the menu follows once the wait is
    # over. A key typed meanwhile reaches the program, whose menu panel discards it before it is
    # drawn (as it discards every key pending then): no menu choice.
    t = Terminal(binary, None, typed_at_start=b"c")
    started = time.monotonic()
    check(t.pump(5, menu_shown), "the menu shows")
    check(time.monotonic() - started < 2, "the probe gave up within its wait")
    check(t.out.count(DA1) == 1 and KITTY_QUERY not in t.out and b"\x1b[14t" not in t.out,
          "only DA1 was asked")
    check(not t.pump(0.5, lambda out: COLOR_TITLE in out), "the key typed before the menu chose nothing")
    t.type(b"c")
    check(t.pump(5, lambda out: COLOR_TITLE in out), "a key at the menu opens the colour panel")
    t.type(b" ")
    t.pump(0.5)
    t.type(b" ")
    t.pump(0.5)
    check(t.end() == 0, "exit 0")


def case_multiplexer(binary):
    # tmux answers DA1 as a VT100: nothing more is asked, and the pattern is refused.
    t = Terminal(binary, TMUX)
    t.pump(5, menu_shown)
    check(t.out.count(DA1) == 1, "no further queries to a VT100-class answer")
    t.type(b"a")
    check(t.pump(5, lambda out: REFUSED in out), "the notice shows")
    check(b"\x1bP" not in t.out, "no sixel image")
    t.type(b" ")
    t.pump(1)
    check(t.end() == 0, "exit 0")


def case_sixel(binary):
    # xterm as a VT340: sixel, the size from XTSMGRAPHICS (no 14 t answer), 1 x 2 with a row free.
    t = Terminal(binary, VT340)
    check(t.pump(5, menu_shown), "the menu shows")
    check(t.out.count(DA1) == 2 and KITTY_QUERY in t.out and b"\x1b[?2;1;0S" in t.out,
          "DA1, then the further queries closed by DA1")
    after_menu = len(t.out)
    check(t.pump(0.5) is False and COLOR_TITLE not in t.out[after_menu:],
          "the replies acted as no key")
    t.type(b"a")
    # 24-bit colours and bce: the screen cleared in exact black, then the white pixels alone.
    header = SIXEL_IMAGE + b"640;400#1;2;100;100;100#1"
    check(t.pump(5, lambda out: header in out[after_menu:]),
          "the panel goes out as a 640 x 400 sixel image of its white pixels")
    image_at = t.out.index(header, after_menu)
    check(t.out[image_at - 3:image_at] == b"\x1b[H", "placed at the top-left cell")
    erase = b"\x1b[48;2;0;0;0m\x1b[2J\x1b[H"
    check(t.out[image_at - len(erase):image_at] == erase,
          "over the whole screen cleared in black")
    t.type(b" ")
    check(t.pump(5, lambda out: out.count(header) == 2), "the pattern as a second image")
    t.type(b" ")
    check(t.pump(5, lambda out: menu_shown(out[out.rindex(header):])),
          "back at the menu, redrawn in text")
    back = t.out[t.out.rindex(header):]
    check(all(b"\x1b[%d;1H" % row + b" " * 80 in back for row in range(1, 26)),
          "every cell under the image written blank")
    check(t.end() == 0, "exit 0")
    check(PUSH not in t.out, "no kitty keyboard where the terminal did not answer for it")


def case_kitty(binary):
    t = Terminal(binary, KITTY_PUSHED)
    check(t.pump(5, menu_shown), "the menu shows")
    check(PUSH in t.out, "the kitty keyboard is pushed")
    t.process.send_signal(signal.SIGTSTP)
    t.pump(1, lambda out: POP in out)
    t.process.send_signal(signal.SIGCONT)
    check(t.pump(3, lambda out: POP in out and PUSH in out[out.index(POP):]),
          "a stop pops it, a continue pushes it again")
    t.type(b"a")
    check(t.pump(5, lambda out: (640, 400) in kitty_sizes(out)),
          "the panel goes out as a kitty image of 640 x 400")
    # A lone Shift, as the kitty keyboard reports it going down and up, ends the panel's wait.
    t.type(b"\x1b[57441;2u\x1b[57441;1:3u")
    check(t.pump(5, lambda out: out.count(KITTY_IMAGE) == 2),
          "a lone Shift ends the wait: the pattern follows")
    t.type(b"\x1b[27u")
    check(t.pump(5, lambda out: KITTY_DELETE in out), "the image is deleted with its data")
    code = t.end()
    check(code == 0, "exit 0")
    check(t.out.endswith(POP) or POP in t.out[t.out.rindex(PUSH):], "popped at the end")


SHIFT_DOWN, SHIFT_UP = b"\x1b[57441;2u", b"\x1b[57441;1:3u"


def since(out, marker):
    return out[out.rindex(marker):] if marker in out else b""


def case_kitty_chords(binary):
    # The keyboard pushed with event types, and asked which flags took; a chord is one press, a
    # lone Shift a press as it comes up.
    t = Terminal(binary, KITTY_PUSHED)
    check(t.pump(5, menu_shown), "the menu shows")
    check(PUSH + FLAGS_QUERY + FOCUS_QUERY + DA1 in t.out,
          "pushed as 31, then asked for its flags and for focus reports")
    check(FOCUS_ON in t.out, "focus reports on, where the terminal knows them")
    t.type(b"\x1b[99u")
    check(t.pump(5, lambda out: COLOR_TITLE in out), "c: the colour panel")
    t.type(SHIFT_DOWN)
    t.pump(0.5)
    check(CHART_TITLE not in t.out, "Shift going down is no press")
    t.type(b"\x1b[120:88;2;88u")
    check(t.pump(5, lambda out: CHART_TITLE in out), "Shift+X: the X ends the panel, the chart shows")
    t.type(b"\x1b[120:88;2:3u" + SHIFT_UP)
    t.pump(0.7)
    check(not menu_shown(since(t.out, CHART_TITLE)), "the X and the Shift coming up are no presses")
    # Alt held as the focus goes: kitty sends its release after the focus report.
    t.type(b"\x1b[57443;3u\x1b[O\x1b[57443;1:3u\x1b[I")
    t.pump(0.7)
    check(not menu_shown(since(t.out, CHART_TITLE)), "a release after the focus went is nothing")
    t.type(SHIFT_DOWN + SHIFT_UP)
    check(t.pump(5, lambda out: menu_shown(since(out, CHART_TITLE))),
          "a lone Shift ends the chart as it comes up")
    check(t.end() == 0, "exit 0")
    check(FOCUS_OFF in t.out[t.out.rindex(FOCUS_ON):], "focus reports off at the end")


def case_kitty_no_event_types(binary):
    # A terminal that takes the keyboard but says it reports no releases: modifiers are no
    # presses, as on a terminal without the protocol.
    t = Terminal(binary, KITTY_NO_EVENTS)
    check(t.pump(5, menu_shown), "the menu shows")
    t.type(b"\x1b[99u")
    check(t.pump(5, lambda out: COLOR_TITLE in out), "c: the colour panel")
    t.type(SHIFT_DOWN + SHIFT_UP + b"\x1b[57442;5u")
    t.pump(0.7)
    check(CHART_TITLE not in t.out, "Shift and Ctrl end no wait")
    t.type(b"\x1b[32;;32u")
    check(t.pump(5, lambda out: CHART_TITLE in out), "a space ends the panel")
    t.type(b"\x1b[32;;32u")
    check(t.pump(5, lambda out: menu_shown(since(out, CHART_TITLE))), "and the chart")
    check(t.end() == 0, "exit 0")


def case_kitty_typed_after_quit(binary):
    # Keys typed right after q: those still kitty-encoded (sent before the terminal took the pop)
    # are read and dropped up to the answer to the query after the pop; those typed after it
    # stay for the shell, as typed.
    t = Terminal(binary, KITTY_PUSHED, keep_slave=True)
    check(t.pump(5, menu_shown), "the menu shows")
    t.on_fence = (b"\x1b[103;;103u", b"xyz")
    t.type(b"q\x1b[101;;101u\x1b[102;;102u")
    t.pump(5, lambda out: t.process.poll() is not None)
    check(t.process.wait(timeout=5) == 0, "exit 0")
    t.pump(0.2)
    farewell = t.out.rindex(b"Thank you for trying TELSKAR")
    pop = t.out.rfind(POP)
    fence = t.out.find(DA1, pop)
    check(pop != -1 and fence != -1 and fence < farewell,
          "popped, and the fence asked, before the farewell is drawn")
    left = t.left_unread()
    check(left == b"xyz", "the shell gets what was typed after the pop, and only that: %r" % left)


def case_off(binary):
    t = Terminal(binary, KITTY, options=["--graphics", "off"])
    check(t.pump(5, menu_shown), "the menu shows")
    check(KITTY_QUERY not in t.out and b"\x1b[14t" not in t.out and b"\x1b[?2;1;0S" not in t.out,
          "no graphics query goes out")
    t.type(b"a")
    check(t.pump(5, lambda out: REFUSED in out), "the notice shows")
    t.type(b" ")
    t.pump(1)
    check(t.end() == 0, "exit 0")


def case_forced(binary):
    # --graphics sixel to a terminal that says nothing of sixel: the size is still asked, and
    # the pattern goes out as sixel.
    t = Terminal(binary, (b"\x1b[?62;22c", b"\x1b[4;416;640t\x1b[?62;22c"),
                 options=["--graphics=sixel"])
    check(t.pump(5, menu_shown), "the menu shows")
    check(KITTY_QUERY not in t.out and b"\x1b[14t" in t.out, "no detection, but the size asked")
    t.type(b"a")
    check(t.pump(5, lambda out: SIXEL_IMAGE + b"640;400" in out), "a sixel image")
    t.type(b" ")
    t.pump(0.5)
    t.type(b" ")
    t.pump(0.5)
    check(t.end() == 0, "exit 0")


def kitty_size(width, height):
    return (KITTY[0], b"\x1b[4;%d;%dt\x1b[?62;c" % (height, width))


def case_kitty_resize(binary):
    # Cells of 8 x 16 throughout; each resize asks the pixel size again (it was told at start).
    t = Terminal(binary, KITTY)
    check(t.pump(5, menu_shown), "the menu shows")
    t.type(b"a")
    check(t.pump(5, lambda out: (640, 400) in kitty_sizes(out)), "1 x 2 at 80 x 26 cells")
    mark = len(t.out)
    # 1440 x 1040: 1024 rows usable, 2 x 5 (1280 x 1000) is the largest within 10% of 4:3.
    t.resize(65, 180, kitty_size(1440, 1040))
    check(t.pump(5, lambda out: (1280, 1000) in kitty_sizes(out[mark:])),
          "larger: the pixel size asked again, the image sent at 2 x 5")
    check(b"\x1b[14t" in t.out[mark:], "CSI 14 t asked again")
    mark = len(t.out)
    # Smaller than 80 x 25 cells: the image deleted, then the size notice.
    t.resize(20, 60, kitty_size(480, 320))
    check(t.pump(5, lambda out: SIZE_NOTICE in out[mark:]), "the size notice shows")
    tail = t.out[mark:]
    check(KITTY_DELETE in tail and tail.index(KITTY_DELETE) < tail.index(SIZE_NOTICE),
          "the image deleted before the size notice")
    check(KITTY_IMAGE not in tail, "no image over the notice")
    mark = len(t.out)
    # Cells of 6 x 16 at 100 x 30: 600 pixels across, too few for the picture.
    t.resize(30, 100, kitty_size(600, 480))
    check(t.pump(5, lambda out: b"pixels for the picture" in out[mark:]),
          "where the picture does not fit, a notice says so")
    check(KITTY_IMAGE not in t.out[mark:], "and no image is sent")
    mark = len(t.out)
    t.resize(26, 80, kitty_size(640, 416))
    check(t.pump(5, lambda out: (640, 400) in kitty_sizes(out[mark:])),
          "back at 80 x 26: the image again at 1 x 2")
    t.type(b"\x1b[27u")
    check(t.pump(5, lambda out: out.count(KITTY_IMAGE) >= 4), "Esc: the pattern")
    t.type(b"\x1b[27u")
    check(t.pump(5, lambda out: menu_shown(out[out.rindex(KITTY_IMAGE):])), "the menu again")
    check(t.end() == 0, "exit 0")


def case_sixel_resize(binary):
    t = Terminal(binary, VT340)
    check(t.pump(5, menu_shown), "the menu shows")
    t.type(b"a")
    check(t.pump(5, lambda out: SIXEL_IMAGE + b"640;400#" in out), "1 x 2 at 80 x 26 cells")
    mark = len(t.out)
    # 80 x 25 cells, told by XTSMGRAPHICS as 640 x 400: 384 rows usable, 1 x 1.
    t.resize(25, 80, (VT340[0], b"\x1b[?2;0;640;400S" + VT340[0]))
    check(t.pump(5, lambda out: SIXEL_IMAGE + b"640;200#" in out[mark:]),
          "smaller: the sixel size asked again, the image at 1 x 1")
    check(b"\x1b[?2;1;0S" in t.out[mark:], "XTSMGRAPHICS asked again")
    mark = len(t.out)
    # No answer now: the cells of 8 x 16 found at start give 1440 x 1040 for 180 x 65 cells,
    # and the start's limit, as large as the area was, went with it: 2 x 5.
    t.resize(65, 180, None)
    check(t.pump(5, lambda out: SIXEL_IMAGE + b"1280;1000#" in out[mark:]),
          "no answer: the area from the cell size, the image at 2 x 5")
    t.type(b" ")
    check(t.pump(5, lambda out: out[mark:].count(SIXEL_IMAGE + b"1280;1000#") == 2),
          "the pattern at 2 x 5 too")
    t.type(b" ")
    check(t.pump(5, lambda out: menu_shown(out[out.rindex(SIXEL_IMAGE):])), "the menu again")
    check(t.end() == 0, "exit 0")


def case_cut_image(binary, kitty):
    # A terminal that stops reading in the middle of an image, then SIGTERM: the open string is
    # ended (ST), a kitty transfer left open (m=1) gets its last, empty chunk, the synchronized
    # update is ended, and only then comes the rest of the tear-down. The pty is first filled
    # with another program's text, and then only a little of it read, so that the write stalls
    # inside the image however small the image is.
    if kitty:
        answers = (KITTY[0], b"\x1b_Gi=31;OK\x1b\\\x1b[?0u\x1b[?2026;2$y\x1b[4;4320;7680t\x1b[?62;c")
        opening, synchronized = KITTY_IMAGE, True
        end = b"\x1b\\\x1b_Gm=0,q=2;\x1b\\\x1b[?2026l"
    else:
        answers = (VT340[0], b"\x1b[?2026;0$y\x1b[?2;0;7680;4320S" + VT340[0])
        opening, synchronized = SIXEL_IMAGE, False
        end = b"\x1b\\"
    t = Terminal(binary, answers, keep_slave=True)
    check(t.pump(5, menu_shown), "the menu shows")
    mark = len(t.out)
    other = os.open(os.ttyname(t.slave), os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY)
    filled = 0
    try:
        while True:
            filled += os.write(other, b"." * 1024)
    except BlockingIOError:
        pass
    os.close(other)
    check(filled > 4096, f"the pty filled up ({filled} bytes)")
    # Room for 6 KB only, made before telskar writes, so that it writes that much at once and
    # then waits inside the image (packing one this large takes a while on a loaded machine).
    taken = 0
    while taken < 6144:
        t.out += (chunk := os.read(t.master, 6144 - taken))
        taken += len(chunk)
    time.sleep(0.3)
    t.type(b"a")
    time.sleep(2)
    check(t.process.poll() is None, "still running, held by the stalled terminal")
    t.process.send_signal(signal.SIGTERM)
    time.sleep(0.1)
    # Read on: the terminal takes the tear-down. The pty reports its end as soon as telskar's
    # exit closes it, a moment before the process can be reaped.
    t.pump(5, lambda out: t.process.poll() is not None)
    try:
        code = t.process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        t.process.kill()
        fail("SIGTERM did not end it")
    t.pump(0.2)
    check(code == -signal.SIGTERM, "ended by the signal")
    check(opening in t.out[mark:], "the image began: %r" % t.out[mark:].lstrip(b".")[:80])
    image_at = t.out.index(opening, mark)
    sent = t.out[image_at:]
    check(end in sent, "the cut image is ended: %r" % end)
    cut_at = sent.index(end)
    image = sent[:cut_at]
    if kitty:
        check(image.count(b"\x1b_G") == image.count(b"\x1b\\") + 1 and b"m=0" not in image,
              "cut inside a chunk of an unfinished transfer")
    else:
        check(b"\x1b\\" not in image, "cut inside the sixel string")
    frame = t.out[mark:image_at] + image
    if synchronized:
        begun = frame.rfind(b"\x1b[?2026h")
        check(begun >= 0 and b"\x1b[?2026l" not in frame[begun:], "the update was still open")
    else:
        check(b"\x1b[?2026h" not in t.out and b"\x1b[?2026l" not in t.out,
              "no synchronized update where the terminal has none")
    after = sent[cut_at + len(end):]
    check(after.startswith(POP if kitty else b"\x1b[0m"), "the tear-down follows at once: %r" % after[:40])
    check(b"\x1b[?12l\x1b[?25h" in after, "the cursor shown again (xterm's cnorm)")
    attributes = termios.tcgetattr(t.master)
    check(attributes[3] & termios.ICANON and attributes[3] & termios.ECHO, "the tty is restored")


def case_unknown_term(binary, answers):
    # kitty's name on a host without its entry (ssh): terminfo gives no civis or cnorm, so the
    # cursor is never hidden (the way out could not show it again), not by the graphics screen
    # either; synchronized output and the kitty keyboard go out only on the probe's answers.
    t = Terminal(binary, answers, term="telskar-no-such-terminal")
    check(t.pump(5, menu_shown), "the menu shows")
    answered = answers is not None
    check((PUSH in t.out) == answered, "the kitty keyboard pushed only on the answer to CSI ? u")
    check((b"\x1b[?2026h" in t.out) == answered, "synchronized output only on DECRQM's answer")
    t.type(b"a")
    if answered:
        check(t.pump(5, lambda out: KITTY_IMAGE in out), "the panel as a kitty image")
        t.type(b"\x1b[27u")
        check(t.pump(5, lambda out: out.count(KITTY_IMAGE) == 2), "the pattern as a kitty image")
        t.type(b"\x1b[27u")
        check(t.pump(5, lambda out: menu_shown(out[out.rindex(KITTY_IMAGE):])), "the menu again")
    else:
        check(t.pump(5, lambda out: REFUSED in out), "no graphics: the notice")
        t.type(b" ")
        t.pump(1)
    check(t.end() == 0, "exit 0")
    check(b"\x1b[?25" not in t.out, "the cursor never hidden (nor shown) without civis and cnorm")
    check(not re.search(rb"\x1b\[[0-9]* q", t.out), "no cursor shape without Ss")
    if answered:
        check(t.out.rfind(POP) > t.out.rfind(PUSH), "the kitty keyboard popped at the end")


def case_repeat(binary, reports, repeats):
    # The probe's REP check from row 2: an x and REP 2, the cursor's place, then ░ and REP 2 and
    # the place again. A terminal that repeats both answers columns 4 and 7, one that repeats
    # only ASCII 4 and 5, one without REP 2 and 3: the frames repeat what was seen to work, and
    # nothing where the answers are wrong or missing.
    t = Terminal(binary, VT340, options=["--graphics", "off"], cursor_reports=reports)
    check(t.pump(5, menu_shown), "the menu shows")
    first = t.out.index(DA1)
    check(t.out[:first].count(CURSOR_QUERY) == 2, "the check asks twice, before the first DA1")
    frames = t.out[first + len(DA1):]
    after = [frames[m.start() - 1] for m in re.finditer(rb"\x1b\[\d*b", frames)]
    if repeats == "all":
        check(re.search(rb"\xe2\x96\x91\x1b\[\d+b", frames) is not None, "the ░ border repeated")
    elif repeats == "ascii":
        check(all(byte < 0x80 for byte in after), "only ASCII repeated")
        check(b"\xe2\x96\x91" * 78 in frames, "the ░ border written out")
    else:
        check(after == [], "nothing repeated")
    check(t.end() == 0, "exit 0")


CASES = {"kitty_resize": case_kitty_resize,
         "repeat_all": lambda b: case_repeat(b, [b"\x1b[2;4R", b"\x1b[2;7R"], "all"),
         "repeat_ascii": lambda b: case_repeat(b, [b"\x1b[2;4R", b"\x1b[2;5R"], "ascii"),
         "repeat_none": lambda b: case_repeat(b, [b"\x1b[2;2R", b"\x1b[2;3R"], "none"),
         "repeat_wrong": lambda b: case_repeat(b, [b"\x1b[2;9R", b"\x1b[2;9R"], "none"),
         "repeat_unanswered": lambda b: case_repeat(b, None, "none"),
         "unknown_term_kitty": lambda b: case_unknown_term(b, KITTY),
         "unknown_term_silent": lambda b: case_unknown_term(b, None), "sixel_resize": case_sixel_resize,
         "kitty_cut": lambda b: case_cut_image(b, True),
         "sixel_cut": lambda b: case_cut_image(b, False),
         "silent": case_silent, "multiplexer": case_multiplexer, "sixel": case_sixel,
         "kitty": case_kitty, "off": case_off, "forced": case_forced,
         "kitty_chords": case_kitty_chords, "kitty_no_event_types": case_kitty_no_event_types,
         "kitty_typed_after_quit": case_kitty_typed_after_quit}


if __name__ == "__main__":
    sys.exit(run(CASES))
