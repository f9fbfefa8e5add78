#!/usr/bin/env python3
"""A slow or late terminal end to end: the built telskar on a pty of the test's own whose bytes
reach it late, as over ssh on a poor line. From the menu on, everything the terminal sends (keys
and answers, in order) may arrive a fixed time late or trickle at a few hundred bytes a second;
or only the answers to the start-up probe come late, with keys typed meanwhile at once.

    link_e2e.py list
    link_e2e.py TELSKAR CASE
"""

import os
import subprocess
import time

from harness.cases import fail, run
from harness.replies import (
    CHART_TITLE, COLOR_TITLE, CURSOR_QUERY, DA1, FAREWELL, KITTY, KITTY_PUSHED, POP)
from harness.pty import Terminal
from probe_e2e import check, menu_shown
# The REP check's answers from a terminal that repeats everything.
REPEAT_REPORTS = [b"\x1b[2;4R", b"\x1b[2;7R"]
# How long the farewell may wait at most for the answer that ends the encoded keys.
FENCE_CEILING_S = 4.5


def kitty_key(letter):
    """A letter as the pushed kitty keyboard reports it (flags 31): press with its text, release."""
    code = ord(letter)
    return b"\x1b[%d;;%du\x1b[%d;1:3u" % (code, code, code)


class SlowTerminal(Terminal):
    """A Terminal whose bytes arrive late: each is held in a queue until it is due."""

    def __init__(self, binary, answers, **options):
        super().__init__(binary, answers, **options)
        self.link_delay = 0.0     # everything arrives this late, in order
        self.rate = None          # or everything trickles at this many bytes a second
        self.answer_delay = 0.0   # only the answers arrive this late; keys at once
        self.queue = []           # (due, bytes, answer), in the order they arrive
        self.last_answer_at = None

    def send(self, data, answer=False):
        now = time.monotonic()
        last_due = self.queue[-1][0] if self.queue else now
        if self.rate:
            for byte in data:
                last_due = max(now, last_due) + 1 / self.rate
                self.queue.append((last_due, bytes([byte]), answer))
            return
        delay = self.link_delay + (self.answer_delay if answer else 0)
        if not data:
            return
        if delay == 0 and not self.queue:
            os.write(self.master, data)
            return
        due = now + delay
        self.queue.append((max(due, last_due) if self.link_delay else due, data, answer))
        self.queue.sort(key=lambda item: item[0])

    def deliver(self):
        now = time.monotonic()
        while self.queue and self.queue[0][0] <= now:
            _, data, answer = self.queue.pop(0)
            try:
                os.write(self.master, data)
            except OSError:
                return
            if answer:
                self.last_answer_at = time.monotonic()


def ended(t):
    return lambda out: t.process.poll() is not None


def case_fence(binary, delay=0.0, rate=None):
    # The probe is answered at once (the kitty keyboard is pushed), then the link slows. Letters
    # typed after q, and one more sent just before the fence's answer, are still kitty-encoded:
    # none of that may reach the shell. The letters typed plainly after the answer must.
    t = SlowTerminal(binary, KITTY_PUSHED, keep_slave=True)
    check(t.pump(5, menu_shown), "the menu shows")
    t.link_delay, t.rate = delay, rate
    t.on_fence = (kitty_key("g"), b"xyz")
    typed = kitty_key("q") + kitty_key("e")
    if rate:
        typed += b"".join(kitty_key(letter) for letter in "abcdefghij")
    t.type(typed)
    plain = b""
    for letter in "fhk":
        t.pump(0.3)
        # Encoded until the terminal took the pop (and answered the fence sent with it), then
        # as typed, after that answer.
        if POP in t.out:
            plain += letter.encode()
            t.type(letter.encode())
        else:
            t.type(kitty_key(letter))
    t.pump(FENCE_CEILING_S + delay + 5, ended(t))
    if t.process.poll() is None:
        t.process.kill()
        fail("telskar did not end")
    end = time.monotonic()
    check(t.process.wait() == 0, "exit 0")
    t.pump(delay + 1, lambda out: not t.queue)
    t.pump(0.2)
    check(POP in t.out and FAREWELL in t.out[t.out.rindex(POP):], "popped, then the farewell")
    left = t.left_unread()
    check(left == b"xyz" + plain,
          "the shell gets only what was typed plainly after the answer: %r" % left)
    check(t.last_answer_at is not None and end - t.last_answer_at < 2,
          "ended within 2 s after the fence's answer arrived (%.2f s)"
          % (end - (t.last_answer_at or end)))


