# Each library's own include root, so that the layers are kept by the compiler and not only by
# the linker: telskar_include_root(TARGET HEADERS...) links the headers named (paths from the
# calling list's folder) into a folder of the build tree at those same paths, and makes that folder the
# target's public include directory. What links the target sees those headers and no others:
# a front-end, linking the machine and never the operations, finds no display/services.h and
# no shell/panels.h. The links are made again at every configure, so a header gone is gone.
set(TELSKAR_INCLUDE_ROOTS ${PROJECT_BINARY_DIR}/include)

function(telskar_include_root target)
  telskar_header_folder(${TELSKAR_INCLUDE_ROOTS}/${target} ${ARGN})
  target_include_directories(${target} PUBLIC ${TELSKAR_INCLUDE_ROOTS}/${target})
endfunction()

# The folder alone, for a build that is no CMake target (the PC's, cmake/DosBuild.cmake): root
# holds links to the headers named, at their paths from the top of the tree.
function(telskar_header_folder root)
  file(REMOVE_RECURSE ${root})
  foreach(header IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    cmake_path(GET relative PARENT_PATH folder)
    file(MAKE_DIRECTORY ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${relative} ${root}/${relative} SYMBOLIC)
  endforeach()
endfunction()

# The headers of a folder of the source tree (relative to the calling list's folder, ./ for its
# own) into out_var; a header added there is found at the next build.
function(telskar_folder_headers out_var folder)
  cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  file(GLOB headers CONFIGURE_DEPENDS ${folder}*.h)
  set(${out_var} ${headers} PARENT_SCOPE)
endfunction()
