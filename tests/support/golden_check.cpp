/*
 * Compares what a run left in memory with a golden screen and, on a difference, builds a failure
 * message that shows where. Both checks decide on the raw bytes or bits; the UTF-8 rows and hex
 * digits serve only the message.
 */
#include "support/golden_check.h"

#include <cstdio>
#include <sstream>
#include <string>

namespace support::golden {

::testing::AssertionResult SameCells(const TextScreen& expected, const std::uint8_t* buffer) {
  // Starting from a copy keeps the golden buffer and cursor, so only the cells are compared here.
  TextScreen seen = expected;
  // Cell 80, the first of row 2, comes from bytes 160 and 161.
  for (int i = 0; i < 2000; ++i) seen.cells[i] = {buffer[2 * i], buffer[2 * i + 1]};
  if (seen.cells == expected.cells) return ::testing::AssertionSuccess();
  const std::vector<std::string> want = RowsUtf8(expected), got = RowsUtf8(seen);
  std::ostringstream out;
  out << "the screen is not the golden one (each differing row: expected, observed; attributes "
         "as two hex digits a cell)\n";
  for (int row = 1; row <= 25; ++row) {
    bool differs = false;
    std::ostringstream attrs_want, attrs_got;
    for (int column = 1; column <= 80; ++column) {
      const Cell e = expected.at(row, column), o = seen.at(row, column);
      // Compares codes, not printed text: two different codes that both print as "?" still mark
      // the row.
      differs = differs || !(e == o);
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", e.attribute);
      attrs_want << hex;
      std::snprintf(hex, sizeof hex, "%02X", o.attribute);
      attrs_got << hex;
    }
    if (!differs) continue;
    out << "row " << row << "\n  expected |" << want[row - 1] << "|\n  observed |" << got[row - 1]
        << "|\n  expected " << attrs_want.str() << "\n  observed " << attrs_got.str() << "\n";
  }
  return ::testing::AssertionFailure() << out.str();
}

::testing::AssertionResult SameBits(const Bitmap& expected, const std::vector<std::uint8_t>& seen) {
  // The loops below index both pictures alike, so the sizes must agree first.
  if (seen.size() != expected.size()) {
    return ::testing::AssertionFailure()
           << "a picture of " << seen.size() << " bytes, not " << expected.size();
  }
  int differing = 0;
  std::ostringstream first;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int mask = 0x80 >> (x % 8);
      const bool e = (expected[y * 80 + x / 8] & mask) != 0, o = (seen[y * 80 + x / 8] & mask) != 0;
      if (e == o) continue;
      // Every differing pixel is counted, but only the first ten are listed, each with the state
      // the golden bitmap has there.
      if (++differing <= 10) first << " (" << x << ", " << y << ") " << (e ? "lit" : "dark");
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ from the golden bitmap;"
                                       << " expected at the first:" << first.str();
}

}  // namespace support::golden
