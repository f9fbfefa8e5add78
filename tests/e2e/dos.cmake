# TELSKAR.COM's end-to-end tests (label dos): DOSBox on a private Xvfb, keys from xdotool, each
# screen taken from the X server and compared pixel by pixel with the Linux build's headless
# screen shown on the same emulated card by REPLAY.COM. The script names its cases.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(dos_script ${CMAKE_CURRENT_LIST_DIR}/dos_e2e.py)
telskar_e2e_cases(dos_cases ${Python3_EXECUTABLE} ${dos_script})

add_executable(dos_screens dos_screens.cpp)
target_link_libraries(dos_screens PRIVATE telskar_shell telskar_support telskar_shot_check
                                          telskar_warnings)

if(TARGET telskar_dos)
  set(replay_com ${CMAKE_CURRENT_BINARY_DIR}/REPLAY.COM)
  telskar_dos_program(dos_replay ${replay_com} 8192 SOURCES tests/e2e/dos_replay.cpp
                      ${TELSKAR_DOS_RUNTIME} ASM display/bios/start.asm display/bios/calls.asm)
  foreach(case ${dos_cases})
    add_test(NAME dos.${case}
             COMMAND ${Python3_EXECUTABLE} ${dos_script} ${case} ${TELSKAR_DOS_COM} ${replay_com}
                     $<TARGET_FILE:dos_screens>)
    set_tests_properties(dos.${case} PROPERTIES LABELS "dos;e2e" TIMEOUT 180 SKIP_RETURN_CODE 77)
  endforeach()
else()
  foreach(case ${dos_cases})
    add_test(NAME dos.${case} COMMAND sh -c
             "echo 'skipped: TELSKAR.COM is not built (no clang++, nasm or ld.lld; make dos)'; exit 77")
    set_tests_properties(dos.${case} PROPERTIES LABELS "dos;e2e" SKIP_RETURN_CODE 77)
  endforeach()
endif()
