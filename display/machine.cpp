/*
 * Builds the emulated PC's start-up state and gives access to its cells, pixels and keys.
 * Characters and attributes go through text_buffer(), so the adapter decides which of the two
 * arrays is touched. Keys pass through a ring: PressKey adds at the tail, TakeKey removes from the
 * head and PeekKey only looks. Nothing here moves generation, so whoever changes the picture must
 * call Touch for front-ends to redraw.
 */
#include "display/machine.h"

#include <cassert>

#include "display/cp437.h"

namespace display {

std::optional<Adapter> ParseAdapter(std::string_view name) {
  if (name == "cga") return Adapter::kCga;
  if (name == "ega") return Adapter::kEga;
  if (name == "vga") return Adapter::kVga;
  if (name == "mda") return Adapter::kMda;
  if (name == "ega-mono") return Adapter::kEgaMono;
  return std::nullopt;
}

std::string_view AdapterName(Adapter adapter) {
  switch (adapter) {
    case Adapter::kCga:
      return "cga";
    case Adapter::kEga:
      return "ega";
    case Adapter::kVga:
      return "vga";
    case Adapter::kMda:
      return "mda";
    case Adapter::kEgaMono:
      return "ega-mono";
  }
  return "cga";
}

bool IsColor(Adapter adapter) {
  return adapter == Adapter::kCga || adapter == Adapter::kEga || adapter == Adapter::kVga;
}

Machine::Machine(Adapter adapter, bool graphics_shown)
    : adapter_(adapter), graphics_shown_(graphics_shown) {
  // Mode 3 on a colour display, mode 7 on a monochrome one, with the BIOS's cursor for each.
  cursor.start_line = is_color() ? 6 : 11;
  cursor.stop_line = is_color() ? 7 : 12;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) SetCell(row, column, ' ', 0x07);
  }
  bios_data[0x49] = is_color() ? 3 : 7;  // video mode
  bios_data[0x4A] = kColumns;            // columns
  bios_data[0x4C] = 0x00;                // regen buffer size, 4000 bytes
  bios_data[0x4D] = 0x10;
  // Low byte first: 0xD4 here and 0x03 in the next byte read as 0x03D4.
  bios_data[0x63] = is_color() ? 0xD4 : 0xB4;  // CRT controller port 0x3D4 or 0x3B4
  bios_data[0x64] = 0x03;
  bios_data[0x65] = 0x29;  // mode control register: the same for mode 3 and mode 7
  bios_data[0x84] = kRows - 1;
  RecordCursorShape();
  // Copied once the shape is set, since SetMode and End restore the cursor's scan lines from it.
  startup_cursor = cursor;
}

void Machine::RecordCursorShape() {
  bios_data[0x60] = static_cast<std::uint8_t>(cursor.stop_line);
  bios_data[0x61] = static_cast<std::uint8_t>(cursor.start_line | (cursor.visible ? 0 : 0x20));
}

bool Machine::PressKey(Key key) {
  // Counted before the full check, so even a dropped press ends a wait.
  ++press_count_;
  if (key_count_ == kKeyBufferSize) {
    bell = true;
    return false;
  }
  // The tail is derived from head and count: head 13 with 4 keys held stores at 17 % 15 = 2.
  keys_[(key_head_ + key_count_) % kKeyBufferSize] = key;
  ++key_count_;
  return true;
}

void Machine::PressWithoutKey() {
  ++press_count_;
}

std::optional<Key> Machine::TakeKey() {
  if (key_count_ == 0) return std::nullopt;
  Key key = keys_[key_head_];
  key_head_ = (key_head_ + 1) % kKeyBufferSize;
  --key_count_;
  return key;
}

std::optional<Key> Machine::PeekKey(int index) const {
  // Index 0 is the oldest key, the one TakeKey would return next.
  if (index < 0 || index >= key_count_) return std::nullopt;
  return keys_[(key_head_ + index) % kKeyBufferSize];
}

std::uint8_t Machine::CharAt(int row, int column) const {
  assert(row >= 1 && row <= kRows && column >= 1 && column <= kColumns);
  // A row is 80 cells of 2 bytes: row 2, column 3 is at 160 + 4 = 164, its attribute at 165.
  return text_buffer()[(row - 1) * 160 + (column - 1) * 2];
}

std::uint8_t Machine::AttributeAt(int row, int column) const {
  assert(row >= 1 && row <= kRows && column >= 1 && column <= kColumns);
  return text_buffer()[(row - 1) * 160 + (column - 1) * 2 + 1];
}

void Machine::SetCell(int row, int column, std::uint8_t character, std::uint8_t attr) {
  assert(row >= 1 && row <= kRows && column >= 1 && column <= kColumns);
  std::uint8_t* cell =
      text_buffer() + static_cast<std::ptrdiff_t>((row - 1) * 160 + (column - 1) * 2);
  cell[0] = character;
  cell[1] = attr;
}

bool Machine::Pixel(int x, int y) const {
  assert(x >= 0 && x < kWidthPx && y >= 0 && y < kHeightPx);
  return (bitmap[y * (kWidthPx / 8) + x / 8] >> (7 - x % 8)) & 1;
}

void Machine::SetPixel(int x, int y) {
  assert(x >= 0 && x < kWidthPx && y >= 0 && y < kHeightPx);
  // Only lights pixels, keeping the byte's others: x = 10 sets 0x20 in the row's byte 1.
  bitmap[y * (kWidthPx / 8) + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

std::string Machine::RowText(int row) const {
  std::string bytes;
  for (int column = 1; column <= kColumns; ++column)
    bytes += static_cast<char>(CharAt(row, column));
  // Converted as a whole row; characters outside ASCII take several bytes, so the length is not
  // the column count.
  return Cp437ToUtf8(bytes);
}

}  // namespace display
