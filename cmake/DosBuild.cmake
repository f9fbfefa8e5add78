# TELSKAR.COM, the program for the PC itself: the same procedures and operations, over the BIOS
# port (display/bios/), built with clang for 16-bit real mode (a 386), nasm and lld into one flat
# .COM image. Built with the rest where the three tools are there (`make dos` installs them);
# without them the build goes on and the DOS tests say why they skip.
find_program(TELSKAR_DOS_CXX NAMES clang++ clang++-14)
find_program(TELSKAR_DOS_NASM NAMES nasm)
find_program(TELSKAR_DOS_LD NAMES ld.lld ld.lld-14)

set(TELSKAR_DOS_COM ${PROJECT_BINARY_DIR}/dos/TELSKAR.COM)
set(TELSKAR_DOS_MAX_BYTES 24576)
set(TELSKAR_DOS_MISSING "")
foreach(tool TELSKAR_DOS_CXX TELSKAR_DOS_NASM TELSKAR_DOS_LD)
  if(NOT ${tool})
    string(APPEND TELSKAR_DOS_MISSING " ${tool}")
  endif()
endforeach()
if(TELSKAR_DOS_MISSING)
  message(STATUS "TELSKAR.COM is not built: no clang++, nasm or ld.lld (make dos installs them)")
  return()
endif()

# The program's procedures and the operations' rules, byte for byte the host's sources; then the
# port, the entry and what the compiler's code calls.
set(dos_sources
    shell/program.cpp shell/panels.cpp alignment/alignment.cpp colors/colors.cpp
    display/services.cpp display/chord.cpp display/bios/pc.cpp display/bios/bios_port.cpp
    display/bios/dos_main.cpp display/bios/runtime.cpp)
set(dos_asm display/bios/start.asm display/bios/handlers.asm display/bios/calls.asm)
set(dos_flags -m16 -march=i386 -Os -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-pic
    -fno-stack-protector -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections
    -fno-threadsafe-statics -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
    -Wold-style-cast)
if(TELSKAR_WERROR)
  list(APPEND dos_flags -Werror)
endif()

set(dos_dir ${PROJECT_BINARY_DIR}/dos)
file(MAKE_DIRECTORY ${dos_dir}/obj)
set(dos_objects)
foreach(source IN LISTS dos_sources)
  string(REPLACE "/" "_" name ${source})
  set(object ${dos_dir}/obj/${name}.o)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${TELSKAR_DOS_CXX} ${dos_flags} -I${PROJECT_SOURCE_DIR} -MD -MF ${object}.d -c
            ${PROJECT_SOURCE_DIR}/${source} -o ${object}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    DEPFILE ${object}.d
    COMMENT "Compiling ${source} for the PC"
    VERBATIM)
  list(APPEND dos_objects ${object})
endforeach()
# The font's glyphs: the graphics screen's text, and INT 1Fh's codes 128-255.
add_custom_command(
  OUTPUT ${dos_dir}/obj/font_8x8.o
  COMMAND ${TELSKAR_DOS_CXX} ${dos_flags} -Wno-conversion -I${PROJECT_SOURCE_DIR} -c
          ${PROJECT_BINARY_DIR}/display/font_8x8.cpp -o ${dos_dir}/obj/font_8x8.o
  DEPENDS ${PROJECT_BINARY_DIR}/display/font_8x8.cpp
  COMMENT "Compiling the 8x8 font for the PC"
  VERBATIM)
list(APPEND dos_objects ${dos_dir}/obj/font_8x8.o)
foreach(source IN LISTS dos_asm)
  get_filename_component(name ${source} NAME_WE)
  set(object ${dos_dir}/obj/${name}.o)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${TELSKAR_DOS_NASM} -f elf32 -w+all -o ${object} ${PROJECT_SOURCE_DIR}/${source}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    COMMENT "Assembling ${source}"
    VERBATIM)
  list(APPEND dos_objects ${object})
endforeach()

# One flat image at 0100h; unreferenced sections go, the entry stays (the script keeps it). Any
# symbol no object defines fails the link: nothing of a C++ library comes in.
set(dos_script ${PROJECT_SOURCE_DIR}/display/bios/telskar.ld)
add_custom_command(
  OUTPUT ${TELSKAR_DOS_COM}
  COMMAND ${TELSKAR_DOS_LD} -m elf_i386 --oformat binary -T ${dos_script} --gc-sections
          --no-undefined -Map ${dos_dir}/TELSKAR.map -o ${TELSKAR_DOS_COM} ${dos_objects}
  COMMAND ${CMAKE_COMMAND} -DCOM=${TELSKAR_DOS_COM} -DMAX=${TELSKAR_DOS_MAX_BYTES} -P
          ${PROJECT_SOURCE_DIR}/cmake/DosSize.cmake
  DEPENDS ${dos_objects} ${dos_script} ${PROJECT_SOURCE_DIR}/cmake/DosSize.cmake
  COMMENT "Linking dos/TELSKAR.COM"
  VERBATIM)
add_custom_target(telskar_dos ALL DEPENDS ${TELSKAR_DOS_COM})
# The font's source is made in display/.
add_dependencies(telskar_dos telskar_machine)
