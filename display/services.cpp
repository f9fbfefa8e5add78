#include "display/services.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <new>
#include <utility>

#include "display/font.h"
#include "display/host.h"
#include "display/look.h"

namespace display {
namespace {

// The one current machine and its front-end, bound for the length of a Run.
struct Session {
  Machine* machine = nullptr;
  Frontend* frontend = nullptr;
  void (*trap)() = nullptr;
  bool in_handler = false;
  bool resumed = false;
  // Polls in a row that found nothing and saw nothing drawn since the one before.
  int quiet_polls = 0;
  std::uint64_t last_poll_generation = std::numeric_limits<std::uint64_t>::max();
  bool last_poll_empty = false;
};

// A polling loop is taken to be idle from its third quiet poll on; before that the program may
// still be about to draw (a key drain, then a panel), and showing or sleeping would be waste.
constexpr int kQuietPollsBeforeIdle = 2;
Session session;

Machine& M() {
  assert(session.machine != nullptr && "display operation outside display::Run");
  return *session.machine;
}
Frontend& F() {
  assert(session.frontend != nullptr && "display operation outside display::Run");
  return *session.frontend;
}

// An operation's failure: the trap's handler if one is armed and not already running, else
// the end of the run. Returns only when the handler has resumed.
void Fail(std::string message) {
  if (session.trap == nullptr || session.in_handler) throw RunEnd{1, std::move(message)};
  session.in_handler = true;
  session.resumed = false;
  session.trap();
  session.in_handler = false;
  if (!session.resumed) throw RunEnd{1, "the error handler returned without ResumeNext"};
}

bool InRange(int value, int low, int high) {
  return value >= low && value <= high;
}

std::string RangeMessage(std::string_view operation, std::string_view what, long value, int low,
                         int high) {
  return std::string(operation) + ": " + std::string(what) + " " + std::to_string(value) +
         " is outside " + std::to_string(low) + "-" + std::to_string(high);
}

void SetCursorShape(Machine& m, bool visible, int start_line, int stop_line) {
  m.cursor.visible = visible;
  m.cursor.start_line = start_line;
  m.cursor.stop_line = stop_line;
  m.RecordCursorShape();
}

void BlankText(Machine& m, std::uint8_t attr) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) m.SetCell(row, column, ' ', attr);
  }
  ++m.text_clears;
}

// The mode set of the text mode: what the BIOS leaves after setting mode 3 (or 7).
void EnterTextMode(Machine& m) {
  m.mode = Mode::kText;
  m.foreground = 7;
  m.background = 0;
  m.border = 0;
  m.attribute = 0x07;
  m.border_register = 0;
  BlankText(m, 0x07);
  m.cursor.row = 1;
  m.cursor.column = 1;
  SetCursorShape(m, m.cursor.visible, m.startup_cursor.start_line, m.startup_cursor.stop_line);
  m.Touch();
}

// Rows 1-24 move up one row; the freed row 24 is blank in the current colours. Row 25 stays.
void ScrollUp(Machine& m) {
  if (m.mode == Mode::kText) {
    constexpr std::ptrdiff_t kTextRowBytes = std::ptrdiff_t{2} * kColumns;
    std::uint8_t* buffer = m.text_buffer();
    std::copy(buffer + kTextRowBytes, buffer + 24 * kTextRowBytes, buffer);
    for (int column = 1; column <= kColumns; ++column) m.SetCell(24, column, ' ', m.attribute);
  } else {
    constexpr std::ptrdiff_t kRowBytes = std::ptrdiff_t{kWidthPx / 8} * 8;
    std::copy(m.bitmap.begin() + kRowBytes, m.bitmap.begin() + 24 * kRowBytes, m.bitmap.begin());
    std::fill(m.bitmap.begin() + 23 * kRowBytes, m.bitmap.begin() + 24 * kRowBytes, 0);
  }
}

void NewLine(Machine& m) {
  if (m.cursor.row >= 24) {
    ScrollUp(m);
    m.cursor.row = 24;
  } else {
    ++m.cursor.row;
  }
  m.cursor.column = 1;
}

void PutGlyph(Machine& m, int row, int column, std::uint8_t code) {
  const auto& glyph = kFont8x8[code];
  for (int line = 0; line < 8; ++line) {
    m.bitmap[((row - 1) * 8 + line) * (kWidthPx / 8) + (column - 1)] = glyph[line];
  }
}

