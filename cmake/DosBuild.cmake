# TELSKAR.COM, the program for the PC itself: the same procedures and operations, over the BIOS
# port (display/bios/), built with clang for 16-bit real mode (a 386), nasm and lld into one flat
# .COM image. Built with the rest where the three tools are there (`make dos` installs them);
# without them the build goes on and the DOS tests say why they skip, except where
# TELSKAR_REQUIRE_ALL (the ci preset) makes that an error.
find_program(TELSKAR_DOS_CXX NAMES clang++ clang++-14)
find_program(TELSKAR_DOS_NASM NAMES nasm)
find_program(TELSKAR_DOS_LD NAMES ld.lld ld.lld-14)

set(TELSKAR_DOS_COM ${PROJECT_BINARY_DIR}/dos/TELSKAR.COM)
set(TELSKAR_DOS_IMG ${PROJECT_BINARY_DIR}/dos/TELSKAR.IMG)
set(TELSKAR_DOS_MAX_BYTES 24576)
set(TELSKAR_DOS_MISSING "")
foreach(tool CXX:clang++ NASM:nasm LD:ld.lld)
  string(REPLACE ":" ";" tool ${tool})
  list(GET tool 0 variable)
  if(NOT TELSKAR_DOS_${variable})
    list(GET tool 1 program)
    list(APPEND TELSKAR_DOS_MISSING ${program})
  endif()
endforeach()
if(TELSKAR_DOS_MISSING AND TELSKAR_REQUIRE_ALL)
  list(JOIN TELSKAR_DOS_MISSING ", " missing)
  message(FATAL_ERROR "TELSKAR.COM cannot be built: ${missing} not found (scripts/install-deps "
                      "dos installs the tools)")
elseif(TELSKAR_DOS_MISSING)
  message(STATUS "TELSKAR.COM is not built: no clang++, nasm or ld.lld (make dos installs them)")
  return()
endif()

# The program's procedures and the operations' rules, byte for byte the host's sources; then the
# port (a file a device, what it asks of the PC, its two ends), the entry and what the
# compiler's code calls.
set(dos_sources
    shell/program.cpp shell/panels.cpp alignment/alignment.cpp colors/colors.cpp
    display/services.cpp display/chord.cpp display/bios/rules.cpp display/bios/registers.cpp
    display/bios/video.cpp display/bios/keyboard.cpp display/bios/timer.cpp
    display/bios/vectors.cpp display/bios/end.cpp display/bios/hardware.cpp shell/dos_main.cpp
    display/bios/runtime.cpp)
