# The terminal's pixel path end to end: telskar in xterm (sixel) and kitty on a private Xvfb,
# screenshots compared with the renderer's picture by the window cases' tool.
telskar_e2e_suite(pixels SCRIPT pixels_e2e.py TIMEOUT 120 LABEL "terminal;pixels"
                  ARGS CASE $<TARGET_FILE:telskar> $<TARGET_FILE:window_tool>
                  NEEDS telskar_window telskar_terminal)
