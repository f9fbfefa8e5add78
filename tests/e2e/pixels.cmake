# The terminal's pixel path end to end: telskar in xterm (sixel) and kitty on a private Xvfb,
# screenshots compared with the renderer's picture by the window cases' tool.
set(pixels_script ${CMAKE_CURRENT_SOURCE_DIR}/pixels_e2e.sh)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pixels_script})
if(TARGET telskar_window AND TARGET telskar_terminal)
  execute_process(COMMAND bash ${pixels_script} list OUTPUT_VARIABLE pixels_cases
                  RESULT_VARIABLE pixels_listed OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT pixels_listed EQUAL 0 OR pixels_cases STREQUAL "")
    message(FATAL_ERROR "pixels_e2e.sh could not list its cases")
  endif()
  string(REPLACE "\n" ";" pixels_cases "${pixels_cases}")
  foreach(case ${pixels_cases})
    add_test(NAME e2e.pixels.${case}
             COMMAND ${pixels_script} ${case} $<TARGET_FILE:telskar>
                     $<TARGET_FILE:window_tool>)
    set_tests_properties(e2e.pixels.${case} PROPERTIES LABELS "e2e;pixels" TIMEOUT 120
                                                       SKIP_RETURN_CODE 77)
  endforeach()
endif()
