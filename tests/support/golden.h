// The golden screens of tests/golden/, written there from the program's tables by a generator
// of their own: the one expectation that every run of the program (headless, window, browser,
// the PC) is held to. Reading them; support/golden_check.h compares a screen with them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace support::golden {

struct Cell {
  std::uint8_t character = 0;
  std::uint8_t attribute = 0;
  bool operator==(const Cell&) const = default;
};

// Where the cursor stands and what it looks like; no row and column where a hidden cursor's
// place is not part of the screen.
struct Cursor {
  std::optional<int> row;
  std::optional<int> column;
  bool visible = false;
  int start_line = 0;
  int stop_line = 0;
};

enum class Buffer { kColour, kMono };

struct TextScreen {
  std::array<Cell, 2000> cells{};  // row by row, 80 a row
  Buffer buffer = Buffer::kColour;
  Cursor cursor;
  const Cell& at(int row, int column) const { return cells[(row - 1) * 80 + (column - 1)]; }
};

// 200 rows of 640 pixels, 80 bytes a row, the leftmost pixel in a byte's top bit.
using Bitmap = std::vector<std::uint8_t>;

// The folder of the golden screens.
std::string Folder();
// tests/golden/NAME.screen and NAME.bits; a file that is missing or malformed throws
// std::runtime_error, saying which and why.
TextScreen LoadText(const std::string& name);
Bitmap LoadBitmap(const std::string& name);

// The screen's code page 437 characters as UTF-8, one string a row (the eight frame and shade
// characters and printable ASCII; the screens hold no others).
std::vector<std::string> RowsUtf8(const TextScreen& screen);
// One character's UTF-8 spelling as the golden screens write it ("?" for any other code).
std::string Utf8Of(std::uint8_t code);

}  // namespace support::golden
