#!/usr/bin/env python3
"""Stands for the user's shell in a tmux pane: records `stty -g`, runs the program as the
terminal's foreground job in a process group of its own (so that a stop really stops it, as
under a job-control shell), waits through stops, records the modes again and the exit status,
then prints a prompt.

Usage: pane_shell.py DIR [--ignore-hup] PROGRAM ARGS...
Writes DIR/before, DIR/pid, DIR/stderr, DIR/after, DIR/leftover (the input the program left
unread), then DIR/status last.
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
    with open(os.path.join(directory, "before"), "w") as f:
        f.write(modes() + "\n")
    pid = os.fork()
    if pid == 0:
        os.setpgid(0, 0)
        take_terminal(os.getpgrp())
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
    while True:
        chunk = os.read(0, 4096)
        if not chunk:
            break
        leftover += chunk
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
