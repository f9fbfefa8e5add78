// The display port of the PC itself: the operations' calls carried out by the card's BIOS
// (INT 10h), the keyboard's (INT 16h and a hook on INT 09h) and DOS (INT 21h). The real card is
// the machine here: nothing is kept of the screen but what the operations keep.
#include "display/bios/bios.h"
#include "display/bios/pc.h"
#include "display/font.h"
#include "display/port.h"

namespace display::bios {
namespace {

constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kTickCount = 0x6C;
constexpr uint16_t kCursorShape = 0x60;  // stop line, then start line (bit 5: hidden)
constexpr uint16_t kRowsLessOne = 0x84;  // EGA and later: the rows of the text mode, less one
constexpr uint8_t kHiddenCursor = 0x20;

// The vectors the run takes: INT 09h (the keyboard), 1Bh (the BIOS's Ctrl+Break), 23h (DOS's
// Ctrl+C), and 1Fh (the graphics mode's glyphs 128-255) where the BIOS left it empty.
enum Taken : uint8_t { kKeyboard, kBreak, kControlC, kGraphicsFont, kTakenCount };
constexpr uint8_t kVectors[kTakenCount] = {0x09, 0x1B, 0x23, 0x1F};

// The run's state: what the BIOS said at start, the vectors taken, the keyboard's presses.
// Every field is set by Start(), so the record is all zeros in the image (no bytes of it in the
// .COM); only the operations' state starts as its type says.
struct Run {
  DisplayKind kind;
  uint8_t startup_mode;
  uint8_t startup_rows;
  bool has_rows;  // an EGA or later, which keeps the rows at 0040:0084
  uint16_t startup_cursor;
  uint8_t text_mode;
  uint8_t current_mode;
  bool has_color_buffer;  // the colour display's (0xB800) or a second such display's
  bool has_mono_buffer;   // the monochrome display's (0xB000) or a second such display's
  uint32_t previous[kTakenCount];
  uint8_t vectors_taken;  // how many of kVectors are ours
  TickClock clock{0};
  PressCounter presses;
  // The quiet-poll rule: polls in a row that found nothing, with nothing drawn between.
  int quiet_polls;
  bool changed;
  bool last_poll_empty;
};
Run run;
Screen screen;

// A polling loop is idle from its third quiet poll on: there each poll halts once.
constexpr int kQuietPollsBeforeIdle = 2;

uint16_t DataSegment() {
  uint16_t segment;
  __asm__ volatile("movw %%ds, %0" : "=r"(segment));
  return segment;
}

// One record for every call: the calls come one at a time, and a record on each caller's stack
// cost more code than the calls themselves.
Registers registers;

[[gnu::noinline]] Registers& Call(display::bios::Service service, uint16_t ax, uint16_t bx = 0,
                                  uint16_t cx = 0, uint16_t dx = 0) {
  registers.ax = ax;
  registers.bx = bx;
  registers.cx = cx;
  registers.dx = dx;
  registers.es = DataSegment();
  service(&registers);
  return registers;
}

Registers& Video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  return Call(CallVideo, ax, bx, cx, dx);
}

uint8_t High(uint16_t word) {
  return static_cast<uint8_t>(word >> 8);
}
uint8_t Low(uint16_t word) {
  return static_cast<uint8_t>(word & 0xFF);
}
uint16_t Word(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>(high << 8 | low);
}

uint8_t CurrentMode() {
  return Low(Video(0x0F00).ax) & 0x7F;
}

[[gnu::noinline]] uint32_t GetVector(uint8_t vector) {
  const Registers& r = Call(CallDos, Word(0x35, vector));
  return static_cast<uint32_t>(r.es) << 16 | r.bx;
}

[[gnu::noinline]] void SetVector(uint8_t vector, uint32_t far_address) {
  // DS:DX is the handler; DS is ours, so a vector of another segment goes in through INT 21h
  // with DS set for the call alone.
  const uint16_t segment = static_cast<uint16_t>(far_address >> 16);
  const uint16_t offset = static_cast<uint16_t>(far_address & 0xFFFF);
  const uint16_t ax = Word(0x25, vector);
  __asm__ volatile(
      "pushw %%ds\n\t"
      "movw %1, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      :
      : "a"(ax), "r"(segment), "d"(offset)
      : "memory", "cc");
}

uint32_t Ours(uint16_t offset) {
  return static_cast<uint32_t>(DataSegment()) << 16 | offset;
}

bool VectorIsEmpty(uint32_t far_address) {
  return far_address == 0;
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
  answers.mode = CurrentMode();
  return answers;
}

void ShapeHardwareCursor(bool visible, int start_line, int stop_line) {
  const auto start = static_cast<uint8_t>(start_line | (visible ? 0 : kHiddenCursor));
  Video(0x0100, 0, Word(start, static_cast<uint8_t>(stop_line)));
}

void SetVideoMode(uint8_t mode) {
  Video(mode);
  run.current_mode = CurrentMode();
}

// The start-up mode again where the program left it, with its rows on an EGA or later.
void GiveBackMode() {
  if (run.current_mode != run.startup_mode) SetVideoMode(run.startup_mode);
  if (run.has_rows && FarByte(kBiosDataSegment, kRowsLessOne) + 1 != run.startup_rows) {
    // 43 rows on an EGA, 50 on a VGA: the 8 x 8 font; 28 on a VGA: the 8 x 14 font.
    if (run.startup_rows == 43 || run.startup_rows == 50) Video(0x1112);
    if (run.startup_rows == 28) Video(0x1111);
  }
}

void GiveBackVectors() {
  while (run.vectors_taken > 0) {
    --run.vectors_taken;
    SetVector(kVectors[run.vectors_taken], run.previous[run.vectors_taken]);
  }
}

[[noreturn]] void Exit(uint8_t code) {
  __asm__ volatile("int $0x21" : : "a"(Word(0x4C, code)));
  __builtin_unreachable();
}

// The keyboard's bytes the hook queued since the last look, through the chord rule.
void TakeScans() {
  while (gScanHead != gScanTail) {
    const uint8_t head = gScanHead;
    run.presses.Feed(gScanQueue[head]);
    gScanHead = static_cast<uint8_t>((head + 1) & (kScanQueueBytes - 1));
  }
}

// The BIOS's next buffer word without taking it, dropping the 0000h of Ctrl+Break; 0 if none.
uint16_t PeekKeyWord() {
  while (true) {
    const Registers& r = Call(CallKeyboard, 0x0100);
    if ((r.flags & kZeroFlag) != 0) return 0;
    if (IsKeyWord(r.ax)) return r.ax;
    Call(CallKeyboard, 0x0000);
  }
}

uint32_t Ticks() {
  return run.clock.Elapsed(FarDword(kBiosDataSegment, kTickCount));
}

}  // namespace

