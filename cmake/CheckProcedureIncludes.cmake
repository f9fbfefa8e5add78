# Run as a script: every file in the dependency lists DEPFILES (make rules, as -M writes them) is
# under ROOT (the procedures' folder) or among the files STANDARD lists (what the standard
# headers NAMED bring in); else the build fails, naming each file and who included it.
#   cmake -DROOT=dir -DSTANDARD=standard.d -DDEPFILES=a.d;b.d -DNAMED=array;... -DSTAMP=file
#         -P CheckProcedureIncludes.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/DependencyLists.cmake)

telskar_read_deps(${STANDARD} ${ROOT} standard)
set(offending)
foreach(depfile IN LISTS DEPFILES)
  telskar_read_deps(${depfile} ${ROOT} deps)
  list(POP_FRONT deps source)
  foreach(dep IN LISTS deps)
    cmake_path(IS_PREFIX ROOT ${dep} NORMALIZE inside)
    if(NOT inside AND NOT dep IN_LIST standard)
      list(APPEND offending "  ${dep} (in what ${source} includes)")
    endif()
  endforeach()
endforeach()
if(offending)
  list(JOIN offending "\n" shown)
  list(JOIN NAMED ">, <" named)
  message(FATAL_ERROR "The procedures may include the operations' headers, their own and "
                      "<${named}>; these are none of them:\n${shown}")
endif()
file(TOUCH ${STAMP})
