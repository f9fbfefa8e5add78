# Run as a script: every file in the dependency lists DEPFILES (make rules, as -M writes them) is
# under ROOT (the procedures' folder) or among the files STANDARD lists (what the standard
# headers NAMED bring in); else the build fails, naming each file and who included it.
#   cmake -DROOT=dir -DSTANDARD=standard.d -DDEPFILES=a.d;b.d -DNAMED=array;... -DSTAMP=file
#         -P CheckProcedureIncludes.cmake
cmake_minimum_required(VERSION 3.25)

function(read_deps file out)
  file(READ ${file} text)
  string(REGEX REPLACE "\\\\\n" " " text "${text}")
  string(REGEX REPLACE "^[^:]*:" "" text "${text}")
  string(REGEX MATCHALL "[^ \t\n]+" paths "${text}")
  set(normal)
  foreach(path IN LISTS paths)
    cmake_path(NORMAL_PATH path)
    list(APPEND normal ${path})
  endforeach()
  set(${out} ${normal} PARENT_SCOPE)
endfunction()

read_deps(${STANDARD} standard)
set(offending)
foreach(depfile IN LISTS DEPFILES)
  read_deps(${depfile} deps)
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
