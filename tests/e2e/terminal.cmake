# The terminal front-end's cases: the built telskar in a private tmux server, as a user runs it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(terminal_cases
  menu_80x25 menu_larger notice farewell farewell_escape typed_ahead ctrl_c too_small resize
  not_a_terminal chart_24bit chart_16 monochrome)
# Each ending signal from outside, the terminal closing (with SIGHUP delivered or ignored), a
# stop and continue, and a flood of 100,000 hostile bytes: at the menu, in the colour panel's
# wait, at the chart and in the notice's wait (the alignment test on a monochrome adapter).
foreach(where menu panel chart notice)
  if(where STREQUAL "menu")
    set(suffix "")
  else()
    set(suffix "_${where}")
  endif()
  list(APPEND terminal_cases closed_pane${suffix} closed_pane_hup_ignored${suffix}
       stop_continue${suffix} flood_${where})
  foreach(signal term hup int quit)
    list(APPEND terminal_cases sig${signal}_${where})
  endforeach()
endforeach()
foreach(case ${terminal_cases})
  add_test(NAME e2e.terminal.${case}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/terminal_e2e.py
                   $<TARGET_FILE:telskar> ${case})
  set_tests_properties(e2e.terminal.${case} PROPERTIES LABELS "e2e;terminal" TIMEOUT 60
                       SKIP_RETURN_CODE 77)
endforeach()
