#include "display/frontends/terminal/charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <utility>

#include "display/cp437.h"

namespace display::terminal {
namespace {

// The Unicode character of one byte in the named single-byte set, by the C library's converter.
// Returns false where the set cannot be converted from at all.
bool ReadHighHalf(const char* name, Charset::HighHalf& high) {
  iconv_t to_unicode = iconv_open("UTF-32LE", name);
  if (to_unicode == reinterpret_cast<iconv_t>(-1)) return false;
  for (std::size_t i = 0; i < high.size(); ++i) {
    char byte = static_cast<char>(0xA0 + i);
    unsigned char wide[8] = {};
    char* in = &byte;
    char* out = reinterpret_cast<char*>(wide);
    std::size_t in_left = 1;
    std::size_t out_left = sizeof wide;
    iconv(to_unicode, nullptr, nullptr, nullptr, nullptr);
    // A byte that is only the start of a longer character (a multi-byte set) converts to nothing.
    if (iconv(to_unicode, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) ||
        out_left != sizeof wide - 4) {
      high[i] = 0;
      continue;
    }
    high[i] = static_cast<char32_t>(wide[0] | (wide[1] << 8) | (wide[2] << 16) | (wide[3] << 24));
  }
  iconv_close(to_unicode);
  return true;
}

}  // namespace

Charset Charset::Utf8() {
  return Charset("UTF-8", true);
}

Charset Charset::Ascii() {
  return SingleByte("ANSI_X3.4-1968", HighHalf{});
}

Charset Charset::Latin1() {
  HighHalf high{};
  for (std::size_t i = 0; i < high.size(); ++i) high[i] = static_cast<char32_t>(0xA0 + i);
  return SingleByte("ISO-8859-1", high);
}

Charset Charset::SingleByte(std::string name, const HighHalf& high) {
  Charset charset(std::move(name), false);
  charset.high_ = high;
  for (int code = 0; code < 256; ++code) {
    const char32_t ch = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    if (ch >= 0x20 && ch < 0x7F) {
      charset.from_cp437_[code] = static_cast<std::uint8_t>(ch);
      continue;
    }
    if (ch < 0xA0) continue;  // the set's high half holds nothing below U+00A0
    for (std::size_t i = 0; i < high.size(); ++i) {
      if (high[i] == ch) {
        charset.from_cp437_[code] = static_cast<std::uint8_t>(0xA0 + i);
        break;
      }
    }
  }
  return charset;
}

Charset Charset::FromEnvironment() {
  // A locale of our own, so that the process's global one stays as it was.
  locale_t locale = newlocale(LC_CTYPE_MASK, "", nullptr);
  if (locale == nullptr) return Ascii();
  const std::string name = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  if (name == "UTF-8") return Utf8();
  if (name == "ISO-8859-1") return Latin1();
  if (name == "ANSI_X3.4-1968") return Ascii();
  HighHalf high{};
  if (!ReadHighHalf(name.c_str(), high)) return Ascii();
  return SingleByte(name, high);
}

std::optional<std::uint8_t> Charset::ByteToCp437(std::uint8_t byte) const {
  if (utf8_ || byte < 0xA0) return std::nullopt;
  const char32_t ch = high_[byte - 0xA0];
  if (ch == 0) return std::nullopt;
  return UnicodeToCp437(ch);
}

std::optional<std::uint8_t> Charset::Cp437ToByte(std::uint8_t code) const {
  if (utf8_ || from_cp437_[code] == 0) return std::nullopt;
  return from_cp437_[code];
}

}  // namespace display::terminal
