// The display operations' rules, written once over the display port (display/port.h): the
// ranges, the mode changes, the attribute, printing with its wrap, endings, zones and scrolling,
// line cutting and stepping, the keys, the waits and the error trap. Freestanding: this file
// builds with nothing but the two headers, for every port.
#include "display/services.h"

#include "display/operations.h"
#include "display/port.h"

namespace display {
namespace {

namespace port = display::port;

// The error trap of the run.
struct Trap {
  void (*handler)() = nullptr;
  bool in_handler = false;
  bool resumed = false;
};
constinit Trap trap;

// A failure's message, built without the heap; a longer one is cut at the end.
class Message {
 public:
  Message& operator<<(std::string_view text) {
    for (char c : text) {
      if (length_ < sizeof(text_)) text_[length_++] = c;
    }
    return *this;
  }
  Message& operator<<(long value) {
    // In unsigned arithmetic, so that the most negative value prints too.
    if (value >= 0) return *this << static_cast<unsigned long>(value);
    return *this << "-" << (0UL - static_cast<unsigned long>(value));
  }
  Message& operator<<(unsigned long value) {
    char digits[24];
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0) *this << std::string_view(&digits[--count], 1);
    return *this;
  }
  const char* data() const { return text_; }
  std::size_t size() const { return length_; }

 private:
  char text_[160];
  std::size_t length_ = 0;
};

// An operation's failure: the trap's handler if one is armed and not already running, else
// the end of the run. Returns only when the handler has resumed.
void Fail(const Message& message) {
  if (trap.handler == nullptr || trap.in_handler) port::Stop(message.data(), message.size());
  trap.in_handler = true;
  trap.resumed = false;
  trap.handler();
  trap.in_handler = false;
  if (!trap.resumed) {
    Message returned;
    returned << "the error handler returned without ResumeNext";
    port::Stop(returned.data(), returned.size());
  }
}

void Fail(std::string_view text) {
  Message message;
  message << text;
  Fail(message);
}

bool InRange(long value, long low, long high) {
  return value >= low && value <= high;
}

// Whether value lies in low-high; else the failure "operation: what value is outside low-high".
bool Check(std::string_view operation, std::string_view what, long value, long low, long high) {
  if (InRange(value, low, high)) return true;
  Message message;
  message << operation << ": " << what << " " << value << " is outside " << low << "-" << high;
  Fail(message);
  return false;
}

Screen& CurrentScreen() {
  return port::State();
}

void MoveCursor(Screen& s, int row, int column) {
  s.cursor.row = row;
  s.cursor.column = column;
  port::PlaceCursor(row, column);
}

// What the operations reset with a mode set of theirs: 7 on 0, no border, the cursor home.
void AfterModeSet(Screen& s, Mode mode) {
  s.mode = mode;
  s.foreground = 7;
  s.background = 0;
  s.border = 0;
  s.attribute = 0x07;
  MoveCursor(s, 1, 1);
  port::Changed();
}

// The mode set of the text mode.
void EnterTextMode(Screen& s) {
  port::SetMode(Mode::kText);
  AfterModeSet(s, Mode::kText);
}

// Rows 1-24 move up one row; the freed row 24 is blank in the current colours. Row 25 stays.
void NewLine(Screen& s) {
  if (s.cursor.row >= 24) {
    port::ScrollUp(1, 24, 1, s.attribute);
    s.cursor.row = 24;
  } else {
    ++s.cursor.row;
  }
  s.cursor.column = 1;
}

void PutChar(Screen& s, std::uint8_t code) {
  if (s.cursor.column > kColumns) NewLine(s);
  port::WriteCell(s.cursor.row, s.cursor.column, code, s.attribute);
  ++s.cursor.column;  // may stand at 81: the wrap waits for the next character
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
  // Most lines lie on the screen: nothing to cut, and the 64-bit fractions below are slow on a
  // 16-bit PC.
  const auto on_screen = [](std::int64_t x, std::int64_t y) {
    return x >= 0 && x < kWidthPx && y >= 0 && y < kHeightPx;
  };
  if (on_screen(x1, y1) && on_screen(x2, y2)) return true;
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
  // The quotient's terms fit 32 bits (a point of 0-639 times a denominator below 2^16, doubled),
  // so it is a 32-bit division: a 64-bit one is a library call on the PC's 32-bit registers.
  // An end that was not cut (t is 0 or 1) is that end itself.
  const auto nearest = [](std::int64_t start, std::int64_t delta, Fraction t) {
    if (t.den == 1) return start + delta * t.num;
    const auto twice = static_cast<std::uint32_t>(2 * (start * t.den + delta * t.num) + t.den);
    return std::int64_t{twice / static_cast<std::uint32_t>(2 * t.den)};
  };
  const std::int64_t ax = x1, ay = y1;
  x1 = nearest(ax, dx, t0);
  y1 = nearest(ay, dy, t0);
  x2 = nearest(ax, dx, t1);
  y2 = nearest(ay, dy, t1);
  return true;
}

// Both ends of a span along one axis into 0 to size - 1; false if it lies wholly outside.
bool CutSpan(int& a, int& b, int size) {
  if ((a < 0 && b < 0) || (a >= size && b >= size)) return false;
  const auto inside = [size](int v) { return v < 0 ? 0 : v >= size ? size - 1 : v; };
  a = inside(a);
  b = inside(b);
  return true;
}

// A line along an axis (or a point), cut and stepped by the same rules as any other: its cut
// ends are whole pixels (the ends clamped to the screen) and its steps never move off its axis
// (one run). In a few comparisons and one call of the port: the pattern's lines all but four
// lie along an axis, and a slow PC spends its time per call.
void DrawAlongAxis(int x1, int y1, int x2, int y2) {
  if (y1 == y2) {
    if (y1 < 0 || y1 >= kHeightPx || !CutSpan(x1, x2, kWidthPx)) return;
    port::SetPixels(x1 < x2 ? x1 : x2, y1, (x1 < x2 ? x2 - x1 : x1 - x2) + 1);
  } else {
    if (x1 < 0 || x1 >= kWidthPx || !CutSpan(y1, y2, kHeightPx)) return;
    port::SetColumnPixels(x1, y1 < y2 ? y1 : y2, (y1 < y2 ? y2 - y1 : y1 - y2) + 1, 1);
  }
  port::Changed();
}

}  // namespace

