// The display operations' rules over a port that only records what it is asked: what every port
// (the emulated machine, the PC's BIOS) may count on. Every value handed to the port lies on the
// screen, whatever the program passes (the PC's port writes the card's memory directly); the
// scroll and the blanks are those the rules call for; a poll asks the port once whether a key is
// pending; a wait counts presses after it begins.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "display/operations.h"
#include "display/port.h"
#include "display/services.h"

namespace {

struct Scroll {
  int top, bottom, lines;
  std::uint8_t attribute;
  friend bool operator==(const Scroll&, const Scroll&) = default;
};

// What the recording port was asked, and what it answers.
struct Recorder {
  display::Screen screen;
  display::DisplayKind kind = display::DisplayKind::kColor;
  bool graphics = true;
  std::vector<Scroll> scrolls;
  std::vector<std::string> faults;  // values off the screen
  long pixels = 0;
  int cells = 0;
  int pending_asks = 0;
  std::vector<display::Key> keys;
  std::uint32_t presses = 0;
  std::int64_t now_ms = 0;
  // Presses that come during each wait's await, one per await.
  int press_on_await = 0;
  bool stopped = false;
  // The end: the modes the port reports, what setting the start-up mode again gives, and how
  // often the operations asked for it.
  display::port::VideoMode startup_mode;
  display::port::VideoMode current_mode;
  display::Mode startup_is = display::Mode::kText;
  int startup_sets = 0;
  bool ended = false;
};
Recorder recorder;

void Fault(const std::string& what) {
  recorder.faults.push_back(what);
}

struct Stopped {};

}  // namespace

namespace display::port {

Screen& State() {
  return recorder.screen;
}
DisplayKind Kind() {
  return recorder.kind;
}
bool SetMode(Mode mode) {
  return mode == Mode::kText || recorder.graphics;
}
void WriteCell(int row, int column, std::uint8_t /*code*/, std::uint8_t /*attribute*/) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) {
    Fault("cell " + std::to_string(row) + "," + std::to_string(column));
  }
  ++recorder.cells;
}
void ScrollUp(int top, int bottom, int lines, std::uint8_t attribute) {
  if (top < 1 || bottom > kRows || top > bottom || lines < 0) Fault("scroll");
  recorder.scrolls.push_back(Scroll{top, bottom, lines, attribute});
}
void PlaceCursor(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns + 1) {
    Fault("cursor " + std::to_string(row) + "," + std::to_string(column));
  }
}
void ShapeCursor(bool /*visible*/, int start_line, int stop_line) {
  if (start_line < 0 || start_line > 31 || stop_line < 0 || stop_line > 31) Fault("shape");
}
void SetBorder(std::uint8_t value) {
  if (value > 31) Fault("border");
}
void SetPixels(int x, int y, int count) {
  if (count < 1 || x < 0 || x + count > kWidthPx || y < 0 || y >= kHeightPx) {
    Fault("pixels " + std::to_string(x) + "," + std::to_string(y) + " x" + std::to_string(count));
  }
  recorder.pixels += count;
}
void SetColumnPixels(int x, int y, int count, int step) {
  const int last = y + step * (count - 1);
  if (count < 1 || (step != 1 && step != -1) || x < 0 || x >= kWidthPx || y < 0 || y >= kHeightPx ||
      last < 0 || last >= kHeightPx) {
    Fault("column " + std::to_string(x) + "," + std::to_string(y) + " x" + std::to_string(count) +
          " step " + std::to_string(step));
  }
  recorder.pixels += count;
}
void PokeText(std::uint16_t segment, int offset, std::uint8_t /*code*/) {
  const int size = segment == kColorSegment ? kColorBufferBytes : kMonoBufferBytes;
  if ((segment != kColorSegment && segment != kMonoSegment) || offset < 0 || offset >= size) {
    Fault("poke " + std::to_string(segment) + ":" + std::to_string(offset));
  }
}
std::uint8_t BiosByte(int offset) {
  if (offset < 0 || offset >= static_cast<int>(kBiosDataBytes)) Fault("BIOS byte");
  return 0;
}
void Changed() {}
bool KeyPending() {
  ++recorder.pending_asks;
  return !recorder.keys.empty();
}
Key ReadKey() {
  if (recorder.keys.empty()) {
    Fault("a key read from an empty buffer");
    return Key{};
  }
  const Key key = recorder.keys.front();
  recorder.keys.erase(recorder.keys.begin());
  return key;
}
std::uint32_t PressCount() {
  return recorder.presses;
}
std::int64_t NowMs() {
  return recorder.now_ms;
}
void BeginWait() {}
void AwaitInput(std::int64_t deadline_ms) {
  if (recorder.press_on_await > 0) {
    --recorder.press_on_await;
    ++recorder.presses;
    recorder.now_ms += 10;
  } else {
    recorder.now_ms = deadline_ms;
  }
}
void EndWait() {}
void Stop(const char* /*message*/, std::size_t /*length*/) {
  recorder.stopped = true;
  throw Stopped{};
}
VideoMode StartupMode() {
  return recorder.startup_mode;
}
VideoMode CurrentMode() {
  return recorder.current_mode;
}
Mode SetStartupMode() {
  ++recorder.startup_sets;
  recorder.current_mode = recorder.startup_mode;
  return recorder.startup_is;
}
void End() {
  recorder.ended = true;
  throw Stopped{};
}

}  // namespace display::port

