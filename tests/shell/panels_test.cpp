// ShowPanel on its own: each panel's 24 rows character for character, what it leaves alone
// (columns 79-80, row 25, the colours), where it leaves the cursor, and which keys it drains.
#include "shell/panels.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "display/cp437.h"
#include "display/font.h"
#include "display/machine.h"
#include "display/services.h"
#include "support/expected_screens.h"
#include "support/run.h"

namespace {

using display::Machine;
using display::headless::Char;
using support::CodePoints;
using support::CompareRows;
using support::ExpectedPanel;

// Foreground 14 on background 1 (1 * 16 + 14), which differs from the 7 on 0 a panel prints in by
// default, so an untouched cell can be told by its attribute as well as its letter.
constexpr std::uint8_t kPatternAttribute = 0x1E;

// A letter for every cell, different from its neighbours, so that a cell written by mistake
// (or a scroll) shows.
char PatternChar(int row, int column) {
  // Neighbours in a row differ by 1 and in a column by 7, modulo 26. As 7 and 26 share no factor,
  // a scroll by up to 24 rows changes every letter. Row 1, column 79 gives 86 % 26 = 8, an 'i'.
  return static_cast<char>('a' + (row * 7 + column) % 26);
}

void FillWithPattern(Machine& machine) {
  for (int row = 1; row <= display::kRows; ++row) {
    for (int column = 1; column <= display::kColumns; ++column) {
      machine.SetCell(row, column, static_cast<std::uint8_t>(PatternChar(row, column)),
                      kPatternAttribute);
    }
  }
}

// The tail of a row as the pattern left it: from column 79 it is two characters, from column 1 the
// whole row.
std::string PatternRow(int row, int first_column) {
  std::string text;
  for (int column = first_column; column <= display::kColumns; ++column) {
    text += PatternChar(row, column);
  }
  return text;
}

// Runs body on a CGA machine with the given keys pending; returns the machine as body left it.
Machine RunBody(const std::function<void(Machine&)>& body, const std::string& pending = "") {
  Machine machine(display::Adapter::kCga);
  FillWithPattern(machine);
  // Keys go in before body runs, in string order, so the first character is the oldest key.
  for (char c : pending) machine.PressKey(Char(c).key);
  const support::Outcome outcome = support::RunKeepingState(machine, [&] { body(machine); });
  // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning a
  // Machine cannot do.
  EXPECT_EQ(outcome.exit_code, 0) << outcome.message;
  return machine;
}

struct PanelCase {
  const char* name;
  const telskar::Panel* panel;
  const ExpectedPanel* expected;
};

std::vector<PanelCase> AllPanels() {
  return {{"menu", &telskar::MenuPanel, &support::kMenuRows},
          {"alignment", &telskar::AlignmentPanel, &support::kAlignmentRows},
          {"color", &telskar::ColorPanel, &support::kColorRows}};
}

TEST(ShowPanel, EveryRowAsTheTableGivesItAndColumns79To80AndRow25Untouched) {
  // Each panel gets a newly filled machine, so none is judged on what another left behind.
  for (const PanelCase& c : AllPanels()) {
    SCOPED_TRACE(c.name);
    const Machine seen = RunBody([&](Machine&) { telskar::ShowPanel(*c.panel); });
    std::vector<std::string> rows;
    for (int row = 1; row <= 24; ++row) {
      const std::string& want = (*c.expected)[row - 1];
      // Counted in code points because a frame character takes several bytes in UTF-8. Stopping
      // here keeps a typing slip in the expected table from looking like a fault of ShowPanel.
      ASSERT_EQ(CodePoints(want), 78) << "expected row " << row << " is mistyped";
      rows.push_back(want + PatternRow(row, 79));
    }
    rows.push_back(PatternRow(25, 1));
    EXPECT_EQ(CompareRows(seen, 1, rows), "");
    // Printed in the colours in force, 7 on 0; the cells it leaves keep their own colours.
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const bool panel_cell = row <= 24 && column <= 78;
        ASSERT_EQ(seen.AttributeAt(row, column), panel_cell ? 0x07 : kPatternAttribute)
            << "row " << row << ", column " << column;
      }
    }
    // The last row goes without end-of-line: the cursor waits beside it and nothing scrolled.
    EXPECT_EQ(seen.cursor.row, 24);
    EXPECT_EQ(seen.cursor.column, 79);
  }
}