void ResetOperations() {
  trap = Trap{};
}

}  // namespace display

using display::Check;
using display::CurrentScreen;
using display::Fail;
using display::Mode;
using display::Screen;
namespace port = display::port;

void SetTextMode() {
  Screen& s = CurrentScreen();
  if (s.mode == Mode::kText) return;
  display::EnterTextMode(s);
}

void SetGraphicsMode() {
  if (!port::SetMode(Mode::kGraphics)) {
    Fail(
        "SetGraphicsMode: the 640x200 graphics mode needs a colour graphics adapter driving a "
        "colour display that can show pixels");
    return;
  }
  Screen& s = CurrentScreen();
  s.mode = Mode::kGraphics;
  display::MoveCursor(s, 1, 1);
  port::Changed();
}

void ClearScreen() {
  Screen& s = CurrentScreen();
  port::ScrollUp(1, display::kRows, 0, s.attribute);
  display::MoveCursor(s, 1, 1);
  port::Changed();
}

void Locate(int row, int column) {
  if (!Check("Locate", "row", row, 1, display::kRows)) return;
  if (!Check("Locate", "column", column, 1, display::kColumns)) return;
  display::MoveCursor(CurrentScreen(), row, column);
  port::Changed();
}

void Locate(int row, int column, int visible, int start_line, int stop_line) {
  if (!Check("Locate", "row", row, 1, display::kRows)) return;
  if (!Check("Locate", "column", column, 1, display::kColumns)) return;
  if (!Check("Locate", "visibility", visible, 0, 1)) return;
  if (!Check("Locate", "start scan line", start_line, 0, 31)) return;
  if (!Check("Locate", "stop scan line", stop_line, 0, 31)) return;
  Screen& s = CurrentScreen();
  display::MoveCursor(s, row, column);
  s.cursor.visible = visible == 1;
  s.cursor.start_line = start_line;
  s.cursor.stop_line = stop_line;
  port::ShapeCursor(visible == 1, start_line, stop_line);
  port::Changed();
}

void SetColor(std::optional<int> foreground, std::optional<int> background,
              std::optional<int> border) {
  if (!foreground && !background && !border) return Fail("SetColor: no colour given");
  if (foreground && !Check("SetColor", "foreground", *foreground, 0, 31)) return;
  if (background && !Check("SetColor", "background", *background, 0, 15)) return;
  if (border && !Check("SetColor", "border", *border, 0, 15)) return;
  Screen& s = CurrentScreen();
  if (foreground) s.foreground = *foreground;
  if (background) s.background = *background;
  if (border) s.border = *border;
  const int fg = s.foreground % 16;
  int bg = s.background % 8;
  const display::DisplayKind kind = port::Kind();
  if (kind == display::DisplayKind::kEgaMono) {
    // A monochrome EGA knows only reverse video as a lit background: black on white.
    if (!display::IsReversePair(fg, bg)) bg = 0;
  }
  s.attribute = static_cast<std::uint8_t>((s.foreground > 15 ? 128 : 0) + 16 * bg + fg);
  if (kind == display::DisplayKind::kColor) {
    port::SetBorder(static_cast<std::uint8_t>(s.border + (s.background > 7 ? 16 : 0)));
  }
  port::Changed();
}

void PrintText(std::string_view text, Ending ending) {
  Screen& s = CurrentScreen();
  const auto length = static_cast<long>(text.size());
  if (length > 0 && s.cursor.column != 1 && s.cursor.column + length - 1 > display::kColumns) {
    display::NewLine(s);
  }
  for (char c : text) display::PutChar(s, static_cast<std::uint8_t>(c));
  switch (ending) {
    case Ending::kNothing:
      break;
    case Ending::kEndOfLine:
      display::NewLine(s);
      break;
    case Ending::kNextZone: {
      if (s.cursor.column >= 57) {
        display::NewLine(s);
        break;
      }
      int stop = 15;
      while (stop <= s.cursor.column) stop += 14;
      while (s.cursor.column < stop) display::PutChar(s, ' ');
      break;
    }
  }
  port::PlaceCursor(s.cursor.row, s.cursor.column);
  port::Changed();
}

void DrawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  // Cut ends land on the nearest pixel; then the cut line is stepped, not the original one.
  if (x1 == x2 || y1 == y2) return display::DrawAlongAxis(x1, y1, x2, y2);
  std::int64_t cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
  if (!display::CutToScreen(cx1, cy1, cx2, cy2)) return;
  // On the screen now: every coordinate and difference fits an int.
  int px = static_cast<int>(cx1), py = static_cast<int>(cy1);
  int qx = static_cast<int>(cx2), qy = static_cast<int>(cy2);
  if (qx < px) {
    const int x = px, y = py;
    px = qx;
    py = qy;
    qx = x;
    qy = y;
  }
  const int dx = qx - px;
  const int dy = qy - py;
  const int ady = dy < 0 ? -dy : dy;
  const bool x_major = dx >= ady;
  const int n = x_major ? dx : ady;  // steps along the longer axis
  const int minor = x_major ? ady : dx;
  const int minor_sign = x_major ? (dy < 0 ? -1 : 1) : 1;
  const int major_sign = x_major ? 1 : (dy < 0 ? -1 : 1);
  // The offset of step i is floor(minor * i / n + 3/4): rounded up once the fraction reaches a
  // quarter. It is kept as a quotient and remainder of (4 minor i + 3n) / 4n. The steps until
  // the offset next grows go to the port as one run, a row's pixels for a line along the x axis,
  // a column's for one along the y axis: from a step whose remainder is r, the least k with
  // r + 4 minor k >= 4n (minor <= n, so it grows by one). One division a run, not a test a
  // pixel: the pattern's cost on a slow PC is in its calls and steps.
  const int denominator = 4 * n;
  const int growth = 4 * minor;
  int offset = 0;
  int remainder = 3 * n;
  for (int first = 0; first <= n; ++offset) {
    int count = n + 1 - first;
    if (growth > 0) {
      const int until_growth = (denominator - remainder + growth - 1) / growth;
      if (until_growth < count) count = until_growth;
    }
    if (x_major) {
      port::SetPixels(px + first, py + minor_sign * offset, count);
    } else {
      port::SetColumnPixels(px + offset, py + major_sign * first, count, major_sign);
    }
    remainder += growth * count - denominator;
    first += count;
  }
  port::Changed();
}

PolledKey PollKey() {
  if (!port::KeyPending()) return PolledKey();
  const display::Key key = port::ReadKey();
  if (key.character != 0) return PolledKey::Character(static_cast<char>(key.character));
  return PolledKey::Extended(key.scan);
}

void WaitForKey(int seconds) {
  if (!Check("WaitForKey", "seconds", seconds, 0, 32767)) return;
  // Presses that arrived before the wait began are pending keys, not the press it waits for; one
  // that comes while its first frame is drawn is a new press. So: the input, the count, the frame.
  port::BeginWait();
  const std::uint32_t presses = port::PressCount();
  const std::int64_t deadline =
      seconds == 0 ? display::kNoDeadline : port::NowMs() + std::int64_t{seconds} * 1000;
  while (port::PressCount() == presses && port::NowMs() < deadline) port::AwaitInput(deadline);
  port::EndWait();
}

void PokeTextCell(std::uint16_t segment, int offset, std::uint8_t code) {
  if (segment == display::kColorSegment) {
    if (!Check("PokeTextCell", "offset", offset, 0, display::kColorBufferBytes - 1)) return;
  } else if (segment == display::kMonoSegment) {
    if (!Check("PokeTextCell", "offset", offset, 0, display::kMonoBufferBytes - 1)) return;
  } else {
    display::Message message;
    message << "PokeTextCell: segment " << long{segment}
            << " is neither the colour (0xB800) nor the monochrome (0xB000) text buffer";
    return Fail(message);
  }
  port::PokeText(segment, offset, code);
  port::Changed();
}

std::uint8_t ReadBiosByte(std::uint32_t address) {
  if (address < display::kBiosDataStart ||
      address >= display::kBiosDataStart + display::kBiosDataBytes) {
    display::Message message;
    message << "ReadBiosByte: address " << static_cast<unsigned long>(address)
            << " is outside the BIOS data area 0x0400-0x04FF";
    Fail(message);
    return 0;
  }
  return port::BiosByte(static_cast<int>(address - display::kBiosDataStart));
}

void SetErrorTrap(void (*handler)()) {
  display::trap.handler = handler;
}

void ResumeNext() {
  if (!display::trap.in_handler) return Fail("ResumeNext: no error is being handled");
  display::trap.resumed = true;
}

void EndProgram() {
  // The start-up mode is set again, screen cleared, when the mode, its width or its height
  // (rows) changed; the port then gives back what it took and the cursor's start-up shape.
  if (!(port::StartupMode() == port::CurrentMode())) {
    display::AfterModeSet(CurrentScreen(), port::SetStartupMode());
  }
  port::End();
}
