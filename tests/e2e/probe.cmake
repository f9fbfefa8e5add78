# The terminal's start-up probe on a pty of the test's own that answers as a given terminal.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(probe_script ${CMAKE_CURRENT_SOURCE_DIR}/probe_e2e.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${probe_script})
if(TARGET telskar_terminal)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${probe_script} list
                  OUTPUT_VARIABLE probe_cases OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" probe_cases "${probe_cases}")
  foreach(case ${probe_cases})
    add_test(NAME e2e.probe.${case}
             COMMAND ${Python3_EXECUTABLE} ${probe_script} $<TARGET_FILE:telskar> ${case})
    set_tests_properties(e2e.probe.${case} PROPERTIES LABELS "e2e;terminal" TIMEOUT 60)
  endforeach()
endif()