void PutChar(Machine& m, std::uint8_t code) {
  if (m.cursor.column > kColumns) NewLine(m);
  if (m.mode == Mode::kText) {
    m.SetCell(m.cursor.row, m.cursor.column, code, m.attribute);
  } else {
    PutGlyph(m, m.cursor.row, m.cursor.column, code);
  }
  ++m.cursor.column;  // may stand at 81: the wrap waits for the next character
}

// A parameter along a line, num / den with den > 0, kept exact: a cut end that lies on a half
// pixel must round the same way wherever the line comes from, which doubles do not promise.
struct Fraction {
  std::int64_t num;
  std::int64_t den;
};
bool Before(Fraction a, Fraction b) {
  return a.num * b.den < b.num * a.den;
}

// Cuts the segment to the rectangle [0, 639] x [0, 199] and rounds each cut end to the nearest
// pixel, a half up. Returns false if nothing is left.
bool CutToScreen(std::int64_t& x1, std::int64_t& y1, std::int64_t& x2, std::int64_t& y2) {
  Fraction t0{0, 1}, t1{1, 1};
  const std::int64_t dx = x2 - x1, dy = y2 - y1;
  const std::int64_t p[4] = {-dx, dx, -dy, dy};
  const std::int64_t q[4] = {x1, (kWidthPx - 1) - x1, y1, (kHeightPx - 1) - y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const Fraction t = p[i] < 0 ? Fraction{-q[i], -p[i]} : Fraction{q[i], p[i]};
    if (p[i] < 0) {
      if (Before(t1, t)) return false;
      if (Before(t0, t)) t0 = t;
    } else {
      if (Before(t, t0)) return false;
      if (Before(t, t1)) t1 = t;
    }
  }
  // start + t * delta lies on the screen, so it is never negative and the division floors.
  const auto nearest = [](std::int64_t start, std::int64_t delta, Fraction t) {
    return (2 * (start * t.den + delta * t.num) + t.den) / (2 * t.den);
  };
  const std::int64_t ax = x1, ay = y1;
  x1 = nearest(ax, dx, t0);
  y1 = nearest(ay, dy, t0);
  x2 = nearest(ax, dx, t1);
  y2 = nearest(ay, dy, t1);
  return true;
}

}  // namespace

int Run(Machine& machine, Frontend& frontend, const std::function<void()>& program,
        std::string* report) {
  assert(session.machine == nullptr && "display::Run does not nest");
  session = Session{&machine, &frontend};
  // The run owns the screen: its cursor is hidden until the program asks for it. The BIOS marks
  // a hidden cursor with bit 5 of the start line's byte and keeps the rest as it was.
  machine.cursor.visible = false;
  machine.bios_data[0x61] |= 0x20;
  machine.Touch();
  int exit_code = 0;
  try {
    program();
    EndProgram();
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
  return exit_code;
}

}  // namespace display

using display::F;
using display::Fail;
using display::InRange;
using display::M;
using display::Machine;
using display::Mode;
using display::RangeMessage;

void SetTextMode() {
  Machine& m = M();
  if (m.mode == Mode::kText) return;
  display::EnterTextMode(m);
}

void SetGraphicsMode() {
  Machine& m = M();
  if (!m.graphics_available()) {
    Fail(
        "SetGraphicsMode: the 640x200 graphics mode needs a colour graphics adapter driving a "
        "colour display that can show pixels");
    return;
  }
  m.mode = Mode::kGraphics;
  m.bitmap.fill(0);
  m.cursor.row = 1;
  m.cursor.column = 1;
  m.Touch();
}

void ClearScreen() {
  Machine& m = M();
  if (m.mode == Mode::kText) {
    display::BlankText(m, m.attribute);
  } else {
    m.bitmap.fill(0);
  }
  m.cursor.row = 1;
  m.cursor.column = 1;
  m.Touch();
}

void Locate(int row, int column) {
  if (!InRange(row, 1, display::kRows)) return Fail(RangeMessage("Locate", "row", row, 1, 25));
  if (!InRange(column, 1, display::kColumns)) {
    return Fail(RangeMessage("Locate", "column", column, 1, 80));
  }
  Machine& m = M();
  m.cursor.row = row;
  m.cursor.column = column;
  m.Touch();
}

