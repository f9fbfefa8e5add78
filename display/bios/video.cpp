// The BIOS port's video: the card through its BIOS (INT 10h) and, for the graphics mode's pixels
// and glyphs, its memory at 0xB800. The real card is the machine here: nothing is kept of the
// screen but what the operations keep.
#include "display/bios/devices.h"
#include "display/bios/rules.h"
#include "display/font.h"
#include "display/port.h"

namespace display::bios {
namespace {

constexpr uint16_t kCursorShape = 0x60;  // stop line, then start line (bit 5: hidden)
constexpr uint16_t kRowsLessOne = 0x84;  // EGA and later: the rows of the text mode, less one
constexpr uint8_t kHiddenCursor = 0x20;
constexpr uint8_t kGraphicsMode = 6;
constexpr int kRowBytes = kWidthPx / 8;

// What the BIOS said at start, and the mode set since. Every field is set by StartVideo, so
// that all of it is zeros in the image (no bytes of it in the .COM).
struct Card {
  DisplayKind kind;
  port::VideoMode startup;
  bool has_rows;  // an EGA or later, which keeps the rows at 0040:0084
  uint16_t startup_cursor;
  uint8_t text_mode;
  uint8_t current_mode;
  bool has_color_buffer;  // the colour display's (0xB800) or a second such display's
  bool has_mono_buffer;   // the monochrome display's (0xB000) or a second such display's
};
Card card;
Screen screen;

// INT 10h AH=0Fh: the mode (bit 7, the BIOS's "memory not cleared", aside) and the columns.
Registers& AskMode() {
  return Video(0x0F00);
}

uint8_t Rows() {
  return card.has_rows ? static_cast<uint8_t>(FarByte(kBiosDataSegment, kRowsLessOne) + 1) : 25;
}

// What the video BIOS says of itself and its display.
VideoAnswers AskDisplay() {
  VideoAnswers answers;
  const Registers& code = Video(0x1A00);
  answers.has_display_code = Low(code.ax) == 0x1A;
  answers.display_code = Low(code.bx);
  answers.second_display_code = High(code.bx);
  // BL comes back changed where an EGA or later answers: BH 0 colour, 1 monochrome.
  const Registers& ega = Video(0x1200, 0xFF10);
  answers.has_ega_info = Low(ega.bx) != 0x10;
  answers.ega_mono = High(ega.bx);
  answers.mode = Low(AskMode().ax) & 0x7F;
  return answers;
}

void ShapeHardwareCursor(bool visible, int start_line, int stop_line) {
  const auto start = static_cast<uint8_t>(start_line | (visible ? 0 : kHiddenCursor));
  Video(0x0100, 0, Word(start, static_cast<uint8_t>(stop_line)));
}

void SetVideoMode(uint8_t mode) {
  Video(mode);
  card.current_mode = Low(AskMode().ax) & 0x7F;
}

bool InGraphicsMode(uint8_t mode) {
  return mode >= 4 && mode != 7;
}

}  // namespace

void StartVideo() {
  const Registers& mode = AskMode();
  card.startup.number = Low(mode.ax) & 0x7F;
  card.startup.columns = High(mode.ax);
  card.current_mode = card.startup.number;
  card.startup_cursor = FarWord(kBiosDataSegment, kCursorShape);
  const VideoAnswers display = AskDisplay();
  card.has_rows = display.has_ega_info;
  card.startup.rows = Rows();
  const bool mono = MonochromeDisplay(display);
  // An EGA (or VGA) on a monochrome display knows only reverse video as a lit background.
  card.kind = !mono                                           ? DisplayKind::kColor
              : display.has_ega_info && display.ega_mono == 1 ? DisplayKind::kEgaMono
                                                              : DisplayKind::kMono;
  card.text_mode = mono ? 7 : 3;
  // Only a display that is there has its buffer poked: memory at the other segment may be
  // anything (upper memory a driver was loaded into).
  card.has_color_buffer = !mono || HasSecondDisplay(display, false);
  card.has_mono_buffer = mono || HasSecondDisplay(display, true);

  // The operations' text mode is 80 x 25; any other mode at start is left by the first
  // SetTextMode.
  const uint8_t number = card.startup.number;
  const bool in_text = (number == 2 || number == 3 || number == 7) && card.startup.rows == 25;
  screen.mode = in_text ? Mode::kText : Mode::kGraphics;
  screen.cursor.start_line = High(card.startup_cursor) & 0x1F;
  screen.cursor.stop_line = Low(card.startup_cursor) & 0x1F;
  // The run owns the screen: its cursor is hidden until the program asks for it.
  screen.cursor.visible = false;
  ShapeHardwareCursor(false, screen.cursor.start_line, screen.cursor.stop_line);
}

void SetStartupModeAgain() {
  SetVideoMode(card.startup.number);
  // 43 rows on an EGA, 50 on a VGA: the 8 x 8 font; 28 on a VGA: the 8 x 14 font. Each set
  // after the mode, which cleared the screen.
  if (card.startup.rows == 43 || card.startup.rows == 50) Video(0x1112);
  if (card.startup.rows == 28) Video(0x1111);
}

void GiveBackCursor() {
  // In a graphics mode the BIOS shapes no cursor: its record alone is given back.
  if (InGraphicsMode(card.current_mode)) {
    FarWordSet(kBiosDataSegment, kCursorShape, card.startup_cursor);
  } else {
    Video(0x0100, 0, card.startup_cursor);
  }
}

}  // namespace display::bios

