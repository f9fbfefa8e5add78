#!/usr/bin/env python3
"""Stands for the user's shell in a tmux pane: records `stty -g`, runs the program as the
terminal's foreground job in a process group of its own (so that a stop really stops it, as
under a job-control shell), waits through stops, records the modes again and the exit status,
then prints a prompt.

Usage: pane_shell.py DIR [--ignore-hup] [--flood] [--preface HEX] PROGRAM ARGS...
Writes DIR/before, DIR/pid, DIR/stderr, DIR/after, DIR/leftover (the input the program left
unread), then DIR/status last. With --flood the terminal starts without echo, signal keys and
flow control (modes the program must give back like any others), and after the end input is
taken in until none has come for a second: a flood still arriving once the program has given
the terminal back is then neither echoed nor taken as Ctrl+C or Ctrl+S. With --preface the
bytes HEX are written to the terminal first, as an earlier program would have left them, and
the program starts once DIR/go exists.

Like an interactive shell it ignores SIGINT, SIGQUIT and SIGTSTP itself; the program gets them
back at their defaults.
"""

import os
import signal
import subprocess
import sys
import termios
import time


def modes():
    return subprocess.run(["stty", "-g"], capture_output=True, text=True).stdout.strip()


def take_terminal(pgrp):
    old = signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    try:
        os.tcsetpgrp(0, pgrp)
    except OSError:
        pass
    signal.signal(signal.SIGTTOU, old)


def main():
    directory = sys.argv[1]
    args = sys.argv[2:]
    ignore_hup = args and args[0] == "--ignore-hup"
    if ignore_hup:
        args = args[1:]
    drain = args and args[0] == "--flood"
    if drain:
        args = args[1:]
        calm = termios.tcgetattr(0)
        calm[0] &= ~(termios.IXON | termios.IXOFF)
        calm[3] &= ~(termios.ECHO | termios.ISIG)
        termios.tcsetattr(0, termios.TCSANOW, calm)
    preface = None
    if args and args[0] == "--preface":
        preface = bytes.fromhex(args[1])
        args = args[2:]
    for number in (signal.SIGINT, signal.SIGQUIT, signal.SIGTSTP):
        signal.signal(number, signal.SIG_IGN)
    if preface is not None:
        os.write(1, preface)
        while not os.path.exists(os.path.join(directory, "go")):
            time.sleep(0.01)
    with open(os.path.join(directory, "before"), "w") as f:
        f.write(modes() + "\n")
    pid = os.fork()
    if pid == 0:
        os.setpgid(0, 0)
        take_terminal(os.getpgrp())
        for number in (signal.SIGINT, signal.SIGQUIT, signal.SIGTSTP):
            signal.signal(number, signal.SIG_DFL)
        if ignore_hup:
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
        err = os.open(os.path.join(directory, "stderr"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
        os.dup2(err, 2)
        with open(os.path.join(directory, "pid.tmp"), "w") as f:
            f.write(f"{os.getpid()}\n")
        os.rename(os.path.join(directory, "pid.tmp"), os.path.join(directory, "pid"))
        os.execv(args[0], args)
    try:
        os.setpgid(pid, pid)
    except OSError:
        pass
    while True:
        _, status = os.waitpid(pid, os.WUNTRACED)
        if not os.WIFSTOPPED(status):
            break
    take_terminal(os.getpgrp())
    code = os.waitstatus_to_exitcode(status)
    code = 128 - code if code < 0 else code
    with open(os.path.join(directory, "after"), "w") as f:
        f.write(modes() + "\n")
    # What the program left unread in the terminal's queue, as the next program would get it.
    saved = termios.tcgetattr(0)
    quick = termios.tcgetattr(0)
    quick[3] &= ~(termios.ICANON | termios.ECHO)
    quick[6][termios.VMIN], quick[6][termios.VTIME] = 0, 0
    termios.tcsetattr(0, termios.TCSANOW, quick)
    leftover = b""
    quiet_since = time.monotonic()
    while True:
        chunk = os.read(0, 4096)
        if chunk:
            leftover += chunk
            quiet_since = time.monotonic()
        elif not drain or time.monotonic() - quiet_since > 1.0:
            break
        else:
            time.sleep(0.01)
    termios.tcsetattr(0, termios.TCSANOW, saved)
    with open(os.path.join(directory, "leftover"), "wb") as f:
        f.write(leftover)
    with open(os.path.join(directory, "status.tmp"), "w") as f:
        f.write(f"{code}\n")
    os.rename(os.path.join(directory, "status.tmp"), os.path.join(directory, "status"))
    sys.stdout.write("PROMPT>")
    sys.stdout.flush()
    time.sleep(120)


if __name__ == "__main__":
    main()
