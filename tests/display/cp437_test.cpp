// Code page 437 to Unicode and back.
#include "display/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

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
    EXPECT_EQ(display::Cp437ToUnicode(c.code), c.ch) << int{c.code};
    EXPECT_EQ(display::UnicodeToCp437(c.ch), c.code) << int{c.code};
  }
}

TEST(Cp437, EveryCodeHasItsOwnCharacterAndNoneIsAControl) {
  std::set<char32_t> seen;
  for (int code = 1; code < 256; ++code) {
    const char32_t ch = display::Cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(ch >= 0x20 && ch != 0x7F && !(ch >= 0x80 && ch < 0xA0)) << code;
    EXPECT_TRUE(seen.insert(ch).second) << code;
  }
}

TEST(Cp437, ControlsAndUnknownCharactersHaveNoCode) {
  for (char32_t ch : {U'\0', U'\n', U'\x1B', U'\x7F', U'€', U'✓'}) {
    EXPECT_FALSE(display::UnicodeToCp437(ch).has_value()) << static_cast<unsigned>(ch);
  }
}

TEST(Cp437, TextIsConvertedToUtf8) {
  EXPECT_EQ(display::Cp437ToUtf8("\xC9\xCD\xBB ok"), "╔═╗ ok");
  EXPECT_EQ(display::Cp437ToUtf8(std::string("\0", 1)), " ");
}

}  // namespace
