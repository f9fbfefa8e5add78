# One place for the warning flags that every target of ours carries.
add_library(telskar_warnings INTERFACE)
target_compile_options(telskar_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                       -Wno-sign-conversion -Wnon-virtual-dtor -Wold-style-cast)
if(TELSKAR_WERROR)
  target_compile_options(telskar_warnings INTERFACE -Werror)
endif()