def case_fence_unanswered(binary):
    # A terminal that stops answering after start: the farewell waits for the fence no longer
    # than its ceiling; the encoded keys meanwhile are dropped.
    t = SlowTerminal(binary, KITTY_PUSHED, keep_slave=True)
    check(t.pump(5, menu_shown), "the menu shows")
    t.answers = None
    t.type(kitty_key("q"))
    check(t.pump(2, lambda out: POP in out), "the farewell pops the keyboard")
    asked = time.monotonic()
    t.pump(0.5)
    t.type(kitty_key("e"))
    t.pump(FENCE_CEILING_S + 3, ended(t))
    waited = time.monotonic() - asked
    if t.process.poll() is None:
        t.process.kill()
        fail("telskar did not end")
    check(t.process.wait() == 0, "exit 0")
    check(waited < 5.0, "ended within 5 s, the fence's ceiling and the end (%.2f s)" % waited)
    left = t.left_unread()
    check(left == b"", "nothing encoded reached the shell: %r" % left)


def case_fence_closed(binary):
    # The terminal closes while the farewell waits for the fence: the program has ended as asked,
    # so it still exits 0, and says nothing.
    t = SlowTerminal(binary, KITTY_PUSHED, stderr=subprocess.PIPE)
    check(t.pump(5, menu_shown), "the menu shows")
    t.answers = None
    t.type(kitty_key("q"))
    check(t.pump(2, lambda out: POP in out[-200:] or DA1 in out[out.rfind(POP):]),
          "the farewell pops the keyboard and asks for the fence")
    os.close(t.master)
    try:
        code = t.process.wait(timeout=FENCE_CEILING_S + 2)
    except subprocess.TimeoutExpired:
        t.process.kill()
        fail("telskar did not end once its terminal closed")
    message = t.process.stderr.read()
    check(code == 0, "exit 0 (got %d)" % code)
    check(message == b"", "no message: %r" % message)


def case_late_replies(binary, delay):
    # Every answer to the start-up probe comes `delay` s late, past the probe's wait: the menu
    # shows without them, c opens the colour panel at once, and the REP check's late cursor
    # reports (CSI 2 ; 4 R, CSI 2 ; 7 R, which read like F3 with modifiers) are no key: the
    # panel stays until a real key.
    t = SlowTerminal(binary, KITTY, cursor_reports=REPEAT_REPORTS)
    t.answer_delay = delay
    check(t.pump(5, menu_shown), "the menu shows")
    t.type(b"c")
    check(t.pump(3, lambda out: COLOR_TITLE in out), "c: the colour panel")
    mark = len(t.out)
    t.pump(delay + 1.0, lambda out: not t.queue)
    t.pump(0.5)
    check(not t.queue, "every late answer arrived")
    check(t.out.count(CURSOR_QUERY) == 2, "the REP check asked twice")
    check(CHART_TITLE not in t.out[mark:], "the panel stays: the late reports were no key")
    t.type(b" ")
    check(t.pump(3, lambda out: CHART_TITLE in out[mark:]), "a space: the chart")
    t.type(b" ")
    check(t.pump(3, lambda out: menu_shown(out[out.rindex(CHART_TITLE):])), "the menu again")
    check(t.end() == 0, "exit 0")


CASES = {
    "fence_delay_0_8": lambda b: case_fence(b, delay=0.8),
    "fence_delay_2": lambda b: case_fence(b, delay=2.0),
    "fence_200_bytes_a_second": lambda b: case_fence(b, rate=200),
    "fence_unanswered": case_fence_unanswered,
    "fence_closed": case_fence_closed,
    "late_replies_0_6": lambda b: case_late_replies(b, 0.6),
    "late_replies_1_0": lambda b: case_late_replies(b, 1.0),
}


if __name__ == "__main__":
    raise SystemExit(run(CASES))
