# The window front-end's end-to-end tests: telskar in a window on a private Xvfb server, keys
# from xdotool, screenshots compared with the renderer's picture of a headless run.
if(TARGET telskar_window)
  add_executable(window_tool window_tool.cpp)
  target_link_libraries(window_tool PRIVATE telskar_shell telskar_support telskar_warnings)

  find_package(X11 REQUIRED)
  add_executable(window_close window_close.cpp)
  target_link_libraries(window_close PRIVATE X11::X11 telskar_warnings)

  set(window_cases menu chart alignment quit farewell close mono resize fullscreen wm-close modifiers repeat
      gone-menu gone-panel gone-chart gone-pattern gone-notice)
  foreach(case ${window_cases})
    add_test(NAME e2e.window.${case}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window_e2e.sh ${case} $<TARGET_FILE:telskar>
                     $<TARGET_FILE:window_tool> $<TARGET_FILE:window_close>)
    set_tests_properties(e2e.window.${case} PROPERTIES LABELS "e2e;window" TIMEOUT 120)
  endforeach()
endif()
