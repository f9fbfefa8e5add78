# The terminal front-end's cases: the built telskar in a private tmux server or a pty of the
# test's own, as a user runs it. The script names its cases; each becomes a test.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(terminal_script ${CMAKE_CURRENT_SOURCE_DIR}/terminal_e2e.py)
telskar_e2e_cases(terminal_cases ${Python3_EXECUTABLE} ${terminal_script})
foreach(case ${terminal_cases})
  add_test(NAME e2e.terminal.${case}
           COMMAND ${Python3_EXECUTABLE} ${terminal_script} $<TARGET_FILE:telskar> ${case})
  set_tests_properties(e2e.terminal.${case} PROPERTIES LABELS "e2e;terminal" TIMEOUT 60
                       SKIP_RETURN_CODE 77)
endforeach()
