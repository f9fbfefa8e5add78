# The console fonts the emulated display is made from, from Debian's console-data package:
# a code page 437 ordered base (a Nordic variant) and a Latin-1 font of the same design that
# supplies the three glyphs where the base differs from code page 437.
set(TELSKAR_FONT_DIR "/usr/share/consolefonts" CACHE PATH "Where the console fonts are installed")
set(TELSKAR_FONT_BASE_8 "${TELSKAR_FONT_DIR}/cp865-8x8.psf.gz")
set(TELSKAR_FONT_MEND_8 "${TELSKAR_FONT_DIR}/iso01.f08.psf.gz")
set(TELSKAR_FONT_BASE_14 "${TELSKAR_FONT_DIR}/cp865-8x14.psf.gz")
set(TELSKAR_FONT_MEND_14 "${TELSKAR_FONT_DIR}/iso01.f14.psf.gz")
# Fonts of the same design that carry a Unicode table, read only by the tests to check every
# glyph by its code point.
set(TELSKAR_FONT_CHECK_8 "${TELSKAR_FONT_DIR}/cp857-8x8.psf.gz")
set(TELSKAR_FONT_CHECK_LATIN_8 "${TELSKAR_FONT_DIR}/iso01.f08.psf.gz")
set(TELSKAR_FONT_CHECK_14 "${TELSKAR_FONT_DIR}/cp857-8x14.psf.gz")
set(TELSKAR_FONT_CHECK_LATIN_14 "${TELSKAR_FONT_DIR}/iso01.f14.psf.gz")
foreach(font BASE_8 MEND_8 BASE_14 MEND_14 CHECK_8 CHECK_LATIN_8 CHECK_14 CHECK_LATIN_14)
  if(NOT EXISTS "${TELSKAR_FONT_${font}}")
    message(FATAL_ERROR "The console font ${TELSKAR_FONT_${font}} is missing. "
                        "Install Debian's console-data package (scripts/install-deps does).")
  endif()
endforeach()
find_program(GZIP_EXECUTABLE gzip REQUIRED)
