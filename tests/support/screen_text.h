// A text screen of the emulated machine as the tests compare it: rows of raw code page 437
// bytes, screens built from placed texts, and a failure that shows both screens side by side.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/machine.h"

namespace support {

// The characters of a row (1-25) of the shown text buffer.
std::string RowBytes(const display::Machine& machine, int row);
// A whole text screen as 25 rows of 80 characters.
std::vector<std::string> TextRows(const display::Machine& machine);

// Rows 1-25 blank but for the given texts, each at (row, column).
struct Placed {
  int row;
  int column;
  std::string text;
};
std::vector<std::string> ScreenWith(const std::vector<Placed>& texts);

// Equal screens, or both printed side by side with the differing rows marked.
::testing::AssertionResult SameText(const std::vector<std::string>& expected,
                                    const std::vector<std::string>& observed);

}  // namespace support
