# The terminal's start-up probe on a pty of the test's own that answers as a given terminal.
telskar_e2e_suite(probe SCRIPT probe_e2e.py ARGS $<TARGET_FILE:telskar> CASE LABEL terminal
                  NEEDS telskar_terminal)
