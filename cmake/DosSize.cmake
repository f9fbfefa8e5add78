# Says how large TELSKAR.COM came out, and fails the build past its limit (COM, MAX).
file(SIZE ${COM} bytes)
if(bytes GREATER MAX)
  file(REMOVE ${COM})
  get_filename_component(name ${COM} NAME)
  message(FATAL_ERROR "${name} is ${bytes} bytes, over its limit of ${MAX}")
endif()
get_filename_component(name ${COM} NAME)
message(STATUS "${name}: ${bytes} bytes (limit ${MAX})")
