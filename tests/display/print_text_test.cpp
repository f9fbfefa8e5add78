// PrintText's rules: where text lands, wrapping, the three endings, zones and scrolling.
#include <gtest/gtest.h>

#include <string>

#include "display/font.h"
#include "display/machine.h"
#include "display/services.h"
#include "support/run.h"
#include "support/screen_text.h"

namespace {

using display::Machine;
using support::RowBytes;
using support::RunKeepingState;

// A row filled with a marker so that scrolling shows which row went where.
void MarkRows(Machine& m) {
  // Row 1 is filled with 'A', row 2 with 'B' and so on to 'Y' in row 25, so a letter found later
  // tells the row it came from.
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col)
      m.SetCell(row, col, static_cast<std::uint8_t>('A' + row - 1), 0x07);
  }
}

TEST(PrintText, WritesAtTheCursorInTheCurrentAttribute) {
  Machine m;
  RunKeepingState(m, [] {
    SetColor(14, 1);
    Locate(5, 10);
    PrintText("abc", Ending::kNothing);
  });
  // The string counts from 0 and the screen from 1, so column 10 is at index 9.
  EXPECT_EQ(RowBytes(m, 5).substr(9, 3), "abc");
  for (int col = 10; col <= 12; ++col) EXPECT_EQ(m.AttributeAt(5, col), 0x1E) << col;
  // The cell after the text keeps the start-up attribute: SetColor alone recolours nothing, only
  // printing does.
  EXPECT_EQ(m.AttributeAt(5, 13), 0x07);
  EXPECT_EQ(m.cursor.row, 5);
  EXPECT_EQ(m.cursor.column, 13);
}

TEST(PrintText, MovesToTheNextRowFirstWhenTheTextDoesNotFit) {
  struct Case {
    int column;
    int length;
    int expect_row;
    int expect_column;  // where the text begins
  };
  // The last column needed is column + length - 1: 71 + 10 - 1 = 80 still fits, 72 + 10 - 1 = 81
  // does not.
  const Case cases[] = {
      {71, 10, 3, 71},  // ends exactly in column 80: fits
      {72, 10, 4, 1},   // one too long: whole text to the next row
      {1, 85, 3, 1},    // from column 1 it is never moved; it wraps instead
  };
  for (const Case& c : cases) {
    Machine m;
    const std::string text(static_cast<std::size_t>(c.length), 'x');
    RunKeepingState(m, [&] {
      Locate(3, c.column);
      PrintText(text, Ending::kNothing);
    });
    EXPECT_EQ(m.CharAt(c.expect_row, c.expect_column), 'x') << "column " << c.column;
    // A blank to the left shows that the text begins here and not earlier; column 1 has no cell to
    // its left.
    if (c.expect_column > 1) {
      EXPECT_EQ(m.CharAt(c.expect_row, c.expect_column - 1), ' ');
    }
    // The text moves as a whole, so no part of it may be left behind on row 3.
    if (c.expect_row == 4) {
      EXPECT_EQ(RowBytes(m, 3), std::string(80, ' '));
    }
  }
}

TEST(PrintText, ACharacterAfterColumn80GoesToTheNextRow) {
  Machine m;
  RunKeepingState(m, [] {
    Locate(2, 1);
    // 81 characters starting in column 1 are not moved first; the last one wraps alone.
    PrintText(std::string(80, 'a') + "b", Ending::kNothing);
  });
  EXPECT_EQ(RowBytes(m, 2), std::string(80, 'a'));
  EXPECT_EQ(m.CharAt(3, 1), 'b');
  EXPECT_EQ(m.cursor.row, 3);
  EXPECT_EQ(m.cursor.column, 2);
}

TEST(PrintText, AFullRowFollowedByEndOfLineGivesNoBlankRow) {
  Machine m;
  RunKeepingState(m, [] {
    Locate(2, 1);
    // The 80 characters fill row 2 and the end-of-line then moves on by one row only, so "b" lands
    // on row 3 and not on row 4.
    PrintText(std::string(80, 'a'), Ending::kEndOfLine);
    PrintText("b", Ending::kNothing);
  });
  EXPECT_EQ(m.CharAt(3, 1), 'b');
  EXPECT_EQ(m.CharAt(4, 1), ' ');
}

TEST(PrintText, EndOfLineGoesToColumn1OfTheNextRow) {
  Machine m;
  RunKeepingState(m, [] {
    Locate(7, 30);
    PrintText("x", Ending::kEndOfLine);
  });
  EXPECT_EQ(m.cursor.row, 8);
  EXPECT_EQ(m.cursor.column, 1);
}

