# Run as a script: turns two unpacked PSF1 fonts into a C++ array of 256 glyphs.
#   -DBASE=... -DMEND=... -DHEIGHT=8|14 -DNAME=kFont8x8 -DOUT=file.cpp
# Codes 0x9B, 0x9D and 0xAF are the ones where the base font is not code page 437
# (it has o-slash, O-slash and the currency sign there); they come from the Latin-1 font of the
# same design, which keeps cent, yen and the right guillemet at their Latin-1 positions.
function(read_psf1 path height out)
  file(READ "${path}" hex HEX)
  string(SUBSTRING "${hex}" 0 4 magic)
  if(NOT magic STREQUAL "3604")
    message(FATAL_ERROR "${path} is not a PSF1 font")
  endif()
  string(SUBSTRING "${hex}" 6 2 h)
  math(EXPR hdec "0x${h}")
  if(NOT hdec EQUAL height)
    message(FATAL_ERROR "${path} has glyphs ${hdec} lines tall, expected ${height}")
  endif()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

read_psf1("${BASE}" ${HEIGHT} base)
read_psf1("${MEND}" ${HEIGHT} mend)
set(mends "155=162;157=165;175=187")
set(body "")
foreach(code RANGE 255)
  set(src_hex "${base}")
  set(src_code ${code})
  foreach(pair ${mends})
    string(REPLACE "=" ";" p "${pair}")
    list(GET p 0 at)
    list(GET p 1 from)
    if(code EQUAL at)
      set(src_hex "${mend}")
      set(src_code ${from})
    endif()
  endforeach()
  math(EXPR off "(4 + ${src_code} * ${HEIGHT}) * 2")
  math(EXPR len "${HEIGHT} * 2")
  string(SUBSTRING "${src_hex}" ${off} ${len} glyph)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," glyph "${glyph}")
  string(APPEND body "    {${glyph}},\n")
endforeach()
file(WRITE "${OUT}.tmp"
"// Generated at build time from Debian's console fonts; do not edit.\n"
"#include \"display/font.h\"\n\nnamespace display {\n\n"
"const std::array<std::array<std::uint8_t, ${HEIGHT}>, 256> ${NAME} = {{\n${body}}};\n\n}  // namespace display\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
