// The display port of the emulated PC: the operations' calls carried out on the one current
// machine, and shown and fed by its front-end, both bound around a run by display::Run.
#include <algorithm>
#include <cassert>
#include <exception>
#include <limits>
#include <new>
#include <string>

#include "display/font.h"
#include "display/host.h"
#include "display/operations.h"
#include "display/port.h"
#include "display/services.h"

namespace display {
namespace {

// The one current machine and its front-end, bound for the length of a Run.
struct Session {
  Machine* machine = nullptr;
  Frontend* frontend = nullptr;
  // Polls in a row that found nothing and saw nothing drawn since the one before.
  int quiet_polls = 0;
  std::uint64_t last_poll_generation = std::numeric_limits<std::uint64_t>::max();
  bool last_poll_empty = false;
};

// A polling loop is taken to be idle from its third quiet poll on; before that the program may
// still be about to draw (a key drain, then a panel), and showing or sleeping would be waste.
constexpr int kQuietPollsBeforeIdle = 2;
Session session;

Machine& CurrentMachine() {
  assert(session.machine != nullptr && "display operation outside display::Run");
  return *session.machine;
}
Frontend& CurrentFrontend() {
  assert(session.frontend != nullptr && "display operation outside display::Run");
  return *session.frontend;
}

void BlankText(Machine& m, int top, int bottom, std::uint8_t attr) {
  for (int row = top; row <= bottom; ++row) {
    for (int column = 1; column <= kColumns; ++column) m.SetCell(row, column, ' ', attr);
  }
  if (top == 1 && bottom == kRows) ++m.text_clears;
}

void PutGlyph(Machine& m, int row, int column, std::uint8_t code) {
  const auto& glyph = kFont8x8[code];
  for (int line = 0; line < 8; ++line) {
    m.bitmap[((row - 1) * 8 + line) * (kWidthPx / 8) + (column - 1)] = glyph[line];
  }
}

}  // namespace

namespace port {

Screen& State() {
  return CurrentMachine();
}

DisplayKind Kind() {
  const Machine& m = CurrentMachine();
  if (m.adapter() == Adapter::kEgaMono) return DisplayKind::kEgaMono;
  return m.is_color() ? DisplayKind::kColor : DisplayKind::kMono;
}

bool SetMode(Mode mode) {
  Machine& m = CurrentMachine();
  if (mode == Mode::kGraphics) {
    if (!m.graphics_available()) return false;
    m.bitmap.fill(0);
    return true;
  }
  // What the BIOS leaves after setting mode 3 (or 7).
  m.border_register = 0;
  BlankText(m, 1, kRows, 0x07);
  m.cursor.start_line = m.startup_cursor.start_line;
  m.cursor.stop_line = m.startup_cursor.stop_line;
  m.RecordCursorShape();
  return true;
}

void WriteCell(int row, int column, std::uint8_t code, std::uint8_t attribute) {
  Machine& m = CurrentMachine();
  if (m.mode == Mode::kText) {
    m.SetCell(row, column, code, attribute);
  } else {
    PutGlyph(m, row, column, code);
  }
}

void ScrollUp(int top, int bottom, int lines, std::uint8_t attribute) {
  Machine& m = CurrentMachine();
  assert(top >= 1 && top <= bottom && bottom <= kRows && lines >= 0);
  const int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = height;
  if (m.mode == Mode::kText) {
    constexpr std::ptrdiff_t kTextRowBytes = std::ptrdiff_t{2} * kColumns;
    std::uint8_t* buffer = m.text_buffer();
    std::copy(buffer + (top - 1 + lines) * kTextRowBytes, buffer + bottom * kTextRowBytes,
              buffer + (top - 1) * kTextRowBytes);
    BlankText(m, bottom - lines + 1, bottom, attribute);
  } else {
    constexpr std::ptrdiff_t kRowBytes = std::ptrdiff_t{kWidthPx / 8} * 8;
    const auto at = [&](int row) { return m.bitmap.begin() + (row - 1) * kRowBytes; };
    std::copy(at(top + lines), at(bottom + 1), at(top));
    std::fill(at(bottom - lines + 1), at(bottom + 1), 0);
  }
}

void PlaceCursor(int row, int column) {
  Machine& m = CurrentMachine();
  m.cursor.row = row;
  m.cursor.column = column;
}

void ShapeCursor(bool visible, int start_line, int stop_line) {
  Machine& m = CurrentMachine();
  m.cursor.visible = visible;
  m.cursor.start_line = start_line;
  m.cursor.stop_line = stop_line;
  m.RecordCursorShape();
}

void SetBorder(std::uint8_t value) {
  CurrentMachine().border_register = value;
}

void SetPixels(int x, int y, int count) {
  assert(count >= 1 && x >= 0 && x + count <= kWidthPx && y >= 0 && y < kHeightPx);
  // A byte's worth of the run at a time: every pixel of the pattern goes through here.
  std::uint8_t* row = session.machine->bitmap.data() + y * (kWidthPx / 8);
  const int end = x + count;
  while (x < end) {
    const int bit = x % 8;
    const int take = std::min(8 - bit, end - x);
    row[x / 8] |= static_cast<std::uint8_t>((0xFF >> bit) & ~(0xFF >> (bit + take)));
    x += take;
  }
}

void SetColumnPixels(int x, int y, int count, int step) {
  assert(count >= 1 && (step == 1 || step == -1) && x >= 0 && x < kWidthPx && y >= 0 &&
         y < kHeightPx && y + step * (count - 1) >= 0 && y + step * (count - 1) < kHeightPx);
  std::uint8_t* at = session.machine->bitmap.data() + y * (kWidthPx / 8) + x / 8;
  const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
  const std::ptrdiff_t stride = std::ptrdiff_t{step} * (kWidthPx / 8);
  for (int i = 0; i < count; ++i, at += stride) *at |= bit;
}

void PokeText(std::uint16_t segment, int offset, std::uint8_t code) {
  Machine& m = CurrentMachine();
  if (segment == kColorSegment && m.is_color()) m.color_buffer[offset] = code;
  if (segment == kMonoSegment && !m.is_color()) m.mono_buffer[offset] = code;
}

std::uint8_t BiosByte(int offset) {
  return CurrentMachine().bios_data[offset];
}

void Changed() {
  CurrentMachine().Touch();
}

bool KeyPending() {
  Machine& m = CurrentMachine();
  Frontend& f = CurrentFrontend();
  // A poll right after drawing returns at once and shows nothing yet: the program is still at
  // work. Only a loop that has gone quiet shows the screen and lets the front-end idle.
  Session& s = session;
  if (m.generation == s.last_poll_generation && s.last_poll_empty) {
    ++s.quiet_polls;
  } else {
    s.quiet_polls = 0;
  }
  s.last_poll_generation = m.generation;
  const bool settled = s.quiet_polls >= kQuietPollsBeforeIdle;
  if (settled) {
    f.Show(m, Moment::kPoll);
    // A settled loop would only poll again and again, seeing the same screen and no key: it
    // sleeps until a key (or anything the front-end must show) comes, so an idle menu never
    // wakes. Input that arrived already ends the sleep at once; it is taken in below, once.
    if (m.pending_keys() == 0) f.AwaitInput(kNoDeadline, Moment::kPoll);
  }
  f.TakeInput(m);
  s.last_poll_empty = m.pending_keys() == 0;
  return !s.last_poll_empty;
}

Key ReadKey() {
  const std::optional<Key> key = CurrentMachine().TakeKey();
  assert(key.has_value());
  return key.value_or(Key{});
}

std::uint32_t PressCount() {
  return static_cast<std::uint32_t>(CurrentMachine().press_count());
}

std::int64_t NowMs() {
  return CurrentFrontend().NowMs();
}

void BeginWait() {
  Machine& m = CurrentMachine();
  Frontend& f = CurrentFrontend();
  f.BeginWait();
  f.TakeInput(m);
  f.Show(m, Moment::kWait);
}

void AwaitInput(std::int64_t deadline_ms) {
  CurrentFrontend().AwaitInput(deadline_ms, Moment::kWait);
  CurrentFrontend().TakeInput(CurrentMachine());
}

void EndWait() {
  session.last_poll_empty = false;
}

void Stop(const char* message, std::size_t length) {
  throw RunEnd{1, std::string(message, length)};
}

// The BIOS's numbers of the machine's two modes: the text mode of its display, the 640 x 200
// graphics mode; always 80 columns, 25 rows.
VideoMode BiosMode(const Machine& m, Mode mode) {
  if (mode == Mode::kGraphics) return VideoMode{6};
  return VideoMode{static_cast<std::uint8_t>(m.is_color() ? 3 : 7)};
}

VideoMode StartupMode() {
  return BiosMode(CurrentMachine(), CurrentMachine().startup_mode);
}

VideoMode CurrentMode() {
  return BiosMode(CurrentMachine(), CurrentMachine().mode);
}

Mode SetStartupMode() {
  const Mode mode = CurrentMachine().startup_mode;
  SetMode(mode);
  return mode;
}

void End() {
  Machine& m = CurrentMachine();
  if (m.mode == Mode::kText) {
    ShapeCursor(m.startup_cursor.visible, m.startup_cursor.start_line, m.startup_cursor.stop_line);
  }
  m.Touch();
  throw RunEnd{0, ""};
}

}  // namespace port

int Run(Machine& machine, Frontend& frontend, const std::function<void()>& program,
        std::string* report, const std::function<void()>& ending) {
  assert(session.machine == nullptr && "display::Run does not nest");
  session = Session{&machine, &frontend};
  ResetOperations();
  // The run owns the screen: its cursor is hidden until the program asks for it. The BIOS marks
  // a hidden cursor with bit 5 of the start line's byte and keeps the rest as it was.
  machine.cursor.visible = false;
  machine.bios_data[0x61] |= 0x20;
  machine.Touch();
  int exit_code = 0;
  try {
    try {
      program();
      EndProgram();
    } catch (const RunEnd& end) {
      if (!end.leave || !ending) throw;
      // Left at the front-end's own screen: the program ends as it does after its quit key.
      ending();
      EndProgram();
    }
  } catch (const RunEnd& end) {
    exit_code = end.exit_code;
    if (report != nullptr) *report = end.message;
  } catch (const std::bad_alloc&) {
    // Any other failure still gives the platform back (the terminal's modes, its keyboard)
    // before the program ends.
    exit_code = 1;
    if (report != nullptr) *report = "out of memory";
  } catch (const std::exception& failure) {
    exit_code = 1;
    if (report != nullptr) *report = failure.what();
  }
  try {
    frontend.Finish(machine, exit_code);
  } catch (const RunEnd& end) {
    // A front-end that fails while giving the platform back still ends the run cleanly.
    if (exit_code == 0) exit_code = end.exit_code;
    if (report != nullptr && report->empty()) *report = end.message;
  } catch (const std::bad_alloc&) {
    // Its own destructor gives back what it can.
    if (exit_code == 0) exit_code = 1;
    if (report != nullptr && report->empty()) *report = "out of memory";
  } catch (const std::exception& failure) {
    if (exit_code == 0) exit_code = 1;
    if (report != nullptr && report->empty()) *report = failure.what();
  }
  session = Session{};
  ResetOperations();
  return exit_code;
}

}  // namespace display