TEST(ShowPanel, PrintsInTheColoursInForceAndSetsNone) {
  const Machine seen = RunBody([](Machine&) {
    SetColor(14, 1);
    telskar::ShowPanel(telskar::ColorPanel);
  });
  EXPECT_EQ(seen.AttributeAt(1, 1), 0x1E);
  EXPECT_EQ(seen.AttributeAt(24, 78), 0x1E);
  // The colours set before the call must still be in force after it.
  EXPECT_EQ(seen.foreground, 14);
  EXPECT_EQ(seen.background, 1);
}

TEST(ShowPanel, OnlyTheMenuPanelDrainsPendingKeys) {
  struct Case {
    const char* name;
    const telskar::Panel* panel;
    int pending_after;
  };
  const Case cases[] = {{"menu", &telskar::MenuPanel, 0},
                        {"alignment", &telskar::AlignmentPanel, 3},
                        {"color", &telskar::ColorPanel, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Machine seen = RunBody([&](Machine&) { telskar::ShowPanel(*c.panel); }, "xyz");
    // Fatal on a mismatch, since the peeks below need all three keys to be there.
    ASSERT_EQ(seen.pending_keys(), c.pending_after);
    if (c.pending_after == 3) {
      // Index 0 is the oldest key, so x at 0 and z at 2 show that the keys kept their order.
      EXPECT_EQ(seen.PeekKey(0)->character, 'x');
      EXPECT_EQ(seen.PeekKey(2)->character, 'z');
    }
  }
}

TEST(ShowPanel, MenuPanelDrainsAFullKeyboardBuffer) {
  // Fifteen keys, as many as the PC BIOS keyboard buffer holds.
  const Machine seen =
      RunBody([](Machine&) { telskar::ShowPanel(telskar::MenuPanel); }, "abcdefghijklmno");
  EXPECT_EQ(seen.pending_keys(), 0);
  EXPECT_EQ(
      CompareRows(seen, 1, std::vector<std::string>{support::kMenuRows[0] + PatternRow(1, 79)}),
      "");
}

// UTF-8 of one expected row back to code page 437 bytes, through the display's own table.
std::vector<std::uint8_t> ToCodes(const std::string& utf8) {
  std::vector<std::uint8_t> codes;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length of the sequence, and the input must be well-formed UTF-8. For
    // E2 95 90 the length is 3, the mask 0x7F >> 3 keeps 2, and the two following bytes add six
    // bits each: 0x2, 0x95, 0x2550.
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t ch = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k)
      ch = (ch << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    const auto code = display::UnicodeToCp437(ch);
    EXPECT_TRUE(code.has_value());
    // A character without a code fails the test but still adds a 0, so later codes stay in their
    // columns.
    codes.push_back(code.value_or(0));
    i += static_cast<std::size_t>(length);
  }
  return codes;
}

TEST(ShowPanel, OnTheGraphicsScreenEachCharacterFillsItsCell) {
  const Machine seen = RunBody([](Machine&) {
    SetGraphicsMode();
    telskar::ShowPanel(telskar::AlignmentPanel);
  });
  ASSERT_EQ(seen.mode, display::Mode::kGraphics);
  for (int row = 1; row <= 25; ++row) {
    // Row 25 gets an empty list, so the size test below expects blank bytes in all its columns, as
    // it does in columns 79-80 of the panel's rows.
    const std::vector<std::uint8_t> codes =
        row <= 24 ? ToCodes(support::kAlignmentRows[row - 1]) : std::vector<std::uint8_t>{};
    ASSERT_EQ(codes.size(), row <= 24 ? 78U : 0U);
    for (int column = 1; column <= 80; ++column) {
      for (int line = 0; line < 8; ++line) {
        const std::uint8_t want = column <= static_cast<int>(codes.size())
                                      ? display::kFont8x8[codes[column - 1]][line]
                                      : 0;
        const std::uint8_t got = seen.bitmap[((row - 1) * 8 + line) * 80 + (column - 1)];
        ASSERT_EQ(got, want) << "row " << row << ", column " << column << ", line " << line;
      }
    }
  }
  EXPECT_EQ(seen.cursor.row, 24);
  EXPECT_EQ(seen.cursor.column, 79);
}

}  // namespace
