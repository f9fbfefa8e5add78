# TELSKAR.COM's end-to-end tests (label dos): DOSBox on a private Xvfb, keys from xdotool, each
# screen taken from the X server and compared pixel by pixel with the golden screen
# (tests/golden/) shown on the same emulated card by REPLAY.COM (built where TELSKAR.COM is).
add_executable(dos_screens dos_screens.cpp)
target_link_libraries(dos_screens PRIVATE telskar_golden telskar_warnings)

set(replay_com ${CMAKE_CURRENT_BINARY_DIR}/REPLAY.COM)
if(TARGET telskar_dos)
  telskar_dos_program(dos_replay ${replay_com} 8192 SOURCES tests/e2e/dos_replay.cpp
                      ${TELSKAR_DOS_RUNTIME} ASM display/bios/start.asm display/bios/calls.asm)
  # The operations over the BIOS port with a failure and no trap: the run's other way out.
  set(dos_failure_sources ${TELSKAR_DOS_SOURCES})
  list(FILTER dos_failure_sources EXCLUDE REGEX "^(shell|alignment|colors)/|dos_main")
  telskar_dos_program(dos_failure ${CMAKE_CURRENT_BINARY_DIR}/FAILURE.COM 24576
                      SOURCES ${dos_failure_sources} tests/e2e/dos_failure.cpp
                      ASM ${TELSKAR_DOS_ASM} EXTRA ${TELSKAR_DOS_FONT})
  add_dependencies(dos_failure telskar_dos)
  # The resident reader of the card's memory, beside REPLAY.COM: a text screen is compared with
  # its golden screen as memory, cell by cell, whatever font the card draws it in.
  set(memory_com ${CMAKE_CURRENT_BINARY_DIR}/MEMORY.COM)
  add_custom_command(OUTPUT ${memory_com}
                     COMMAND ${TELSKAR_DOS_NASM} -f bin -w+all -o ${memory_com}
                             ${CMAKE_CURRENT_SOURCE_DIR}/dos_memory.asm
                     DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/dos_memory.asm
                     COMMENT "Assembling MEMORY.COM" VERBATIM)
  add_custom_target(dos_memory ALL DEPENDS ${memory_com})
endif()
telskar_e2e_suite(dos SCRIPT dos_e2e.py TIMEOUT 180 NEEDS telskar_dos dos_replay dos_failure
                  dos_memory
                  ARGS CASE ${TELSKAR_DOS_COM} ${replay_com} $<TARGET_FILE:dos_screens>)
