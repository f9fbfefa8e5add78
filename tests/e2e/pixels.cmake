# The terminal's pixel path end to end: telskar in xterm (sixel) and kitty on a private Xvfb,
# screenshots compared with the renderer's picture by the window cases' tool.
set(pixels_script ${CMAKE_CURRENT_SOURCE_DIR}/pixels_e2e.sh)
if(TARGET telskar_window AND TARGET telskar_terminal)
  telskar_e2e_cases(pixels_cases bash ${pixels_script})
  foreach(case ${pixels_cases})
    add_test(NAME e2e.pixels.${case}
             COMMAND ${pixels_script} ${case} $<TARGET_FILE:telskar>
                     $<TARGET_FILE:window_tool>)
    set_tests_properties(e2e.pixels.${case} PROPERTIES LABELS "e2e;pixels" TIMEOUT 120
                                                       SKIP_RETURN_CODE 77)
  endforeach()
endif()
