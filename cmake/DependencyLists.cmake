# The paths a make rule lists after its colon (a dependency list as -M or -MD writes it), each
# made absolute against BASE (the folder the compiler ran in) and normal: "a/b/../c" is "a/c",
# as the compiler found it. For the include checks, which run as scripts.
function(telskar_read_deps file base out)
  file(READ ${file} text)
  string(REGEX REPLACE "\\\\\n" " " text "${text}")
  string(REGEX REPLACE "^[^:]*:" "" text "${text}")
  string(REGEX MATCHALL "[^ \t\n]+" paths "${text}")
  set(normal)
  foreach(path IN LISTS paths)
    cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY ${base} NORMALIZE)
    list(APPEND normal ${path})
  endforeach()
  set(${out} ${normal} PARENT_SCOPE)
endfunction()
