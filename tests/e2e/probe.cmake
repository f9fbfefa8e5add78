# The terminal's start-up probe on a pty of the test's own that answers as a given terminal.
telskar_e2e_suite(probe SCRIPT probe_e2e.py ARGS CASE $<TARGET_FILE:telskar> LABEL terminal
                  NEEDS telskar_terminal)
# The sizes such a terminal tells (hostile ones among them) and changes while the program runs.
telskar_e2e_suite(probe_sizes SCRIPT probe_sizes_e2e.py ARGS CASE $<TARGET_FILE:telskar>
                  LABEL terminal NEEDS telskar_terminal)
# A terminal whose bytes come late: a slow link at the farewell, late answers to the probe.
telskar_e2e_suite(link SCRIPT link_e2e.py ARGS CASE $<TARGET_FILE:telskar> LABEL terminal
                  NEEDS telskar_terminal)
