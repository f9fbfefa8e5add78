# The freestanding check links: the program's procedures (telskar_freestanding) are linked with
# no library at all, against a stub of nothing but the display operations, the memory functions
# and strlen; and again with the operations' rules over a stub of nothing but the display port.
# A new need of the runtime (the heap, exceptions, atexit, a guard for a static, a helper of the
# compiler's) then fails the build here, long before the PC's own build. Afterwards nm checks
# that the objects need nothing else and objdump that they carry no start-up constructors.
# Instrumented builds (sanitizers, fuzzing) need their runtimes everywhere, so only the compile
# above runs there.
if(EMSCRIPTEN OR TELSKAR_SANITIZE OR TELSKAR_FUZZ)
  return()
endif()

# No stack protector's runtime. Statics keep their guards here (the PC's build drops them): a
# static that needs one needs the runtime's guard functions, and fails the link.
set(freestanding_flags -ffreestanding -fno-exceptions -fno-rtti -fno-stack-protector)
target_compile_options(telskar_freestanding PRIVATE -fno-stack-protector)

# The operations' rules, seeing only their two headers (and the segments').
set(freestanding_rules_root ${CMAKE_CURRENT_BINARY_DIR}/freestanding-rules)
foreach(header services.h operations.h port.h screen.h segments.h)
  configure_file(display/${header} ${freestanding_rules_root}/display/${header} COPYONLY)
endforeach()
add_library(telskar_freestanding_rules OBJECT display/services.cpp)
set_target_properties(telskar_freestanding_rules PROPERTIES INCLUDE_DIRECTORIES
                                                            ${freestanding_rules_root})
target_compile_options(telskar_freestanding_rules PRIVATE ${freestanding_flags})
target_link_libraries(telskar_freestanding_rules PRIVATE telskar_warnings)

add_library(telskar_freestanding_stubs OBJECT cmake/freestanding_operations.cpp
                                              cmake/freestanding_memory.cpp)
set_target_properties(telskar_freestanding_stubs PROPERTIES INCLUDE_DIRECTORIES
                                                            ${freestanding_root})
target_compile_options(telskar_freestanding_stubs PRIVATE ${freestanding_flags}
                                                          $<$<CXX_COMPILER_ID:GNU>:-fno-builtin>)
target_link_libraries(telskar_freestanding_stubs PRIVATE telskar_warnings)

# -no-pie for GCC, whose default is a PIE; clang links -static without one and refuses the flag.
set(freestanding_link_flags -nostdlib -static $<$<CXX_COMPILER_ID:GNU>:-no-pie> -fno-stack-protector
                            -fno-threadsafe-statics)
# The procedures over the operations' stub.
add_executable(telskar_freestanding_link $<TARGET_OBJECTS:telskar_freestanding>
                                         $<TARGET_OBJECTS:telskar_freestanding_stubs>)
target_link_options(telskar_freestanding_link PRIVATE ${freestanding_link_flags})
# The procedures over the rules over the port's stub: the program as the PC's build links it.
add_executable(
  telskar_freestanding_rules_link
  $<TARGET_OBJECTS:telskar_freestanding> $<TARGET_OBJECTS:telskar_freestanding_rules>
  cmake/freestanding_memory.cpp cmake/freestanding_port.cpp)
# The memory functions' file sees the procedures' headers, the port's stub the port's alone.
set_target_properties(telskar_freestanding_rules_link PROPERTIES INCLUDE_DIRECTORIES
                                                                 ${freestanding_root})
set_source_files_properties(cmake/freestanding_port.cpp PROPERTIES INCLUDE_DIRECTORIES
                                                                   ${freestanding_rules_root})
target_compile_options(telskar_freestanding_rules_link PRIVATE ${freestanding_flags}
                                                               $<$<CXX_COMPILER_ID:GNU>:-fno-builtin>)
target_link_libraries(telskar_freestanding_rules_link PRIVATE telskar_warnings)
target_link_options(telskar_freestanding_rules_link PRIVATE ${freestanding_link_flags})
foreach(target telskar_freestanding_link telskar_freestanding_rules_link)
  # CMake's own libraries for an executable (the C++ runtime, libgcc) are kept out.
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX CXX_IMPLICIT_LINK_LIBRARIES ""
                                             LINK_WHAT_YOU_USE OFF)
endforeach()

# The names a procedure may need: the display operations (global C++ functions, so _Z, the
# name's length and the name) and the memory functions; a rule may need the port's.
set(operations SetTextMode SetGraphicsMode ClearScreen Locate SetColor PrintText DrawLine PollKey
               WaitForKey PokeTextCell ReadBiosByte SetErrorTrap ResumeNext EndProgram)
set(mangled)
foreach(name IN LISTS operations)
  string(LENGTH ${name} length)
  list(APPEND mangled _Z${length}${name})
endforeach()
list(JOIN mangled "|" mangled)
# clang calls strlen for a string_view of a text it does not fold, as the PC's build does.
set(memory "(mem(cpy|set|move|cmp)|strlen)")
find_program(TELSKAR_CXXFILT NAMES c++filt)
mark_as_advanced(TELSKAR_CXXFILT)
set(check ${CMAKE_CURRENT_SOURCE_DIR}/cmake/CheckFreestandingSymbols.cmake)
set(stamps)
foreach(kind procedures rules)
  if(kind STREQUAL "procedures")
    set(objects $<TARGET_OBJECTS:telskar_freestanding>)
    set(allowed "^((${mangled}).*|${memory})$")
    set(what "The program's procedures")
    set(linked telskar_freestanding_link)
  else()
    set(objects $<TARGET_OBJECTS:telskar_freestanding_rules>)
    set(allowed "^(_ZN7display4port.*|${memory})$")
    set(what "The display operations' rules")
    set(linked telskar_freestanding_rules_link)
  endif()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/freestanding-${kind}.checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND
      ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJDUMP=${CMAKE_OBJDUMP} -DCXXFILT=${TELSKAR_CXXFILT}
      "-DWHAT=${what}" -DLINKED=$<TARGET_FILE:${linked}> "-DOBJECTS=${objects}"
      "-DALLOWED=${allowed}" -DSTAMP=${stamp} -P ${check}
    DEPENDS ${linked} ${check} ${objects}
    COMMENT "Checking what the freestanding ${kind} need"
    VERBATIM)
  list(APPEND stamps ${stamp})
endforeach()
add_custom_target(telskar_freestanding_check ALL DEPENDS ${stamps})
