// Code page 437 and Unicode: every one of the 256 codes as the PC shows it (0-31 and 127 as
// their glyphs, not as controls), and the way back for characters the code page has.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace display {

char32_t Cp437ToUnicode(std::uint8_t code);
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);

// UTF-8 of one code point; the caller guarantees it is a valid scalar value.
void AppendUtf8(std::string& out, char32_t ch);

// One UTF-8 character read from the front of text, strictly: no overlong form, no surrogate,
// nothing above U+10FFFF. The one reader of UTF-8 for text that arrives whole (NextUtf8) and for
// the terminal's bytes, which may arrive in pieces.
struct Utf8Char {
  enum class Status { kValid, kIncomplete, kMalformed };
  Status status = Status::kMalformed;
  char32_t code_point = 0;  // when valid
  // Valid: the character's bytes. Malformed: the bytes of the broken character, up to the first
  // that cannot continue it (at least 1), so that byte is read anew. Incomplete: all of text,
  // which a valid character may still follow on from.
  std::size_t length = 0;
};
// text must not be empty.
Utf8Char ReadUtf8(std::string_view text);

// The code point whose UTF-8 starts at text[pos], moving pos past it (by ReadUtf8); on a malformed
// or cut-off character nullopt, with pos moved one byte on. pos must be inside text.
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& pos);
// A string of code page 437 bytes as UTF-8 text.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace display
