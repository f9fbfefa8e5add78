# The window front-end's end-to-end tests: telskar in a window on a private Xvfb server, keys
# from xdotool, screenshots compared with the renderer's picture of a headless run.

# The script names its cases; each becomes a test.
set(window_script ${CMAKE_CURRENT_LIST_DIR}/window_e2e.sh)
telskar_e2e_cases(window_cases bash ${window_script})

if(TARGET telskar_window)
  add_executable(window_tool window_tool.cpp)
  target_link_libraries(window_tool PRIVATE telskar_shell telskar_support telskar_shot_check
                                            telskar_warnings)

  find_package(X11 REQUIRED)
  add_executable(window_close window_close.cpp)
  target_link_libraries(window_close PRIVATE X11::X11 telskar_warnings)

  foreach(case ${window_cases})
    add_test(NAME e2e.window.${case}
             COMMAND ${window_script} ${case} $<TARGET_FILE:telskar> $<TARGET_FILE:window_tool>
                     $<TARGET_FILE:window_close>)
    set_tests_properties(e2e.window.${case} PROPERTIES LABELS "e2e;window" TIMEOUT 120
                         SKIP_RETURN_CODE 77)
  endforeach()
else()
  # Built without the window front-end: the cases are still listed, each reported as skipped.
  foreach(case ${window_cases})
    add_test(NAME e2e.window.${case}
             COMMAND sh -c "echo 'skipped: this build has no window front-end'; exit 77")
    set_tests_properties(e2e.window.${case} PROPERTIES LABELS "e2e;window" SKIP_RETURN_CODE 77)
  endforeach()
endif()
