"""The names the terminal cases took from here before the shared harness held them; for cases
written against this module, until each imports from harness/ itself."""

from harness.cases import SKIP, Failure, Skipped, check, side_by_side, wait_for
from harness.processes import (
    WRITE_SYSCALL, alive, blocked_writing, cpu_ticks, process_state, vm_kb)
from harness.pty import PtyRun, control_sequences, modes_of, set_winsize, sgr_numbers, unread
from harness.tmux import COLUMNS, PANE_SHELL, ROWS, Session, coloured_cells, sgr_state

__all__ = ["SKIP", "Failure", "Skipped", "check", "side_by_side", "wait_for", "WRITE_SYSCALL",
           "alive", "blocked_writing", "cpu_ticks", "process_state", "vm_kb", "PtyRun",
           "control_sequences", "modes_of", "set_winsize", "sgr_numbers", "unread", "COLUMNS",
           "PANE_SHELL", "ROWS", "Session", "coloured_cells", "sgr_state"]
