# Makes TELSKAR.IMG, the 1.44 MB floppy that is both a DOS disk holding TELSKAR.COM and a boot
# disk starting it on a PC without DOS (display/bios/boot/), then checks it. Run by the build
# with BOOT (the boot sector and the reserved sectors after it, as nasm wrote them), COM, IMG,
# and the tools MFORMAT, MCOPY and FSCK. No root and no loop mount: mtools writes into the file.
#
# The same sources give the same bytes: the directory's dates come from SOURCE_DATE_EPOCH (the
# environment's, else a fixed one) in UTC, and the serial number and the label are fixed.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} 1735689600)  # 2025-01-01 00:00 UTC
endif()
set(ENV{TZ} UTC)
# mtools reads no settings of the user's: the drive letters and checks of one machine are not
# the build's.
set(ENV{MTOOLSRC} /dev/null)

file(SIZE ${BOOT} boot_bytes)
math(EXPR reserved "${boot_bytes} / 512")
math(EXPR rest "${boot_bytes} % 512")
if(NOT rest EQUAL 0 OR reserved LESS 2)
  message(FATAL_ERROR "${BOOT} is ${boot_bytes} bytes: not a boot sector and whole reserved sectors")
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    file(REMOVE ${IMG})
    list(GET ARGN 0 tool)
    message(FATAL_ERROR "TELSKAR.IMG: ${tool} failed: ${out}")
  endif()
endfunction()

set(work ${IMG}.parts)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
# file(WRITE) cannot write bytes; the boot sector is cut out by the one tool that surely can.
run(dd if=${BOOT} of=${work}/sector.bin bs=512 count=1 status=none)
file(REMOVE ${IMG})
# The BPB of a 1.44 MB floppy over the boot sector's zeros (-B keeps the code around it), and
# the reserved sectors the resident part needs (-R).
run(${MFORMAT} -i ${IMG} -C -f 1440 -v TELSKAR -N 54454C53 -R ${reserved} -B ${work}/sector.bin ::)
math(EXPR after "${reserved} - 1")
run(dd if=${BOOT} of=${IMG} bs=512 skip=1 seek=1 count=${after} conv=notrunc status=none)
run(${MCOPY} -i ${IMG} ${COM} ::TELSKAR.COM)

# The checks: the size of a 1.44 MB floppy, a file system fsck.fat finds nothing wrong with
# (-n: it only reads), and TELSKAR.COM on it, byte for byte.
file(SIZE ${IMG} bytes)
if(NOT bytes EQUAL 1474560)
  file(REMOVE ${IMG})
  message(FATAL_ERROR "TELSKAR.IMG is ${bytes} bytes, not the 1,474,560 of a 1.44 MB floppy")
endif()
run(${FSCK} -n ${IMG})
run(${MCOPY} -n -i ${IMG} ::TELSKAR.COM ${work}/copied.com)
file(SHA256 ${work}/copied.com copied)
file(SHA256 ${COM} built)
if(NOT copied STREQUAL built)
  file(REMOVE ${IMG})
  message(FATAL_ERROR "TELSKAR.COM read back from TELSKAR.IMG is not the one built")
endif()
file(REMOVE_RECURSE ${work})
