#include "display/frontends/window/farewell.h"

#include <algorithm>
#include <vector>

#include "display/cp437.h"

namespace display::window {
namespace {

// Blank on the screen: the space, code 0 (which the adapter shows as a blank) and 255.
bool IsBlank(std::uint8_t character) {
  return character == 0x00 || character == 0x20 || character == 0xFF;
}

}  // namespace

std::string FarewellText(const Machine& machine) {
  if (machine.mode != Mode::kText) return "";
  struct Line {
    int row, first, last;  // columns of the first and last non-blank characters
  };
  std::vector<Line> lines;
  for (int row = 1; row <= kRows; ++row) {
    int first = 0, last = 0;
    for (int column = 1; column <= kColumns; ++column) {
      if (IsBlank(machine.CharAt(row, column))) continue;
      if (first == 0) first = column;
      last = column;
    }
    if (first != 0) lines.push_back(Line{row, first, last});
  }
  int indent = kColumns;
  for (const Line& line : lines) indent = std::min(indent, line.first);
  std::string text;
  for (const Line& line : lines) {
    std::string bytes;
    for (int column = indent; column <= line.last; ++column) {
      const std::uint8_t character = machine.CharAt(line.row, column);
      bytes += static_cast<char>(IsBlank(character) ? ' ' : character);
    }
    text += Cp437ToUtf8(bytes) + "\n";
  }
  return text;
}

}  // namespace display::window
