// The alignment panel as the test shows it on the graphics screen: each character of its rows
// as an 8 x 8 glyph in its cell, x 0-623 and y 0-191, the rest of the screen black.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "alignment/alignment.h"
#include "display/font.h"
#include "picture.h"
#include "shell/panels.h"
#include "support/flags.h"
#include "support/run.h"

namespace alignment_test {

using support::Outcome;
using support::RunOn;
using support::SetFlags;
using support::Snapshot;
namespace {

using display::Adapter;
using display::headless::Char;

// Whether the cell shows exactly the glyph of code.
bool CellShows(const Picture& picture, int row, int column, std::uint8_t code) {
  const auto& glyph = display::kFont8x8[code];
  for (int line = 0; line < 8; ++line) {
    for (int bit = 0; bit < 8; ++bit) {
      const bool lit = ((glyph[line] >> (7 - bit)) & 1) != 0;
      if (picture.At(8 * (column - 1) + bit, 8 * (row - 1) + line) != lit) return false;
    }
  }
  return true;
}

Picture PanelScreen() {
  const Outcome outcome = RunOn(Adapter::kCga, {{{Char('x')}}, {{Char('y')}}}, [] {
    SetFlags();
    telskar::RunAlignmentTest();
  });
  EXPECT_EQ(outcome.exit_code, 0) << outcome.message;
  const std::vector<const Snapshot*> waits = outcome.Waits();
  if (waits.size() != 2) {
    ADD_FAILURE() << "expected two waits, saw " << waits.size();
    return {};
  }
  EXPECT_EQ(waits[0]->machine.mode, display::Mode::kGraphics);
  return Picture::Of(waits[0]->machine);
}

TEST(AlignmentPanelScreen, ShowsThePanelRowsAsGlyphs) {
  const Picture observed = PanelScreen();
  DumpIfAsked("panel", observed);
  Picture expected;
  for (int row = 1; row <= telskar::kPanelRows; ++row) {
    const std::string_view text = telskar::AlignmentPanel[row - 1];
    ASSERT_EQ(text.size(), 78U) << "panel row " << row;
    for (int column = 1; column <= 78; ++column) {
      PutGlyph(expected, row, column, static_cast<std::uint8_t>(text[column - 1]));
    }
  }
  EXPECT_TRUE(SamePicture(expected, observed, "alignment-panel"));
  // Columns 79-80 and row 25 stay black.
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (x >= 624 || y >= 192) {
        EXPECT_FALSE(observed.At(x, y)) << x << "," << y;
      }
    }
  }
}

// A few cells named by the panel's layout, so that an empty or shifted panel cannot pass.
TEST(AlignmentPanelScreen, ShowsTheFrameTitleAndKeyRow) {
  const Picture observed = PanelScreen();
  struct Text {
    int row;
    int column;
    std::string_view text;
  };
  const std::string shades(78, '\xB0');
  const std::string separator(76, '\xC4');
  const Text texts[] = {
      {1, 1, shades},
      {24, 1, shades},
      {2, 1, "\xB0"},
      {2, 78, "\xB0"},
      {4, 26, "MONITOR ALIGNMENT SCREEN"},
      {8, 2, separator},
      {11, 17, "You will see a test pattern of lines and letters."},
      {18, 17, "Let the letters be your judge of `Good Enough'."},
      {20, 17, "interfere with readability."},
      {23, 55, "....press any key...."},
  };
  for (const Text& t : texts) {
    for (std::size_t i = 0; i < t.text.size(); ++i) {
      const int column = t.column + static_cast<int>(i);
      EXPECT_TRUE(CellShows(observed, t.row, column, static_cast<std::uint8_t>(t.text[i])))
          << "row " << t.row << ", column " << column << " should show code "
          << static_cast<int>(static_cast<std::uint8_t>(t.text[i]));
    }
  }
}

}  // namespace
}  // namespace alignment_test