namespace display::port {

using bios::card;
using bios::FarByteSet;
using bios::screen;
using bios::Video;
using bios::Word;

Screen& State() {
  return screen;
}

DisplayKind Kind() {
  return card.kind;
}

bool SetMode(Mode mode) {
  if (mode == Mode::kGraphics) {
    if (card.kind != DisplayKind::kColor) return false;
    bios::SetVideoMode(bios::kGraphicsMode);
    return card.current_mode == bios::kGraphicsMode;
  }
  bios::SetVideoMode(card.text_mode);
  // Mode 3 on a card that came up in mode 2 shows colour; the BIOS leaves the cursor's shape of
  // the mode, which the operations give back as the start-up one.
  screen.cursor.start_line = bios::High(card.startup_cursor) & 0x1F;
  screen.cursor.stop_line = bios::Low(card.startup_cursor) & 0x1F;
  bios::ShapeHardwareCursor(screen.cursor.visible, screen.cursor.start_line,
                            screen.cursor.stop_line);
  return true;
}

void PlaceCursor(int row, int column) {
  // Column 81 (the wrap pending) has no place on the card: the cursor waits in column 80.
  const int shown = column > kColumns ? kColumns : column;
  Video(0x0200, 0, 0, Word(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(shown - 1)));
}

void WriteCell(int row, int column, uint8_t code, uint8_t attribute) {
  if (screen.mode == Mode::kGraphics) {
    // A cell's 8 lines start on an even row: 4 in each bank, 80 bytes apart.
    const uint8_t* glyph = kFont8x8[code].data();
    auto at = static_cast<uint16_t>((row - 1) * 4 * bios::kRowBytes + column - 1);
    for (int line = 0; line < 8; line += 2, at = static_cast<uint16_t>(at + bios::kRowBytes)) {
      FarByteSet(kColorSegment, at, glyph[line]);
      FarByteSet(kColorSegment, static_cast<uint16_t>(at + bios::kOddRowsOffset), glyph[line + 1]);
    }
    return;
  }
  PlaceCursor(row, column);
  Video(Word(0x09, code), attribute, 1);
}

void ScrollUp(int top, int bottom, int lines, uint8_t attribute) {
  if (screen.mode == Mode::kGraphics && top == 1 && bottom == kRows && lines == 0) {
    bios::FarFill(kColorSegment, 0, 0, kColorBufferBytes);
    return;
  }
  const uint8_t fill = screen.mode == Mode::kGraphics ? 0 : attribute;
  Video(Word(0x06, static_cast<uint8_t>(lines)), Word(fill, 0),
        Word(static_cast<uint8_t>(top - 1), 0),
        Word(static_cast<uint8_t>(bottom - 1), kColumns - 1));
}

void ShapeCursor(bool visible, int start_line, int stop_line) {
  bios::ShapeHardwareCursor(visible, start_line, stop_line);
}

void SetBorder(uint8_t value) {
  Video(0x0B00, value);
}

// A row's run: its first and last bytes in part, the whole bytes between filled.
void SetPixels(int x, int y, int count) {
  const uint16_t row = bios::CgaRowOffset(y);
  const int end = x + count;  // one past the last pixel
  const auto first = static_cast<uint16_t>(row + (x >> 3));
  const auto last = static_cast<uint16_t>(row + ((end - 1) >> 3));
  const auto head = static_cast<uint8_t>(0xFF >> (x & 7));
  const auto tail = static_cast<uint8_t>(0xFF << (7 - ((end - 1) & 7)));
  if (first == last) {
    bios::FarOr(kColorSegment, first, static_cast<uint8_t>(head & tail));
    return;
  }
  bios::FarOr(kColorSegment, first, head);
  if (last - first > 1) {
    bios::FarFill(kColorSegment, static_cast<uint16_t>(first + 1), 0xFF,
                  static_cast<uint16_t>(last - first - 1));
  }
  bios::FarOr(kColorSegment, last, tail);
}

// A column's run: the rows of each bank, every other row, 80 bytes apart.
void SetColumnPixels(int x, int y, int count, int step) {
  const int top = step > 0 ? y : y - (count - 1);
  const auto bit = static_cast<uint8_t>(0x80 >> (x & 7));
  const int column = x >> 3;
  const int first_bank_rows = (count + 1) / 2;  // rows top, top + 2, ...
  bios::FarOrEvery(kColorSegment, static_cast<uint16_t>(bios::CgaRowOffset(top) + column),
                   bios::kRowBytes, bit, static_cast<uint16_t>(first_bank_rows));
  if (count > 1) {
    bios::FarOrEvery(kColorSegment, static_cast<uint16_t>(bios::CgaRowOffset(top + 1) + column),
                     bios::kRowBytes, bit, static_cast<uint16_t>(count / 2));
  }
}

void PokeText(uint16_t segment, int offset, uint8_t code) {
  const bool there = segment == kColorSegment ? card.has_color_buffer : card.has_mono_buffer;
  if (there) FarByteSet(segment, static_cast<uint16_t>(offset), code);
}

uint8_t BiosByte(int offset) {
  return bios::FarByte(bios::kBiosDataSegment, static_cast<uint16_t>(offset));
}

VideoMode StartupMode() {
  return card.startup;
}

VideoMode CurrentMode() {
  const bios::Registers& mode = bios::AskMode();
  return VideoMode{static_cast<uint8_t>(bios::Low(mode.ax) & 0x7F), bios::High(mode.ax),
                   bios::Rows()};
}

Mode SetStartupMode() {
  bios::SetStartupModeAgain();
  return bios::InGraphicsMode(card.current_mode) ? Mode::kGraphics : Mode::kText;
}

}  // namespace display::port