namespace {

// Runs body on a fresh recording port (as a run begins: no trap).
void OnPort(const std::function<void()>& body) {
  recorder = Recorder{};
  display::ResetOperations();
  try {
    body();
  } catch (const Stopped&) {
  }
}

TEST(PortContract, EveryLineReachesThePortOnTheScreenOnly) {
  struct Case {
    std::int16_t x1, y1, x2, y2;
    long pixels;  // how many the line sets, cut to the screen
  };
  const Case cases[] = {
      {0, 0, 639, 199, 640},                // the screen's diagonal: one a column
      {0, 100, 640, 100, 640},              // the pattern's right edge lies off the screen
      {640, 0, 640, 199, 0},                // wholly off at x = 640
      {-32768, -32768, 32767, 32767, 200},  // the 16-bit extremes through the screen
      {32767, -32768, -32768, 32767, 0},    // crossing the corner region, missing the screen
      {-2, 199, 2, 199, 3},                 // a cross arm at the left, bottom row
      {638, 198, 642, 202, 2},              // a diagonal leaving at the bottom right
      {320, -500, 321, 700, 200},           // steep, cut at the top and the bottom
      {-32768, 50, 32767, 50, 640},         // flat, cut at both sides
      {100, 100, 100, 100, 1},              // a point
  };
  for (const Case& c : cases) {
    OnPort([&] {
      SetGraphicsMode();
      DrawLine(c.x1, c.y1, c.x2, c.y2);
    });
    const std::string line = std::to_string(c.x1) + "," + std::to_string(c.y1) + "-" +
                             std::to_string(c.x2) + "," + std::to_string(c.y2);
    EXPECT_TRUE(recorder.faults.empty()) << line << ": " << recorder.faults.front();
    EXPECT_EQ(recorder.pixels, c.pixels) << line;
  }
}

TEST(PortContract, TextReachesThePortOnTheScreenAndScrollsRows1To24Only) {
  // End-of-line on row 24 or 25 scrolls rows 1-24 up by one, blank in the current attribute;
  // row 25 never scrolls; a clear blanks all 25 rows.
  OnPort([] {
    SetColor(14, 1);  // attribute 0x1E
    Locate(25, 70);
    PrintText(std::string(30, 'x'), Ending::kEndOfLine);  // does not fit: wraps past row 25
    PrintText("", Ending::kEndOfLine);
    ClearScreen();
    Locate(24, 80);
    PrintText("ab", Ending::kNextZone);
  });
  EXPECT_TRUE(recorder.faults.empty()) << recorder.faults.front();
  const Scroll one_up{1, 24, 1, 0x1E};
  const Scroll clear{1, 25, 0, 0x1E};
  // From row 25 the text that does not fit goes to the next row, which scrolls (the cursor stays
  // on row 24); each end-of-line then scrolls; so does "ab" that does not fit after column 80.
  const std::vector<Scroll> expected = {one_up, one_up, one_up, clear, one_up};
  ASSERT_EQ(recorder.scrolls.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Scroll& s = recorder.scrolls[i];
    EXPECT_EQ(s, expected[i]) << i << ": " << s.top << "-" << s.bottom << " by " << s.lines;
  }
}

TEST(PortContract, ValuesOffTheScreenNeverReachThePort) {
  // Each call fails into the trap, which resumes: the port sees nothing of them.
  static int failures;
  failures = 0;
  OnPort([] {
    SetErrorTrap([] {
      ++failures;
      ResumeNext();
    });
    Locate(0, 1);
    Locate(26, 1);
    Locate(1, 81);
    Locate(INT_MIN, INT_MAX);
    Locate(1, 1, 1, 32, 0);
    Locate(1, 1, 2, 0, 0);
    SetColor(32, 0);
    SetColor(0, 16, 0);
    SetColor(0, 0, -1);
    PokeTextCell(0xB800, 16 * 1024, 'x');
    PokeTextCell(0xB000, 4 * 1024, 'x');
    PokeTextCell(0xB000, -1, 'x');
    PokeTextCell(0xA000, 0, 'x');
    ReadBiosByte(0x03FF);
    ReadBiosByte(0x0500);
    WaitForKey(-1);
  });
  EXPECT_EQ(failures, 16);
  EXPECT_TRUE(recorder.faults.empty()) << recorder.faults.front();
  EXPECT_EQ(recorder.cells, 0);
}

TEST(PortContract, APollAsksOnceAndAWaitCountsPressesFromItsStart) {
  OnPort([] {
    recorder.keys = {display::Key{'a', 0x1E}, display::Key{0, 0x3B}};
    EXPECT_EQ(PollKey(), "a");
    EXPECT_EQ(PollKey(), std::string_view("\0;", 2));
    EXPECT_TRUE(PollKey().empty());
    EXPECT_EQ(recorder.pending_asks, 3);
    // Presses counted before the wait do not end it; the one during it does, at once.
    recorder.presses = 5;
    recorder.press_on_await = 1;
    WaitForKey(0);
    EXPECT_EQ(recorder.now_ms, 10);
    // A timed wait with no press ends at its time: 30 s on the port's clock.
    recorder.now_ms = 1000;
    WaitForKey(30);
    EXPECT_EQ(recorder.now_ms, 31000);
  });
  EXPECT_TRUE(recorder.faults.empty()) << recorder.faults.front();
  EXPECT_FALSE(recorder.stopped);
}

TEST(PortContract, TheEndSetsTheStartUpModeAgainOnlyWhenModeColumnsOrRowsChanged) {
  using display::port::VideoMode;
  struct Case {
    const char* what;
    VideoMode startup, now;
    display::Mode startup_is;
    bool set_again;
  };
  const Case cases[] = {
      {"80 x 25 colour text, as it started", {3, 80, 25}, {3, 80, 25}, display::Mode::kText, false},
      {"the mode number", {2, 80, 25}, {3, 80, 25}, display::Mode::kText, true},
      {"the columns", {3, 40, 25}, {3, 80, 25}, display::Mode::kText, true},
      {"the rows (43 or 50 at start)", {3, 80, 50}, {3, 80, 25}, display::Mode::kText, true},
      {"a graphics mode at start", {6, 80, 25}, {3, 80, 25}, display::Mode::kGraphics, true},
  };
  for (const Case& c : cases) {
    OnPort([&] {
      recorder.startup_mode = c.startup;
      recorder.current_mode = c.now;
      recorder.startup_is = c.startup_is;
      Locate(6, 1);
      EndProgram();
    });
    EXPECT_TRUE(recorder.ended) << c.what;
    EXPECT_EQ(recorder.startup_sets, c.set_again ? 1 : 0) << c.what;
    // Set again, the screen is the mode's own: the operations' state follows it.
    EXPECT_EQ(recorder.screen.mode, c.set_again ? c.startup_is : display::Mode::kText) << c.what;
    EXPECT_EQ(recorder.screen.cursor.row, c.set_again ? 1 : 6) << c.what;
  }
}

}  // namespace
