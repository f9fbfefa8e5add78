/*
 * Turns machine screens and lists of placed texts into the same form, a vector of row strings, so
 * that SameText can compare them. Rows and columns count from 1 on the screen and from 0 in the
 * strings.
 */
#include "support/screen_text.h"

#include <sstream>

namespace support {

std::string RowBytes(const display::Machine& machine, int row) {
  std::string text;
  for (int column = 1; column <= display::kColumns; ++column) {
    text += static_cast<char>(machine.CharAt(row, column));
  }
  return text;
}

std::vector<std::string> TextRows(const display::Machine& machine) {
  std::vector<std::string> rows;
  for (int row = 1; row <= display::kRows; ++row) rows.push_back(RowBytes(machine, row));
  return rows;
}

std::vector<std::string> ScreenWith(const std::vector<Placed>& texts) {
  std::vector<std::string> rows(display::kRows, std::string(display::kColumns, ' '));
  // Overwrites as many characters as it inserts, so a row keeps its width. The text must end by
  // the last column, or the row would grow; where texts overlap, the later one wins.
  for (const Placed& p : texts) rows[p.row - 1].replace(p.column - 1, p.text.size(), p.text);
  return rows;
}

::testing::AssertionResult SameText(const std::vector<std::string>& expected,
                                    const std::vector<std::string>& observed) {
  if (expected == observed) return ::testing::AssertionSuccess();
  std::ostringstream out;
  out << "screens differ (row: expected | observed, * where they differ)\n";
  // Runs to the longer of the two, with a missing row shown as empty.
  for (std::size_t i = 0; i < expected.size() || i < observed.size(); ++i) {
    const std::string e = i < expected.size() ? expected[i] : "";
    const std::string o = i < observed.size() ? observed[i] : "";
    out << (e == o ? ' ' : '*') << (i + 1 < 10 ? " " : "") << i + 1 << ": |" << e << "| |" << o
        << "|\n";
  }
  return ::testing::AssertionFailure() << out.str();
}

}  // namespace support
