# The terminal's pixel path end to end: telskar in xterm (sixel) and kitty on a private Xvfb,
# screenshots compared with the renderer's picture by the window cases' tool.
if(TARGET telskar_window AND TARGET telskar_terminal)
  foreach(case xterm kitty kitty-large xterm-off xterm-plain xterm-resize kitty-resize)
    add_test(NAME e2e.pixels.${case}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/pixels_e2e.sh ${case} $<TARGET_FILE:telskar>
                     $<TARGET_FILE:window_tool>)
    set_tests_properties(e2e.pixels.${case} PROPERTIES LABELS "e2e;pixels" TIMEOUT 120
                                                       SKIP_RETURN_CODE 77)
  endforeach()
endif()
