# What the program's procedures include, checked in every build: the dependency list the
# compiler gives for each (-M, over the same folder the freestanding compile uses) may name the
# files of that folder and, of the compiler's own, only what the standard headers the program
# names bring in. An include root cannot keep <cstdio> out, since it comes from the compiler's
# folders; this does.
if(EMSCRIPTEN)
  return()
endif()
set(TELSKAR_PROCEDURE_STANDARD_HEADERS array cstddef cstdint optional string_view)

set(includes_dir ${CMAKE_CURRENT_BINARY_DIR}/procedure-includes)
file(MAKE_DIRECTORY ${includes_dir})
set(probe ${includes_dir}/standard_headers.cpp)
set(probe_text "")
foreach(header IN LISTS TELSKAR_PROCEDURE_STANDARD_HEADERS)
  string(APPEND probe_text "#include <${header}>\n")
endforeach()
file(CONFIGURE OUTPUT ${probe} CONTENT "${probe_text}")

set(includes_flags -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -I${freestanding_root})
add_custom_command(
  OUTPUT ${includes_dir}/standard.d
  COMMAND ${CMAKE_CXX_COMPILER} ${includes_flags} -M -MF ${includes_dir}/standard.d ${probe}
  DEPENDS ${probe}
  COMMENT "Listing what the procedures' standard headers bring in"
  VERBATIM)
set(procedure_deps)
foreach(source IN LISTS procedures)
  string(REPLACE "/" "_" name ${source})
  set(deps ${includes_dir}/${name}.d)
  add_custom_command(
    OUTPUT ${deps}
    COMMAND ${CMAKE_CXX_COMPILER} ${includes_flags} -M -MT ${deps} -MF ${deps}
            ${freestanding_root}/${source}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source}
    DEPFILE ${deps}
    COMMENT "Listing what ${source} includes"
    VERBATIM)
  list(APPEND procedure_deps ${deps})
endforeach()
add_custom_command(
  OUTPUT ${includes_dir}/checked
  COMMAND ${CMAKE_COMMAND} -DROOT=${freestanding_root} -DSTANDARD=${includes_dir}/standard.d
          "-DDEPFILES=${procedure_deps}" "-DNAMED=${TELSKAR_PROCEDURE_STANDARD_HEADERS}"
          -DSTAMP=${includes_dir}/checked -P ${PROJECT_SOURCE_DIR}/cmake/CheckProcedureIncludes.cmake
  DEPENDS ${procedure_deps} ${includes_dir}/standard.d
          ${PROJECT_SOURCE_DIR}/cmake/CheckProcedureIncludes.cmake
          ${PROJECT_SOURCE_DIR}/cmake/DependencyLists.cmake
  COMMENT "Checking that the procedures include only the operations' and their own headers"
  VERBATIM)
add_custom_target(telskar_procedure_includes ALL DEPENDS ${includes_dir}/checked)
