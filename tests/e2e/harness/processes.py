"""Readers of a process's state, from /proc: whether it lives, what it costs, where it sleeps."""

import os
import subprocess


def process_state(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return None


def alive(pid):
    return process_state(pid) not in (None, "Z", "X")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def vm_kb(pid, field):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return None


WRITE_SYSCALL = {"x86_64": 1, "aarch64": 64, "riscv64": 64, "i686": 4, "armv7l": 4}


def blocked_writing(pid):
    """Whether the process sleeps in a write (its system call as /proc tells it)."""
    try:
        with open(f"/proc/{pid}/syscall") as f:
            number = f.read().split()[0]
    except (OSError, IndexError):
        return False
    return process_state(pid) == "S" and number == str(WRITE_SYSCALL.get(os.uname().machine))


def end(process, seconds=5):
    """Ends a process the case started (SIGTERM, then SIGKILL) and reaps it."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(seconds)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def wait_exit(process, seconds):
    """The exit status once the process ends within seconds; None when it still runs."""
    try:
        return process.wait(seconds)
    except subprocess.TimeoutExpired:
        return None