void WriteError(const char* text, size_t length) {
  Registers r{};
  r.ax = 0x4000;
  r.bx = 2;
  r.cx = static_cast<uint16_t>(length);
  r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(text));
  __asm__ volatile("movw %%ds, %0" : "=r"(r.es));
  CallDos(&r);
  static const char kNewLine[] = "\r\n";
  r.ax = 0x4000;
  r.bx = 2;
  r.cx = 2;
  r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(kNewLine));
  CallDos(&r);
}

void Start() {
  run.clock = TickClock(FarDword(kBiosDataSegment, kTickCount));
  run.startup_mode = CurrentMode();
  run.current_mode = run.startup_mode;
  run.startup_cursor = FarWord(kBiosDataSegment, kCursorShape);
  const VideoAnswers display = AskDisplay();
  run.has_rows = display.has_ega_info;
  run.startup_rows =
      run.has_rows ? static_cast<uint8_t>(FarByte(kBiosDataSegment, kRowsLessOne) + 1) : 25;
  const bool mono = MonochromeDisplay(display);
  // An EGA (or VGA) on a monochrome display knows only reverse video as a lit background.
  run.kind = !mono                                           ? DisplayKind::kColor
             : display.has_ega_info && display.ega_mono == 1 ? DisplayKind::kEgaMono
                                                             : DisplayKind::kMono;
  run.text_mode = mono ? 7 : 3;
  // Only a display that is there has its buffer poked: memory at the other segment may be
  // anything (upper memory a driver was loaded into).
  run.has_color_buffer = !mono || HasSecondDisplay(display, false);
  run.has_mono_buffer = mono || HasSecondDisplay(display, true);

  // The operations' text mode is 80 x 25; any other mode at start is left by the first
  // SetTextMode.
  const bool in_text = (run.startup_mode == 2 || run.startup_mode == 3 || run.startup_mode == 7) &&
                       run.startup_rows == 25;
  screen.mode = in_text ? Mode::kText : Mode::kGraphics;
  screen.cursor.start_line = High(run.startup_cursor) & 0x1F;
  screen.cursor.stop_line = Low(run.startup_cursor) & 0x1F;

  const uint16_t ours[kTakenCount] = {
      kKeyboardHookOffset, kBreakHookOffset, kControlCHookOffset,
      static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&kFont8x8[128][0]))};
  for (uint8_t i = 0; i < kTakenCount; ++i) {
    run.previous[i] = GetVector(kVectors[i]);
    // The first PC's BIOS has no glyphs for codes 128-255 in the graphics mode; a later one's
    // (or a program's) stay.
    if (i == kGraphicsFont && !VectorIsEmpty(run.previous[i])) break;
    if (i == kKeyboard) gPreviousKeyboard = run.previous[i];
    SetVector(kVectors[i], Ours(ours[i]));
    run.vectors_taken = static_cast<uint8_t>(i + 1);
  }

  // The run owns the screen: its cursor is hidden until the program asks for it.
  screen.cursor.visible = false;
  ShapeHardwareCursor(false, screen.cursor.start_line, screen.cursor.stop_line);
}

}  // namespace display::bios

