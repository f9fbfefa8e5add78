# The terminal front-end's cases: the built telskar in a private tmux server or a pty of the
# test's own, as a user runs it; by subject in terminal/.
telskar_e2e_suite(terminal SCRIPT terminal_e2e.py ARGS CASE $<TARGET_FILE:telskar>
                  NEEDS telskar_terminal)