TEST(PrintText, NextZoneFillsBlanksUpToTheNextZoneAndEndsTheLineFrom57On) {
  struct Case {
    int start_column;
    std::string text;
    int expect_row;
    int expect_column;
  };
  // Zones begin in columns 1, 15, 29, 43 and 57. "abc" from column 20 ends before column 23, so
  // the next zone is at 29; from 57 on there is no further zone and the line ends.
  const Case cases[] = {
      {1, "ab", 5, 15},
      {4, " Red ", 5, 15},
      {4, " LtPurple ", 5, 15},
      {14, "", 5, 15},
      {15, "", 5, 29},
      {20, "abc", 5, 29},
      {29, "", 5, 43},
      {50, "", 5, 57},
      {56, "", 5, 57},
      {57, "", 6, 1},
      {60, "abc", 6, 1},
      {78, "abc", 6, 1},   // fills column 80, then the zone step ends the line
      {79, "abc", 6, 15},  // does not fit: printed on row 6 first, then the zone
  };
  for (const Case& c : cases) {
    Machine m;
    RunKeepingState(m, [&] {
      SetColor(2, 4);
      Locate(5, c.start_column);
      PrintText(c.text, Ending::kNextZone);
    });
    EXPECT_EQ(m.cursor.row, c.expect_row)
        << "from column " << c.start_column << " '" << c.text << "'";
    EXPECT_EQ(m.cursor.column, c.expect_column) << "from column " << c.start_column;
    // Only where the cursor stayed on row 5 do the blanks run from the text to the cursor's
    // column.
    if (c.expect_row == 5) {
      // The blanks are written in the current colours.
      const int after_text = c.start_column + static_cast<int>(c.text.size());
      // For " Red " from column 4 the text ends in column 8, so columns 9 to 14 must be blanks in
      // 4 * 16 + 2 = 0x42.
      for (int col = after_text; col < c.expect_column; ++col) {
        EXPECT_EQ(m.CharAt(5, col), ' ');
        EXPECT_EQ(m.AttributeAt(5, col), 0x42) << col;
      }
    }
  }
}

TEST(PrintText, EndOfLineOnRow24ScrollsRows1To24AndKeepsRow25) {
  Machine m;
  MarkRows(m);
  RunKeepingState(m, [] {
    Locate(24, 1);
    PrintText("new", Ending::kEndOfLine);
  });
  EXPECT_EQ(RowBytes(m, 1), std::string(80, 'B'));   // row 2 moved up
  EXPECT_EQ(RowBytes(m, 22), std::string(80, 'W'));  // row 23 moved up
  // "new" replaced the first three 'X' of row 24 before the scroll carried that row up to 23.
  EXPECT_EQ(RowBytes(m, 23), "new" + std::string(77, 'X'));
  EXPECT_EQ(RowBytes(m, 24), std::string(80, ' '));
  EXPECT_EQ(RowBytes(m, 25), std::string(80, 'Y'));
  EXPECT_EQ(m.cursor.row, 24);
  EXPECT_EQ(m.cursor.column, 1);
}

TEST(PrintText, EndOfLineOnRow25ScrollsRows1To24AndRow25NeverMoves) {
  Machine m;
  MarkRows(m);
  RunKeepingState(m, [] {
    Locate(25, 1);
    PrintText("z", Ending::kEndOfLine);
  });
  EXPECT_EQ(RowBytes(m, 1), std::string(80, 'B'));
  EXPECT_EQ(RowBytes(m, 24), std::string(80, ' '));
  // Only column 1 was overwritten by the "z"; the remaining 'Y' show that the scroll left this row
  // in place.
  EXPECT_EQ(RowBytes(m, 25), "z" + std::string(79, 'Y'));
}

TEST(PrintText, AFullRow24WithoutEndingDoesNotScroll) {
  Machine m;
  MarkRows(m);
  RunKeepingState(m, [] {
    Locate(24, 1);
    PrintText(std::string(80, '#'), Ending::kNothing);
  });
  // Filling column 80 does not by itself move to a next row, so row 1 still holds its own letter.
  EXPECT_EQ(RowBytes(m, 1), std::string(80, 'A'));
  EXPECT_EQ(RowBytes(m, 24), std::string(80, '#'));
}

TEST(PrintText, SeventyEightCharacterRowsWithEndOfLineFillRows1To23) {
  Machine m;
  RunKeepingState(m, [] {
    Locate(1, 1);
    for (int row = 1; row <= 23; ++row)
      PrintText(std::string(78, static_cast<char>('a' + row % 26)), Ending::kEndOfLine);
    // Printed without an end-of-line, because one on row 24 would scroll the first row away.
    PrintText(std::string(78, '*'), Ending::kNothing);
  });
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(RowBytes(m, row), std::string(78, static_cast<char>('a' + row % 26)) + "  ") << row;
  }
  EXPECT_EQ(m.cursor.row, 24);
  EXPECT_EQ(m.cursor.column, 79);
}

TEST(PrintText, InGraphicsModeEachCharacterReplacesItsWholeCell) {
  Machine m;
  RunKeepingState(m, [] {
    SetGraphicsMode();
    DrawLine(0, 0, 639, 199);  // pixels under the cells that the text will cover
    // Runs along the top pixel line of text row 2, which covers y = 8 to 15, so the blank printed
    // there has pixels to clear.
    DrawLine(0, 8, 639, 8);
    Locate(2, 1);
    PrintText(std::string(1, '\xDB') + " ", Ending::kNothing);  // full block, then a blank
  });
  // The highest bit of a font byte is the leftmost pixel, hence the shift by 7 - x.
  for (int y = 8; y < 16; ++y) {
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(m.Pixel(x, y), (display::kFont8x8[0xDB][y - 8] >> (7 - x)) & 1);
    for (int x = 8; x < 16; ++x) EXPECT_FALSE(m.Pixel(x, y)) << x << "," << y;
  }
  EXPECT_TRUE(m.Pixel(16, 8));  // the line beside the two cells is untouched
}

}  // namespace
