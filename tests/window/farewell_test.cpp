// The text the window leaves on the terminal after it closes: every non-blank row of the last
// text screen, whatever the program wrote there.
#include "display/frontends/window/farewell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace display::window {
namespace {

// A run of text placed on the screen; row and column count from 1, so ten bytes from column 71 end
// in column 80.
struct Text {
  int row, column;
  std::string bytes;  // code page 437
};

Machine ScreenWith(const std::vector<Text>& texts, Mode mode = Mode::kText) {
  Machine machine(Adapter::kCga);
  for (const Text& text : texts) {
    for (std::size_t i = 0; i < text.bytes.size(); ++i) {
      machine.SetCell(text.row, text.column + static_cast<int>(i),
                      static_cast<std::uint8_t>(text.bytes[i]), 0x07);
    }
  }
  // Changing the mode leaves the cells as written, so the graphics case has text on hand that the
  // farewell must ignore.
  machine.mode = mode;
  return machine;
}

TEST(Farewell, TheLastScreensNonBlankRows) {
  struct Case {
    const char* what;
    std::vector<Text> texts;
    Mode mode;
    std::string expected;
  };
  // Strings holding code 0 are built with an explicit length, since a plain literal would end at
  // the first zero byte. The shared indent is that of the leftmost text: with starts at columns 5,
  // 3 and 71, two columns come off, leaving "Top" 2 spaces and "bottom end" 68. A single row
  // therefore loses its whole indent.
  const std::vector<Case> cases = {
      {"the program's own farewell, row 3 from column 20",
       {{3, 20, "Thank you for trying TELSKAR"}},
       Mode::kText,
       "Thank you for trying TELSKAR\n"},
      {"a farewell on another row", {{10, 1, "Goodbye"}}, Mode::kText, "Goodbye\n"},
      {"a blank screen", {}, Mode::kText, ""},
      {"blanks only: spaces, code 0 and 255",
       {{5, 1, std::string("  \0\xFF ", 5)}},
       Mode::kText,
       ""},
      {"rows top to bottom, blank rows left out, the shared indent taken off, inner blanks kept",
       {{25, 71, "bottom end"}, {1, 5, "Top"}, {4, 3, "two  words"}},
       Mode::kText,
       "  Top\ntwo  words\n" + std::string(68, ' ') + "bottom end\n"},
      {"a row filling all 80 columns",
       {{12, 1, std::string(40, 'x') + std::string(40, 'y')}},
       Mode::kText,
       std::string(40, 'x') + std::string(40, 'y') + "\n"},
      {"code page 437 as UTF-8, code 0 inside a row a blank, 255 at its end cut",
       {{2, 1, std::string("a\0b\x82\xC4\xFF", 6)}},
       Mode::kText,
       "a b\u00E9\u2500\n"},
      {"a screen in graphics mode leaves nothing", {{3, 20, "Thank you"}}, Mode::kGraphics, ""},
  };
  // Each case gets a newly built machine, so no text carries over from one to the next, and a
  // mismatch is reported under the case's name without stopping the rest.
  for (const Case& c : cases) {
    EXPECT_EQ(FarewellText(ScreenWith(c.texts, c.mode)), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace display::window