void Locate(int row, int column, int visible, int start_line, int stop_line) {
  if (!InRange(row, 1, display::kRows)) return Fail(RangeMessage("Locate", "row", row, 1, 25));
  if (!InRange(column, 1, display::kColumns)) {
    return Fail(RangeMessage("Locate", "column", column, 1, 80));
  }
  if (!InRange(visible, 0, 1)) return Fail(RangeMessage("Locate", "visibility", visible, 0, 1));
  if (!InRange(start_line, 0, 31)) {
    return Fail(RangeMessage("Locate", "start scan line", start_line, 0, 31));
  }
  if (!InRange(stop_line, 0, 31)) {
    return Fail(RangeMessage("Locate", "stop scan line", stop_line, 0, 31));
  }
  Machine& m = M();
  m.cursor.row = row;
  m.cursor.column = column;
  display::SetCursorShape(m, visible == 1, start_line, stop_line);
  m.Touch();
}

void SetColor(std::optional<int> foreground, std::optional<int> background,
              std::optional<int> border) {
  if (!foreground && !background && !border) return Fail("SetColor: no colour given");
  if (foreground && !InRange(*foreground, 0, 31)) {
    return Fail(RangeMessage("SetColor", "foreground", *foreground, 0, 31));
  }
  if (background && !InRange(*background, 0, 15)) {
    return Fail(RangeMessage("SetColor", "background", *background, 0, 15));
  }
  if (border && !InRange(*border, 0, 15)) {
    return Fail(RangeMessage("SetColor", "border", *border, 0, 15));
  }
  Machine& m = M();
  if (foreground) m.foreground = *foreground;
  if (background) m.background = *background;
  if (border) m.border = *border;
  int fg = m.foreground % 16;
  int bg = m.background % 8;
  if (m.adapter() == display::Adapter::kEgaMono) {
    // A monochrome EGA knows only reverse video as a lit background: black on white.
    if (!display::IsReversePair(fg, bg)) bg = 0;
  }
  m.attribute = static_cast<std::uint8_t>((m.foreground > 15 ? 128 : 0) + 16 * bg + fg);
  if (m.is_color()) {
    m.border_register = static_cast<std::uint8_t>(m.border + (m.background > 7 ? 16 : 0));
  }
  m.Touch();
}

void PrintText(std::string_view text, Ending ending) {
  Machine& m = M();
  const int length = static_cast<int>(text.size());
  if (length > 0 && m.cursor.column != 1 && m.cursor.column + length - 1 > display::kColumns) {
    display::NewLine(m);
  }
  for (char c : text) display::PutChar(m, static_cast<std::uint8_t>(c));
  switch (ending) {
    case Ending::kNothing:
      break;
    case Ending::kEndOfLine:
      display::NewLine(m);
      break;
    case Ending::kNextZone: {
      if (m.cursor.column >= 57) {
        display::NewLine(m);
        break;
      }
      int stop = 15;
      while (stop <= m.cursor.column) stop += 14;
      while (m.cursor.column < stop) display::PutChar(m, ' ');
      break;
    }
  }
  m.Touch();
}

void DrawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  // Cut ends land on the nearest pixel; then the cut line is stepped, not the original one.
  std::int64_t px = x1, py = y1, qx = x2, qy = y2;
  if (!display::CutToScreen(px, py, qx, qy)) return;
  if (qx < px) {
    std::swap(px, qx);
    std::swap(py, qy);
  }
  Machine& m = M();
  const std::int64_t dx = qx - px;
  const std::int64_t dy = qy - py;
  const std::int64_t ady = std::llabs(dy);
  const bool x_major = dx >= ady;
  const std::int64_t n = x_major ? dx : ady;  // steps along the longer axis
  const std::int64_t minor = x_major ? ady : dx;
  const std::int64_t minor_sign = x_major ? (dy < 0 ? -1 : 1) : 1;
  const std::int64_t major_sign = x_major ? 1 : (dy < 0 ? -1 : 1);
  // The offset of step i is floor(minor * i / n + 3/4): rounded up once the fraction reaches a
  // quarter. It is kept as a quotient and remainder of (4 minor i + 3n) / 4n and carried from
  // step to step (minor <= n, so it grows by at most one), as a division per pixel was most of
  // the pattern's drawing time.
  const std::int64_t denominator = 4 * n;
  std::int64_t offset = 0;
  std::int64_t remainder = 3 * n;
  for (std::int64_t i = 0; i <= n; ++i) {
    const std::int64_t x = x_major ? px + i : px + offset;
    const std::int64_t y = x_major ? py + minor_sign * offset : py + major_sign * i;
    assert(x >= 0 && x < display::kWidthPx && y >= 0 && y < display::kHeightPx);
    m.bitmap[static_cast<std::size_t>(y * (display::kWidthPx / 8) + x / 8)] |=
        static_cast<std::uint8_t>(0x80 >> (x % 8));
    remainder += 4 * minor;
    if (remainder >= denominator) {
      remainder -= denominator;
      ++offset;
    }
  }
  m.Touch();
}

