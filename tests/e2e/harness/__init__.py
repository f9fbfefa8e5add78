"""The one driver library of the end-to-end cases; each script of tests/e2e imports what it
drives from here, so that a server is started, a key typed, a screen taken and a case skipped or
failed in one way everywhere.

    cases.py      failing, skipping, bounded waits, a case's folder, the runner of a script's
                  cases (`SCRIPT list`, `SCRIPT CASE ARGS...`), which ctest calls
    processes.py  a process's state from /proc; ending what a case started
    tmux.py       a private tmux server (tmux -L) running the program in a pane, pane_shell.py
                  standing for the user's shell; capture-pane's colours
    pty.py        the program on a pty of the case's own, which sees every byte; Terminal,
                  one that answers the start-up probe as a given terminal would
    xvfb.py       Xvfb with -displayfd, a window manager, xdotool keys, xwd screenshots
    pictures.py   screenshots read, and compared with the window and browser tools' pictures
    replies.py    the terminal's start-up probe as bytes: queries, answers, screens' texts
    dosbox.py     DOSBox with one machine on the case's Xvfb, keys and its window's picture
    cdp.py        headless Chromium over the DevTools protocol, the site served on 127.0.0.1
    qemu.py       a PC booted from the floppy image under QEMU
    firefox.py    Firefox over WebDriver BiDi
"""