namespace display::port {

using namespace display::bios;  // NOLINT(google-build-using-namespace): this file is their port

Screen& State() {
  return screen;
}

DisplayKind Kind() {
  return run.kind;
}

bool SetMode(Mode mode) {
  if (mode == Mode::kGraphics) {
    if (run.kind != DisplayKind::kColor) return false;
    SetVideoMode(6);
    if (run.current_mode != 6) return false;
    return true;
  }
  SetVideoMode(run.text_mode);
  // Mode 3 on a card that came up in mode 2 shows colour; the BIOS leaves the cursor's shape of
  // the mode, which the operations give back as the start-up one.
  const uint8_t start = screen.cursor.start_line = High(run.startup_cursor) & 0x1F;
  const uint8_t stop = screen.cursor.stop_line = Low(run.startup_cursor) & 0x1F;
  ShapeHardwareCursor(screen.cursor.visible, start, stop);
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
    const uint8_t* glyph = &kFont8x8[code][0];
    auto at = static_cast<uint16_t>((row - 1) * 4 * 80 + column - 1);
    for (int line = 0; line < 8; line += 2, at = static_cast<uint16_t>(at + 80)) {
      FarByteSet(kColorSegment, at, glyph[line]);
      FarByteSet(kColorSegment, static_cast<uint16_t>(at + kOddRowsOffset), glyph[line + 1]);
    }
    return;
  }
  PlaceCursor(row, column);
  Video(Word(0x09, code), attribute, 1);
}

void ScrollUp(int top, int bottom, int lines, uint8_t attribute) {
  if (screen.mode == Mode::kGraphics && top == 1 && bottom == kRows && lines == 0) {
    FarFill(kColorSegment, 0, 0, kColorBufferBytes);
    return;
  }
  const uint8_t fill = screen.mode == Mode::kGraphics ? 0 : attribute;
  Video(Word(0x06, static_cast<uint8_t>(lines)), Word(fill, 0),
        Word(static_cast<uint8_t>(top - 1), 0),
        Word(static_cast<uint8_t>(bottom - 1), kColumns - 1));
}

void ShapeCursor(bool visible, int start_line, int stop_line) {
  ShapeHardwareCursor(visible, start_line, stop_line);
}

void SetBorder(uint8_t value) {
  Video(0x0B00, value);
}

void SetPixels(int x, int y, int count) {
  const uint16_t row = CgaRowOffset(y);
  int at = x;
  const int end = x + count;
  while (at < end) {
    const int bit = at & 7;
    const int take = (8 - bit) < (end - at) ? 8 - bit : end - at;
    const auto bits = static_cast<uint8_t>((0xFF >> bit) & ~(0xFF >> (bit + take)));
    FarOr(kColorSegment, static_cast<uint16_t>(row + (at >> 3)), bits);
    at += take;
  }
}

void PokeText(uint16_t segment, int offset, uint8_t code) {
  const bool there = segment == kColorSegment ? run.has_color_buffer : run.has_mono_buffer;
  if (there) FarByteSet(segment, static_cast<uint16_t>(offset), code);
}

uint8_t BiosByte(int offset) {
  return FarByte(kBiosDataSegment, static_cast<uint16_t>(offset));
}

void Changed() {
  run.changed = true;
}

bool KeyPending() {
  if (!run.changed && run.last_poll_empty) {
    ++run.quiet_polls;
  } else {
    run.quiet_polls = 0;
  }
  run.changed = false;
  // A settled loop would only find the same nothing again: it rests until the next interrupt.
  if (run.quiet_polls >= kQuietPollsBeforeIdle) HaltUntilInterrupt();
  const bool pending = PeekKeyWord() != 0;
  run.last_poll_empty = !pending;
  return pending;
}

Key ReadKey() {
  PeekKeyWord();  // drops a Ctrl+Break word before the key
  const uint16_t word = Call(CallKeyboard, 0x0000).ax;
  return Key{Low(word), High(word)};
}

uint32_t PressCount() {
  TakeScans();
  return run.presses.presses();
}

int64_t NowMs() {
  return TicksToMs(Ticks());
}

void BeginWait() {
  TakeScans();
}

void AwaitInput(int64_t deadline_ms) {
  if (NowMs() >= deadline_ms) return;
  HaltUntilInterrupt();
}

void EndWait() {
  run.last_poll_empty = false;
}

void Stop(const char* message, std::size_t length) {
  GiveBackVectors();
  GiveBackMode();
  ShapeHardwareCursor(true, High(run.startup_cursor) & 0x1F, Low(run.startup_cursor) & 0x1F);
  WriteError(message, length);
  Exit(1);
}

void End() {
  GiveBackVectors();
  if (run.current_mode != run.startup_mode ||
      (run.has_rows && FarByte(0x40, kRowsLessOne) + 1 != run.startup_rows)) {
    GiveBackMode();
  }
  if (run.current_mode != 4 && run.current_mode != 5 && run.current_mode != 6) {
    Video(0x0100, 0, run.startup_cursor);
  }
  Exit(0);
}

}  // namespace display::port