std::string PollKey() {
  Machine& m = M();
  display::Frontend& f = F();
  // A poll right after drawing returns at once and shows nothing yet: the program is still at
  // work. Only a loop that has gone quiet shows the screen and lets the front-end idle.
  display::Session& s = display::session;
  if (m.generation == s.last_poll_generation && s.last_poll_empty) {
    ++s.quiet_polls;
  } else {
    s.quiet_polls = 0;
  }
  s.last_poll_generation = m.generation;
  const bool settled = s.quiet_polls >= display::kQuietPollsBeforeIdle;
  if (settled) f.Show(m, display::Moment::kPoll);
  f.TakeInput(m);
  // A settled loop would only poll again and again, seeing the same screen and no key: it sleeps
  // until a key (or anything the front-end must show) comes, so an idle menu never wakes.
  if (m.pending_keys() == 0 && settled) {
    f.AwaitInput(display::kNoDeadline, display::Moment::kPoll);
    f.TakeInput(m);
  }
  const std::optional<display::Key> key = m.TakeKey();
  s.last_poll_empty = !key;
  if (!key) return "";
  if (key->character != 0) return std::string(1, static_cast<char>(key->character));
  return std::string{'\0', static_cast<char>(key->scan)};
}

void WaitForKey(int seconds) {
  if (!InRange(seconds, 0, 32767)) {
    return Fail(RangeMessage("WaitForKey", "seconds", seconds, 0, 32767));
  }
  Machine& m = M();
  display::Frontend& f = F();
  // Presses that arrived before the wait began are pending keys, not the press it waits for; one
  // that comes while its first frame is drawn is a new press. So: the input, the count, the frame.
  f.BeginWait();
  f.TakeInput(m);
  const std::uint64_t presses = m.press_count();
  f.Show(m, display::Moment::kWait);
  const std::int64_t deadline =
      seconds == 0 ? display::kNoDeadline : f.NowMs() + std::int64_t{seconds} * 1000;
  while (m.press_count() == presses && f.NowMs() < deadline) {
    f.AwaitInput(deadline, display::Moment::kWait);
    f.TakeInput(m);
  }
  display::session.last_poll_empty = false;
}

void PokeTextCell(std::uint16_t segment, int offset, std::uint8_t code) {
  Machine& m = M();
  if (segment == display::kColorSegment) {
    if (!InRange(offset, 0, display::kColorBufferBytes - 1)) {
      return Fail(
          RangeMessage("PokeTextCell", "offset", offset, 0, display::kColorBufferBytes - 1));
    }
    if (m.is_color()) m.color_buffer[offset] = code;
  } else if (segment == display::kMonoSegment) {
    if (!InRange(offset, 0, display::kMonoBufferBytes - 1)) {
      return Fail(RangeMessage("PokeTextCell", "offset", offset, 0, display::kMonoBufferBytes - 1));
    }
    if (!m.is_color()) m.mono_buffer[offset] = code;
  } else {
    return Fail("PokeTextCell: segment " + std::to_string(segment) +
                " is neither the colour (0xB800) nor the monochrome (0xB000) text buffer");
  }
  m.Touch();
}

std::uint8_t ReadBiosByte(std::uint32_t address) {
  if (address < display::kBiosDataStart ||
      address >= display::kBiosDataStart + display::kBiosDataBytes) {
    Fail("ReadBiosByte: address " + std::to_string(address) +
         " is outside the BIOS data area 0x0400-0x04FF");
    return 0;
  }
  return M().bios_data[address - display::kBiosDataStart];
}

void SetErrorTrap(void (*handler)()) {
  assert(handler != nullptr);
  display::session.trap = handler;
}

void ResumeNext() {
  if (!display::session.in_handler) return Fail("ResumeNext: no error is being handled");
  display::session.resumed = true;
}

void EndProgram() {
  Machine& m = M();
  if (m.mode != m.startup_mode) display::EnterTextMode(m);
  if (m.mode == Mode::kText) {
    display::SetCursorShape(m, m.startup_cursor.visible, m.startup_cursor.start_line,
                            m.startup_cursor.stop_line);
  }
  m.Touch();
  throw display::RunEnd{0, ""};
}
