# The terminal front-end's cases: the built telskar in a private tmux server or a pty of the
# test's own, as a user runs it. The script names its cases; each becomes a test.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(terminal_script ${CMAKE_CURRENT_SOURCE_DIR}/terminal_e2e.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${terminal_script})
execute_process(COMMAND ${Python3_EXECUTABLE} ${terminal_script} list
                OUTPUT_VARIABLE terminal_cases RESULT_VARIABLE terminal_listed
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT terminal_listed EQUAL 0 OR terminal_cases STREQUAL "")
  message(FATAL_ERROR "terminal_e2e.py could not list its cases")
endif()
string(REPLACE "\n" ";" terminal_cases "${terminal_cases}")
foreach(case ${terminal_cases})
  add_test(NAME e2e.terminal.${case}
           COMMAND ${Python3_EXECUTABLE} ${terminal_script} $<TARGET_FILE:telskar> ${case})
  set_tests_properties(e2e.terminal.${case} PROPERTIES LABELS "e2e;terminal" TIMEOUT 60
                       SKIP_RETURN_CODE 77)
endforeach()
