# The window front-end's end-to-end tests: telskar in a window on a private Xvfb server, keys
# from xdotool, screenshots compared with the golden screens as the tests draw them, and with the
# renderer's picture of a headless run.
if(TARGET telskar_window)
  add_executable(window_tool window_tool.cpp)
  target_link_libraries(window_tool PRIVATE telskar_shell telskar_support telskar_shot_check
                                            telskar_warnings)

  find_package(X11 REQUIRED)
  add_executable(window_close window_close.cpp)
  target_link_libraries(window_close PRIVATE X11::X11 telskar_warnings)
endif()
telskar_e2e_suite(window SCRIPT window_e2e.py TIMEOUT 120
                  ARGS CASE $<TARGET_FILE:telskar> $<TARGET_FILE:window_tool>
                       $<TARGET_FILE:window_close>
                  NEEDS telskar_window)
