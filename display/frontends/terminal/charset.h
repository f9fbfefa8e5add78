// The character set of the user's locale, as the terminal front-end reads typed bytes and writes
// cells in it: UTF-8, or a single-byte set (ISO-8859-1 and its kin, or plain ASCII in the C
// locale) whose bytes 0xA0-0xFF are matched with the code page 437 characters they stand for.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace display::terminal {

class Charset {
 public:
  // The Unicode character of each byte 0xA0-0xFF of a single-byte set; 0 where it has none.
  using HighHalf = std::array<char32_t, 96>;

  static Charset Utf8();
  // Bytes 0x00-0x7F only, as in the C locale.
  static Charset Ascii();
  // ISO-8859-1: byte 0xA0-0xFF is U+00A0-U+00FF.
  static Charset Latin1();
  static Charset SingleByte(std::string name, const HighHalf& high);
  // The charset of the environment's locale (LC_ALL, LC_CTYPE, LANG) as the C library sees it;
  // ASCII where the locale is not installed or its charset is neither UTF-8 nor single-byte.
  static Charset FromEnvironment();

  bool utf8() const { return utf8_; }
  // The charset's name, as the C library gives it ("UTF-8", "ISO-8859-1", "ANSI_X3.4-1968").
  const std::string& name() const { return name_; }

  // The code page 437 code of a byte 0xA0-0xFF of a single-byte set; nullopt for any other byte,
  // for UTF-8, and where the set has no character there or code page 437 lacks it.
  std::optional<std::uint8_t> ByteToCp437(std::uint8_t byte) const;
  // The byte a single-byte set writes the code page 437 character with: itself for printable
  // ASCII (0x20-0x7E), else a byte 0xA0-0xFF; nullopt where the set lacks it, and for UTF-8.
  // Never a control byte (C0, DEL or C1).
  std::optional<std::uint8_t> Cp437ToByte(std::uint8_t code) const;

 private:
  Charset(std::string name, bool utf8) : name_(std::move(name)), utf8_(utf8) {}

  std::string name_;
  bool utf8_;
  HighHalf high_{};
  // The byte for each code page 437 code, 0 where there is none.
  std::array<std::uint8_t, 256> from_cp437_{};
};

}  // namespace display::terminal
