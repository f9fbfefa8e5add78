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

// The code point whose UTF-8 starts at text[pos], moving pos past it; on a malformed sequence
// nullopt, with pos moved one byte on. pos must be inside text.
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& pos);
// A string of code page 437 bytes as UTF-8 text.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace display
