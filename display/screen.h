// What the display port, the operations and the emulated machine share: the screen's size, the
// mode, the cursor, a key of the keyboard buffer, what the operations keep between calls (the
// machine is one such screen), the display's kind, and the clock's deadline with no limit.
// Freestanding, as the port's contract is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace display {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr int kWidthPx = 640;
inline constexpr int kHeightPx = 200;
inline constexpr int kColorBufferBytes = 16 * 1024;  // the colour adapter's 16 KiB
inline constexpr int kMonoBufferBytes = 4 * 1024;    // the monochrome adapter's 4 KiB
inline constexpr std::uint32_t kBiosDataStart = 0x0400;
inline constexpr std::uint32_t kBiosDataBytes = 0x100;

enum class Mode { kText, kGraphics };

struct Cursor {
  int row = 1;     // 1-25
  int column = 1;  // 1-80, or 81 when the last print filled column 80 (the wrap is pending)
  bool visible = true;
  int start_line = 6;  // scan lines 0-31
  int stop_line = 7;
};

// One entry of the keyboard buffer: the character byte (0 for an extended key) and scan code.
struct Key {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  friend constexpr bool operator==(const Key&, const Key&) = default;
};

// What the operations keep from one call to the next. The port holds it, so that it lives as
// long as the screen it describes (the emulated machine is one); the operations write it, and
// the port reads what it needs of it (the mode and the cursor, to show them).
struct Screen {
  Mode mode = Mode::kText;
  Cursor cursor;
  int foreground = 7;  // 0-31 as last set
  int background = 0;  // 0-15 as last set
  int border = 0;      // 0-15 as last set
  std::uint8_t attribute = 0x07;
};

// The kind of display, which decides the attribute and whether there is a border.
enum class DisplayKind : std::uint8_t {
  kColor,    // a colour display: the colour buffer at 0xB800, a border
  kMono,     // a monochrome display on a monochrome adapter
  kEgaMono,  // an EGA on a monochrome display: of the lit backgrounds, reverse video alone
};

// Whether a foreground and a background colour make the monochrome display's reverse video, the
// one pair it shows dark on its lit background.
constexpr bool IsReversePair(int foreground, int background) {
  return foreground % 8 == 0 && background % 8 == 7;
}

// Milliseconds of the port's clock that no time reaches: the deadline of a wait with no limit.
inline constexpr std::int64_t kNoDeadline = INT64_MAX;

}  // namespace display