set(dos_asm display/bios/start.asm display/bios/handlers.asm display/bios/calls.asm)
set(TELSKAR_DOS_RUNTIME display/bios/runtime.cpp display/bios/hardware.cpp)
set(TELSKAR_DOS_SOURCES ${dos_sources})
set(TELSKAR_DOS_ASM ${dos_asm})
# The PC build's own include root, as every target has one: the procedures' headers, the
# operations' and the port's, and the BIOS port's own. No front-end, machine or host header is
# there to be found.
set(TELSKAR_DOS_INCLUDE ${TELSKAR_INCLUDE_ROOTS}/telskar_dos)
file(GLOB dos_bios_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/display/bios/*.h)
telskar_header_folder(${TELSKAR_DOS_INCLUDE}
    ${PROJECT_SOURCE_DIR}/alignment/alignment.h ${PROJECT_SOURCE_DIR}/colors/colors.h
    ${PROJECT_SOURCE_DIR}/shell/flags.h ${PROJECT_SOURCE_DIR}/shell/panels.h
    ${PROJECT_SOURCE_DIR}/shell/program.h ${PROJECT_SOURCE_DIR}/display/services.h
    ${PROJECT_SOURCE_DIR}/display/operations.h ${PROJECT_SOURCE_DIR}/display/port.h
    ${PROJECT_SOURCE_DIR}/display/screen.h ${PROJECT_SOURCE_DIR}/display/segments.h
    ${PROJECT_SOURCE_DIR}/display/font.h ${PROJECT_SOURCE_DIR}/display/chord.h
    ${dos_bios_headers})
# Additions for size, the image's limit being 24 KiB: -mregparm=3 passes the first three
# arguments in registers (about a tenth of the image; calls.asm's services keep the stack, as
# their declarations say), and an inline threshold of 0 inlines only what shrinks the code.
# -flto leaves the inlining across files to the link, whose threshold of 100 takes the small
# calls of the pattern's path (the rules into the port, the port into hardware.cpp): 24,278
# bytes and 59.7 ms for the pattern at 3,000 cycles became 22,297 bytes and 45.4 ms.
set(dos_flags -m16 -march=i386 -Os -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-pic
    -fno-stack-protector -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections
    -fno-threadsafe-statics -mregparm=3 -mllvm -inline-threshold=0 -flto -Wall -Wextra -Wpedantic -Wshadow
    -Wconversion -Wno-sign-conversion -Wold-style-cast)
if(TELSKAR_WERROR)
  list(APPEND dos_flags -Werror)
endif()

set(TELSKAR_DOS_FLAGS ${dos_flags})
set(dos_dir ${PROJECT_BINARY_DIR}/dos)

# telskar_dos_program(TARGET COM MAX SOURCES... ASM asm-files... [NASM_FLAGS flags...]
# [EXTRA objects...]): one .COM image
# at 0100h from C++ (paths under the source dir) and nasm sources; unreferenced sections go, the
# entry stays (the script keeps it). A symbol no object defines fails the link, so nothing of a
# C++ library comes in. The size is printed, and more than MAX bytes fails the build.
function(telskar_dos_program target com max)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "SOURCES;ASM;NASM_FLAGS;EXTRA")
  set(obj_dir ${dos_dir}/${target})
  file(MAKE_DIRECTORY ${obj_dir})
  set(objects)
  foreach(source IN LISTS arg_SOURCES)
    string(REPLACE "/" "_" name ${source})
    set(object ${obj_dir}/${name}.o)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${TELSKAR_DOS_CXX} ${TELSKAR_DOS_FLAGS} -I${TELSKAR_DOS_INCLUDE} -MD -MF ${object}.d
              -c ${PROJECT_SOURCE_DIR}/${source} -o ${object}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${source} for the PC"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  # What each source opened, from its -MD list, as for every host target: the PC build's root
  # alone, whatever the spelling of the include (cmake/TargetIncludes.cmake).
  telskar_object_includes_check(${target} "${objects}" ${TELSKAR_DOS_INCLUDE} includes_checked)
  foreach(source IN LISTS arg_ASM)
    get_filename_component(name ${source} NAME_WE)
    set(object ${obj_dir}/${name}.o)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${TELSKAR_DOS_NASM} -f elf32 -w+all ${arg_NASM_FLAGS} -o ${object}
              ${PROJECT_SOURCE_DIR}/${source}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source}
      COMMENT "Assembling ${source}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  list(APPEND objects ${arg_EXTRA})
  set(script ${PROJECT_SOURCE_DIR}/display/bios/telskar.ld)
  get_filename_component(com_name ${com} NAME)
  add_custom_command(
    OUTPUT ${com}
    COMMAND ${TELSKAR_DOS_LD} -m elf_i386 --oformat binary -T ${script} --gc-sections
            -mllvm -inline-threshold=100 --no-undefined -Map ${com}.map -o ${com} ${objects}
    COMMAND ${CMAKE_COMMAND} -DCOM=${com} -DMAX=${max} -P ${PROJECT_SOURCE_DIR}/cmake/DosSize.cmake
    DEPENDS ${objects} ${script} ${PROJECT_SOURCE_DIR}/cmake/DosSize.cmake
    COMMENT "Linking ${com_name}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${com} ${includes_checked})
endfunction()

# The font's glyphs: the graphics screen's text, and INT 1Fh's codes 128-255. Its source is made
# in display/.
set(dos_font ${dos_dir}/font_8x8.o)
set(TELSKAR_DOS_FONT ${dos_font})
add_custom_command(
  OUTPUT ${dos_font}
  COMMAND ${TELSKAR_DOS_CXX} ${TELSKAR_DOS_FLAGS} -I${TELSKAR_DOS_INCLUDE} -c
          ${PROJECT_BINARY_DIR}/display/font_8x8.cpp -o ${dos_font}
  DEPENDS ${PROJECT_BINARY_DIR}/display/font_8x8.cpp
  COMMENT "Compiling the 8x8 font for the PC"
  VERBATIM)

telskar_dos_program(telskar_dos ${TELSKAR_DOS_COM} ${TELSKAR_DOS_MAX_BYTES}
                    SOURCES ${dos_sources} ASM ${dos_asm} NASM_FLAGS -DMARK_STACK EXTRA ${dos_font})
add_dependencies(telskar_dos telskar_machine)

# The PC's sources as the host's compiler would take them with the PC's flags, never built: they
# only put the PC build's compile commands into compile_commands.json, so that clang-tidy reads
# the port with the flags it is built with.
set(dos_tidy_flags -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic)
set(dos_tidy_sources ${dos_sources})
list(FILTER dos_tidy_sources INCLUDE REGEX "^display/bios/|dos_main")
list(APPEND dos_tidy_sources tests/e2e/dos_replay.cpp tests/e2e/dos_failure.cpp)
list(TRANSFORM dos_tidy_sources PREPEND ${PROJECT_SOURCE_DIR}/)
add_library(telskar_dos_commands OBJECT EXCLUDE_FROM_ALL ${dos_tidy_sources})
target_compile_options(telskar_dos_commands PRIVATE ${dos_tidy_flags})
target_include_directories(telskar_dos_commands PRIVATE ${TELSKAR_DOS_INCLUDE})
set_target_properties(telskar_dos_commands PROPERTIES CXX_STANDARD 20 CXX_EXTENSIONS OFF)

# TELSKAR.IMG beside it: the floppy that holds TELSKAR.COM as a file and boots it on a PC
# without DOS (display/bios/boot/, cmake/DosImage.cmake). The program on it is the file itself,
# built once. Made where mtools and dosfstools are there (`make dos` installs them).
find_program(TELSKAR_MFORMAT mformat)
find_program(TELSKAR_MCOPY mcopy)
find_program(TELSKAR_FSCK_FAT NAMES fsck.fat fsck.vfat PATHS /usr/sbin /sbin)
set(dos_boot ${dos_dir}/boot.bin)
set(dos_size_commands
    COMMAND ${CMAKE_COMMAND} -DCOM=${TELSKAR_DOS_COM} -DMAX=${TELSKAR_DOS_MAX_BYTES} -P
            ${PROJECT_SOURCE_DIR}/cmake/DosSize.cmake)
if(TELSKAR_MFORMAT AND TELSKAR_MCOPY AND TELSKAR_FSCK_FAT)
  set(boot_dir ${PROJECT_SOURCE_DIR}/display/bios/boot)
  add_custom_command(
    OUTPUT ${dos_boot}
    COMMAND ${TELSKAR_DOS_NASM} -f bin -w+all -I${boot_dir}/ -o ${dos_boot} ${boot_dir}/boot.asm
    DEPENDS ${boot_dir}/boot.asm ${boot_dir}/resident.asm
    COMMENT "Assembling the boot sector and the resident part"
    VERBATIM)
  add_custom_command(
    OUTPUT ${TELSKAR_DOS_IMG}
    COMMAND ${CMAKE_COMMAND} -DBOOT=${dos_boot} -DCOM=${TELSKAR_DOS_COM} -DIMG=${TELSKAR_DOS_IMG}
            -DMFORMAT=${TELSKAR_MFORMAT} -DMCOPY=${TELSKAR_MCOPY} -DFSCK=${TELSKAR_FSCK_FAT} -P
            ${PROJECT_SOURCE_DIR}/cmake/DosImage.cmake
    DEPENDS ${dos_boot} ${TELSKAR_DOS_COM} ${PROJECT_SOURCE_DIR}/cmake/DosImage.cmake
    COMMENT "Making TELSKAR.IMG"
    VERBATIM)
  add_custom_target(telskar_dos_image ALL DEPENDS ${TELSKAR_DOS_IMG})
  add_dependencies(telskar_dos_image telskar_dos)
  list(APPEND dos_size_commands
       COMMAND ${CMAKE_COMMAND} -DCOM=${TELSKAR_DOS_IMG} -DEXACT=1474560 "-DWHAT=a 1.44 MB floppy"
               -P ${PROJECT_SOURCE_DIR}/cmake/DosSize.cmake)
else()
  message(STATUS "TELSKAR.IMG is not built: no mformat, mcopy or fsck.fat (make dos installs them)")
  list(APPEND dos_size_commands COMMAND ${CMAKE_COMMAND} -E echo
       "-- TELSKAR.IMG is not built: no mformat, mcopy or fsck.fat (make dos installs them)")
endif()
# `make dos` ends here: both files' sizes, every time it runs.
add_custom_target(telskar_dos_files ${dos_size_commands} VERBATIM)
add_dependencies(telskar_dos_files telskar_dos)
if(TARGET telskar_dos_image)
  add_dependencies(telskar_dos_files telskar_dos_image)
endif()
