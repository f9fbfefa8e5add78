# Says how large TELSKAR.COM came out, and fails the build past its limit (COM, MAX).
file(SIZE ${COM} bytes)
if(bytes GREATER MAX)
  file(REMOVE ${COM})
  message(FATAL_ERROR "TELSKAR.COM is ${bytes} bytes, over its limit of ${MAX}")
endif()
message(STATUS "TELSKAR.COM: ${bytes} bytes (limit ${MAX})")
