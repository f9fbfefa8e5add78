# The terminal's start-up probe on a pty of the test's own that answers as a given terminal.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(probe_script ${CMAKE_CURRENT_SOURCE_DIR}/probe_e2e.py)
if(TARGET telskar_terminal)
  telskar_e2e_cases(probe_cases ${Python3_EXECUTABLE} ${probe_script})
  foreach(case ${probe_cases})
    add_test(NAME e2e.probe.${case}
             COMMAND ${Python3_EXECUTABLE} ${probe_script} $<TARGET_FILE:telskar> ${case})
    set_tests_properties(e2e.probe.${case} PROPERTIES LABELS "e2e;terminal" TIMEOUT 60)
  endforeach()
endif()

# The sizes a terminal tells and changes, on the same kind of pty.
set(sizes_script ${CMAKE_CURRENT_SOURCE_DIR}/sizes_e2e.py)
if(TARGET telskar_terminal)
  telskar_e2e_cases(sizes_cases ${Python3_EXECUTABLE} ${sizes_script})
  foreach(case ${sizes_cases})
    add_test(NAME e2e.sizes.${case}
             COMMAND ${Python3_EXECUTABLE} ${sizes_script} $<TARGET_FILE:telskar> ${case})
    set_tests_properties(e2e.sizes.${case} PROPERTIES LABELS "e2e;terminal" TIMEOUT 60)
  endforeach()
endif()
