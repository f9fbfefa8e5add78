# TELSKAR.IMG's end-to-end tests (label dos): the image booted on a PC without DOS, in QEMU over
# QMP (its screens read as memory) and in DOSBox (its screens beside the golden ones REPLAY.COM
# shows there), each compared with tests/golden/; and the image itself as a DOS disk.
telskar_e2e_suite(boot SCRIPT boot_e2e.py LABEL dos TIMEOUT 240 NEEDS telskar_dos_image dos_replay
                  ARGS CASE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/dos
                  ${CMAKE_CURRENT_BINARY_DIR}/REPLAY.COM)
