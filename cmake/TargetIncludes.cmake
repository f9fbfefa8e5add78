# What every target of the build includes, checked in every build from the compiler's own lists:
# each object's dependency list (the `-MD` file the compiler writes beside the object, OBJECT.d)
# names every file the compile opened, whatever the spelling of the `#include` that reached it.
# A file of the project (under the source or the build tree) must lie under one of the target's
# include directories (its include root, those of what it links, a folder of tests/ it names)
# or be the object's own source; a file outside both trees is the system's and is not judged
# here (the procedures' standard headers are: cmake/ProcedureIncludes.cmake). So the same
# folder's "services.h", a relative "../../services.h" and a path into another target's root
# all fail the build, naming the file, the object and the include directories it had.
#
# telskar_limit_includes(TARGET t SOURCE s HEADERS h...) narrows one source further: of the
# project's files it may open only the headers named and what they include in turn (a probe
# that includes just those is listed the same way), as shell/main.cpp, which links the whole
# program but may include only the program, the front-ends' table and the host.
#
# telskar_object_includes_check(NAME OBJECTS INCLUDE_DIRS OUT) checks objects that a custom
# command compiles with -MD (the PC's build) the same way, into the stamp file named in OUT.
#
# telskar_check_target_includes() is called once, at the end of the top-level list, and makes
# a check for every target built from C++ sources in the tree.

function(telskar_limit_includes)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;SOURCE" "HEADERS")
  cmake_path(ABSOLUTE_PATH arg_SOURCE BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  set_property(GLOBAL APPEND PROPERTY TELSKAR_LIMITED_SOURCES_${arg_TARGET} ${arg_SOURCE})
  string(MD5 key ${arg_SOURCE})
  set_property(GLOBAL PROPERTY TELSKAR_LIMITED_HEADERS_${key} ${arg_HEADERS})
endfunction()

# The targets defined in a folder and those below it.
function(telskar_targets_below folder out_var)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(below IN LISTS folders)
    telskar_targets_below(${below} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out_var} ${targets} PARENT_SCOPE)
endfunction()

function(telskar_check_target_includes)
  set(checks_dir ${PROJECT_BINARY_DIR}/target-includes)
  file(MAKE_DIRECTORY ${checks_dir})
  telskar_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(checked 0)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    # Not built by default (the DOS sources' compile commands, for clang-tidy alone): not
    # checked by it either.
    get_target_property(aside ${target} EXCLUDE_FROM_ALL)
    if(aside)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "[.]cpp$")
    if(NOT sources)
      continue()
    endif()
    set(include_dirs "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
    # A source may have folders of its own, which count for the whole target here.
    get_target_property(target_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${target_dir})
      get_source_file_property(own ${source} TARGET_DIRECTORY ${target} INCLUDE_DIRECTORIES)
      if(own)
        list(APPEND include_dirs ${own})
      endif()
    endforeach()
    # The narrowed sources: each with the list of a probe that includes only its headers.
    set(limits)
    set(probe_lists)
    get_property(limited GLOBAL PROPERTY TELSKAR_LIMITED_SOURCES_${target})
    foreach(source IN LISTS limited)
      string(MD5 key ${source})
      get_property(headers GLOBAL PROPERTY TELSKAR_LIMITED_HEADERS_${key})
      set(probe ${checks_dir}/${target}-${key}.cpp)
      set(probe_text "")
      foreach(header IN LISTS headers)
        string(APPEND probe_text "#include \"${header}\"\n")
      endforeach()
      file(CONFIGURE OUTPUT ${probe} CONTENT "${probe_text}")
      add_custom_command(
        OUTPUT ${probe}.d
        COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 "-I$<JOIN:${include_dirs},;-I>" -M -MT ${probe}.d
                -MF ${probe}.d ${probe}
        DEPENDS ${probe}
        DEPFILE ${probe}.d
        COMMENT "Listing what ${target}'s narrowed sources may include"
        COMMAND_EXPAND_LISTS
        VERBATIM)
      list(APPEND limits "${source}=${probe}.d")
      list(APPEND probe_lists ${probe}.d)
    endforeach()
    set(stamp ${checks_dir}/${target}.checked)
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DTARGET=${target} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
              -DBINARY_DIR=${PROJECT_BINARY_DIR} "-DOBJECTS=$<TARGET_OBJECTS:${target}>"
              "-DINCLUDE_DIRS=${include_dirs}" "-DLIMITS=${limits}" -DSTAMP=${stamp}
              -P ${PROJECT_SOURCE_DIR}/cmake/CheckTargetIncludes.cmake
      DEPENDS $<TARGET_OBJECTS:${target}> ${probe_lists}
              ${PROJECT_SOURCE_DIR}/cmake/CheckTargetIncludes.cmake
      COMMENT "Checking what ${target} includes"
      VERBATIM)
    add_custom_target(${target}_includes ALL DEPENDS ${stamp})
    add_dependencies(${target}_includes ${target})
    math(EXPR checked "${checked} + 1")
  endforeach()
  message(STATUS "The includes of ${checked} targets are checked at every build")
endfunction()

function(telskar_object_includes_check name objects include_dirs out_var)
  set(stamp ${PROJECT_BINARY_DIR}/target-includes/${name}.checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DTARGET=${name} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DBINARY_DIR=${PROJECT_BINARY_DIR} "-DOBJECTS=${objects}"
            "-DINCLUDE_DIRS=${include_dirs}" -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckTargetIncludes.cmake
    DEPENDS ${objects} ${PROJECT_SOURCE_DIR}/cmake/CheckTargetIncludes.cmake
            ${PROJECT_SOURCE_DIR}/cmake/DependencyLists.cmake
    COMMENT "Checking what ${name} includes"
    VERBATIM)
  set(${out_var} ${stamp} PARENT_SCOPE)
endfunction()
