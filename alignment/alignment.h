// The alignment test: a pattern of thin white lines, small crosses and sample words on the
// 640 x 200 graphics screen, or a notice where the display refuses that mode. Running it arms
// the error trap for the rest of the program: every later failure shows the same notice.
#pragma once

#include <cstdint>

namespace telskar {

// TRUE from the start of each run; FALSE once the notice has been shown.
extern std::int16_t GraphicsOk;

// The whole test: panel, key, pattern, key; returns in the 80 x 25 text mode.
void RunAlignmentTest();
// The trap handler armed by RunAlignmentTest: the notice, a wait of at most 30 s, ResumeNext.
void OnGraphicsError();
// The sixteen long lines: the frame, the 4 x 4 fields and the two X's.
void DrawLineGrid();
// A DrawCrossPair at each of the 17 x 9 grid points, column by column from the left.
void DrawCrossGrid();
// Two plus signs, 5 x 3 pixels, centred on (x, y) and on (x, y + 14).
void DrawCrossPair(std::int16_t x, std::int16_t y);
// "test" in the rows 2, 11, 15 and 24.
void DrawTestWords();
// "test" in the columns 2, 33, 45 and 76 of the row.
void PrintTestRow(std::int16_t row);
// "test" at the row and column, no end-of-line.
void PrintTestWord(std::int16_t row, std::int16_t column);

}  // namespace telskar
