// Code page 437 to Unicode and back.
#include "display/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Each row is checked both ways, so an error in either direction shows. Codes 1-31 and 127 stand
// for graphic characters here: 27 is a left arrow, not Esc.
TEST(Cp437, KnownCodesMapToTheirCharacters) {
  struct Case {
    std::uint8_t code;
    char32_t ch;
  };
  const Case cases[] = {{1, U'☺'},   {7, U'•'},   {13, U'♪'},  {27, U'←'},  {31, U'▼'},
                        {'A', U'A'}, {127, U'⌂'}, {128, U'Ç'}, {155, U'¢'}, {157, U'¥'},
                        {158, U'₧'}, {175, U'»'}, {176, U'░'}, {186, U'║'}, {187, U'╗'},
                        {188, U'╝'}, {196, U'─'}, {200, U'╚'}, {201, U'╔'}, {205, U'═'},
                        {224, U'α'}, {225, U'ß'}, {251, U'√'}, {254, U'■'}, {255, U'\u00A0'}};
  for (const Case& c : cases) {
    // The code is widened to int because a uint8_t would be printed as a character.
    EXPECT_EQ(display::Cp437ToUnicode(c.code), c.ch) << int{c.code};
    EXPECT_EQ(display::UnicodeToCp437(c.ch), c.code) << int{c.code};
  }
}

// The loop starts at 1 because code 0 becomes a space in text, the character that code 32 already
// has. If two codes shared a character, UnicodeToCp437 could give back only one of them.
TEST(Cp437, EveryCodeHasItsOwnCharacterAndNoneIsAControl) {
  std::set<char32_t> seen;
  for (int code = 1; code < 256; ++code) {
    const char32_t ch = display::Cp437ToUnicode(static_cast<std::uint8_t>(code));
    // U+00A0 lies just past the excluded C1 range and must pass, since code 255 maps to it.
    EXPECT_TRUE(ch >= 0x20 && ch != 0x7F && !(ch >= 0x80 && ch < 0xA0)) << code;
    EXPECT_TRUE(seen.insert(ch).second) << code;
  }
}

// U+007F has no code even though code 127 exists, because that code means U+2302.
TEST(Cp437, ControlsAndUnknownCharactersHaveNoCode) {
  for (char32_t ch : {U'\0', U'\n', U'\x1B', U'\x7F', U'€', U'✓'}) {
    EXPECT_FALSE(display::UnicodeToCp437(ch).has_value()) << static_cast<unsigned>(ch);
  }
}

TEST(Cp437, TextIsConvertedToUtf8) {
  EXPECT_EQ(display::Cp437ToUtf8("\xC9\xCD\xBB ok"), "╔═╗ ok");
  // The explicit length keeps the NUL; built from the bare literal, the string would be empty.
  EXPECT_EQ(display::Cp437ToUtf8(std::string("\0", 1)), " ");
}

TEST(Utf8, OneStrictReaderForWholeTextAndForBytesInPieces) {
  // RFC 3629's well-formed table: the second byte's range after E0, ED, F0 and F4 rules out
  // overlong forms, surrogates and code points above U+10FFFF; C0, C1 and F5-FF start nothing.
  using Status = display::Utf8Char::Status;
  struct Case {
    const char* name;
    std::string bytes;
    Status status;
    char32_t code_point;
    // For malformed input this counts the bytes before the first one that cannot follow, and at
    // least 1: E2 95 z gives 2, but E0 80 80 gives 1 because 80 is already out of range after E0.
    // For incomplete input it counts all the bytes present.
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {"ASCII", "a", Status::kValid, U'a', 1},
      {"two bytes", "\xC3\xA9", Status::kValid, U'\u00E9', 2},
      {"three bytes", "\xE2\x95\x94", Status::kValid, U'\u2554', 3},
      {"four bytes", "\xF0\x9F\x98\x80", Status::kValid, U'\U0001F600', 4},
      {"the last code point", "\xF4\x8F\xBF\xBF", Status::kValid, U'\U0010FFFF', 4},
      {"only the first character", "\xC3\xA9z", Status::kValid, U'\u00E9', 2},
      {"overlong two bytes", "\xC0\x80", Status::kMalformed, 0, 1},
      {"overlong three bytes", "\xE0\x80\x80", Status::kMalformed, 0, 1},
      {"overlong four bytes", "\xF0\x80\x80\x80", Status::kMalformed, 0, 1},
      {"a surrogate", "\xED\xA0\x80", Status::kMalformed, 0, 1},
      {"above U+10FFFF", "\xF4\x90\x80\x80", Status::kMalformed, 0, 1},
      {"F5 starts nothing", "\xF5\x80\x80\x80", Status::kMalformed, 0, 1},
      {"a stray continuation byte", "\x80", Status::kMalformed, 0, 1},
      {"broken by ASCII after the lead", "\xE2z", Status::kMalformed, 0, 1},
      {"broken by ASCII at the third byte", "\xE2\x95z", Status::kMalformed, 0, 2},
      {"cut off after the lead", "\xE2", Status::kIncomplete, 0, 1},
      {"cut off after two of four", "\xF0\x9F", Status::kIncomplete, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const display::Utf8Char read = display::ReadUtf8(c.bytes);
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(read.length, c.length);
    // The zero code points in the failing rows are only fillers and are not compared.
    if (c.status == Status::kValid) EXPECT_EQ(read.code_point, c.code_point);
    // Text that arrives whole: the same character, or one byte skipped for anything else.
    std::size_t pos = 0;
    // NextUtf8 steps a single byte on failure even where ReadUtf8 reports 2: after E2 95 z, pos is
    // 1, at the 95.
    const std::optional<char32_t> next = display::NextUtf8(c.bytes, pos);
    EXPECT_EQ(next.has_value(), c.status == Status::kValid);
    EXPECT_EQ(pos, c.status == Status::kValid ? c.length : 1U);
    if (next) EXPECT_EQ(*next, c.code_point);
  }
}

}  // namespace
