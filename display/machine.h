// The emulated PC as plain state: which adapter is fitted, its text buffers laid out as the PC's
// (character byte, then attribute byte), the 640 x 200 bitmap, the cursor, the colours, the BIOS
// data bytes and the keyboard buffer. No I/O: every front-end and every test runs it unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "display/screen.h"

namespace display {

enum class Adapter { kCga, kEga, kVga, kMda, kEgaMono };

// "cga", "ega", "vga", "mda", "ega-mono"; nullopt for anything else.
std::optional<Adapter> ParseAdapter(std::string_view name);
std::string_view AdapterName(Adapter adapter);
// Whether the adapter drives a colour display (and so has the colour buffer at 0xB800).
bool IsColor(Adapter adapter);

inline constexpr int kKeyBufferSize = 15;  // as the BIOS keeps it

// The screen's state (display/port.h) is the operations', which this machine holds for them.
class Machine : public Screen {
 public:
  // A machine just after the BIOS set the adapter's start-up text mode: blank screen in 7 on 0,
  // cursor at the top left in the mode's shape, BIOS bytes to match.
  explicit Machine(Adapter adapter = Adapter::kCga, bool graphics_shown = true);

  Adapter adapter() const { return adapter_; }
  bool is_color() const { return IsColor(adapter_); }
  // Whether the graphics mode can be entered: a colour display on a front-end that shows pixels.
  bool graphics_available() const { return is_color() && graphics_shown_; }
  // A front-end whose room for the picture comes and goes (a terminal resized) says so before
  // each look at the keys, so that the graphics mode is granted as things are when it is asked.
  void set_graphics_shown(bool shown) { graphics_shown_ = shown; }

  // What a colour display shows around the picture (+16: bright background).
  std::uint8_t border_register = 0;

  std::array<std::uint8_t, kColorBufferBytes> color_buffer{};
  std::array<std::uint8_t, kMonoBufferBytes> mono_buffer{};
  // Row-major, 80 bytes a row, bit 7 of each byte leftmost.
  std::array<std::uint8_t, kWidthPx / 8 * kHeightPx> bitmap{};
  std::array<std::uint8_t, kBiosDataBytes> bios_data{};

  // The keyboard.
  // Adds a key press: the key goes into the buffer unless it is full. Returns false if dropped.
  bool PressKey(Key key);
  // A press that puts nothing in the buffer: Shift, Ctrl, Alt, Ctrl+Break.
  void PressWithoutKey();
  std::optional<Key> TakeKey();
  int pending_keys() const { return key_count_; }
  std::optional<Key> PeekKey(int index) const;
  // Counts every press, buffered or not; a wait ends when it moves.
  std::uint64_t press_count() const { return press_count_; }
  // Set when a press was dropped on a full buffer; the front-end rings once and clears it.
  bool bell = false;

  // Reading the screen, for front-ends and tests.
  // The text buffer the display shows: the colour buffer on colour adapters, else the monochrome.
  std::uint8_t* text_buffer() { return is_color() ? color_buffer.data() : mono_buffer.data(); }
  const std::uint8_t* text_buffer() const {
    return is_color() ? color_buffer.data() : mono_buffer.data();
  }
  std::uint8_t CharAt(int row, int column) const;
  std::uint8_t AttributeAt(int row, int column) const;
  void SetCell(int row, int column, std::uint8_t character, std::uint8_t attr);
  bool Pixel(int x, int y) const;
  void SetPixel(int x, int y);
  // One text row of the shown buffer as UTF-8 (code 0 shown as a blank).
  std::string RowText(int row) const;

  // Bumped by every change of what the screen shows; front-ends redraw when it moves.
  std::uint64_t generation = 0;
  // Bumped by every blanking of the whole text screen, which a front-end may then show by
  // clearing its display rather than cell by cell.
  std::uint64_t text_clears = 0;
  void Touch() { ++generation; }

  // The shape and mode the program found at start, given back by EndProgram.
  Mode startup_mode = Mode::kText;
  Cursor startup_cursor;

  // Writes the BIOS's record of the cursor shape (0x0460 stop, 0x0461 start, bit 5 = hidden).
  void RecordCursorShape();

 private:
  Adapter adapter_;
  bool graphics_shown_;
  std::array<Key, kKeyBufferSize> keys_{};
  int key_head_ = 0;
  int key_count_ = 0;
  std::uint64_t press_count_ = 0;
};

}  // namespace display
