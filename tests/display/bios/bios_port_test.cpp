// The BIOS port on the host, over a recording PC (recording_pc.h): what it asks of the BIOS and
// the hardware, checked against the PC's documented calls. The mode set and each way the
// graphics mode is refused, the key peek and read, the hidden cursor, the border, the vectors
// taken and given back, the tick count across midnight, the scan queue under a flood, the
// chords of the keyboard's bytes, and the end's mode, rows and cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "display/bios/bios.h"
#include "display/operations.h"
#include "display/port.h"
#include "display/services.h"
#include "tests/display/bios/recording_pc.h"

namespace display::bios::test {
namespace {

// The cards: what each BIOS answers (INT 10h AX=1A00h: BL the display code; AH=12h BL=10h: BH
// 1 for a monochrome display) and the modes it sets.
const CardModel kCga{false, 0, 0, false, 0, {0, 1, 2, 3, 4, 5, 6}};
const CardModel kMda{false, 0, 0, false, 0, {7}};
const CardModel kEgaColor{false, 0, 0, true, 0, {0, 1, 2, 3, 4, 5, 6, 0x0D, 0x0E, 0x10}};
const CardModel kEgaMono{false, 0, 0, true, 1, {7, 0x0F}};
const CardModel kVgaColor{true, 0x08, 0,
                          true, 0,    {0, 1, 2, 3, 4, 5, 6, 0x0D, 0x0E, 0x10, 0x12, 0x13}};
const CardModel kVgaMono{true, 0x07, 0, true, 1, {7, 0x0F, 0x11}};

// The port as TELSKAR.COM takes it up.
void StartOn(const CardModel& card, std::uint8_t mode, int rows = 25) {
  Reset(card, mode, rows);
  Start();
  ResetOperations();
}

// Runs the rest of a program up to its end, which exits; returns the exit code.
template <typename Body>
int RunToExit(Body body) {
  try {
    body();
  } catch (const Exited& exited) {
    return exited.code;
  }
  ADD_FAILURE() << "the run did not exit";
  return -1;
}

std::uint8_t Ah(const Registers& r) {
  return static_cast<std::uint8_t>(r.ax >> 8);
}
std::uint8_t Ch(const Registers& r) {
  return static_cast<std::uint8_t>(r.cx >> 8);
}

TEST(BiosPort, AsksTheDisplayByAx1A00hAndAh12hWithBl10h) {
  StartOn(kVgaColor, 3);
  const std::vector<Registers> code = Pc().Calls(0x10, 0x1A, 0x00);
  ASSERT_EQ(code.size(), 1U);
  const std::vector<Registers> ega = Pc().Calls(0x10, 0x12);
  ASSERT_EQ(ega.size(), 1U);
  EXPECT_EQ(ega[0].bx & 0xFF, 0x10);  // BL=10h: the EGA's information
}

TEST(BiosPort, SetsMode6OrRefusesTheGraphicsModeOnAMonochromeDisplay) {
  struct Case {
    const char* what;
    CardModel card;
    std::uint8_t startup_mode;
    bool graphics;
  };
  const Case cases[] = {
      {"CGA", kCga, 3, true},
      {"EGA, colour display", kEgaColor, 3, true},
      {"VGA, colour display", kVgaColor, 3, true},
      {"VGA, monochrome display (AX=1A00h: BL=07h)", kVgaMono, 7, false},
      {"EGA, monochrome display (AH=12h: BH=1)", kEgaMono, 7, false},
      {"MDA or Hercules (mode 7, neither call answered)", kMda, 7, false},
      // A colour answer from AX=1A00h and AH=12h, the card in mode 7 all the same.
      {"a card in mode 7", kVgaColor, 7, false},
  };
  for (const Case& c : cases) {
    StartOn(c.card, c.startup_mode);
    EXPECT_EQ(port::SetMode(Mode::kGraphics), c.graphics) << c.what;
    EXPECT_EQ(Pc().Calls(0x10, 0x00, 0x06).size(), c.graphics ? 1U : 0U) << c.what;
    EXPECT_EQ(Pc().mode, c.graphics ? 6 : c.startup_mode) << c.what;
  }
}

TEST(BiosPort, TheTextModeIsMode3OnColourAnd7OnMonochrome) {
  for (const auto& [card, mode, text] :
       {std::tuple{kCga, 3, 3}, {kVgaColor, 2, 3}, {kMda, 7, 7}, {kEgaMono, 7, 7}}) {
    StartOn(card, static_cast<std::uint8_t>(mode));
    Pc().requests.clear();
    port::SetMode(Mode::kText);
    EXPECT_EQ(Pc().Calls(0x10, 0x00).size(), 1U);
    EXPECT_EQ(Pc().mode, text);
  }
}

TEST(BiosPort, PeeksWithInt16hAh01hAndReadsWithAh00h) {
  StartOn(kCga, 3);
  Pc().keys = {0x0000, 0x1E61};  // Ctrl+Break's word, then A
  Pc().requests.clear();
  const PolledKey key = PollKey();
  EXPECT_EQ(key, "a");
  for (const Request& request : Pc().requests) {
    if (request.interrupt == 0x16) {
      EXPECT_TRUE(Ah(request.in) == 0x00 || Ah(request.in) == 0x01)
          << "INT 16h AH=" << std::hex << int{Ah(request.in)} << "h, which the first PC lacks";
    }
  }
  EXPECT_GE(Pc().Calls(0x16, 0x01).size(), 1U);
  EXPECT_EQ(Pc().Calls(0x16, 0x00).size(), 2U);  // the Ctrl+Break word dropped, then A read
  EXPECT_TRUE(Pc().keys.empty());
  // Nothing in the buffer: no key, and no read.
  Pc().requests.clear();
  EXPECT_TRUE(PollKey().empty());
  EXPECT_EQ(Pc().Calls(0x16, 0x00).size(), 0U);
}

TEST(BiosPort, TheHiddenCursorIsBit5OfCh) {
  StartOn(kCga, 3);
  // At start the run hides the cursor, with the start-up lines 6-7.
  std::vector<Registers> shapes = Pc().Calls(0x10, 0x01);
  ASSERT_FALSE(shapes.empty());
  EXPECT_EQ(shapes.back().cx, 0x2607);
  Pc().requests.clear();
  Locate(1, 1, 1, 3, 5);
  Locate(1, 1, 0, 3, 5);
  shapes = Pc().Calls(0x10, 0x01);
  ASSERT_EQ(shapes.size(), 2U);
  EXPECT_EQ(shapes[0].cx, 0x0305);
  EXPECT_EQ(Ch(shapes[1]), 0x20 | 3);
  EXPECT_EQ(Pc().BiosWord(0x60), 0x2305);
}

TEST(BiosPort, TheBorderThroughInt10hAh0Bh) {
  StartOn(kCga, 3);
  Pc().requests.clear();
  SetColor(7, 9, 4);  // bright background: + 16
  const std::vector<Registers> borders = Pc().Calls(0x10, 0x0B);
  ASSERT_EQ(borders.size(), 1U);
  EXPECT_EQ(borders[0].bx, 4 + 16);  // BH=00h: the border's colour in BL
  // A monochrome display has none.
  StartOn(kMda, 7);
  SetColor(7, 0, 4);
  EXPECT_TRUE(Pc().Calls(0x10, 0x0B).empty());
}

TEST(BiosPort, TakesTheVectorsAndGivesThemBack) {
  struct Case {
    const char* what;
    bool font_empty;
    std::vector<int> taken;
  };
  const Case cases[] = {
      {"INT 1Fh empty, as on the first PC: its glyphs are ours for the run",
       true,
       {0x09, 0x1B, 0x23, 0x1F}},
      {"INT 1Fh set by the BIOS: kept", false, {0x09, 0x1B, 0x23}},
  };
  for (const Case& c : cases) {
    Reset(kCga, 3);
    if (!c.font_empty) Pc().SetVectorEntry(0x1F, 0xF000FA6EU);
    const std::vector<std::uint8_t> before(Pc().memory.begin(), Pc().memory.begin() + 0x400);
    Start();
    ResetOperations();
    std::vector<int> asked;
    std::vector<int> set;
    for (const Request& request : Pc().requests) {
      if (request.interrupt != 0x21) continue;
      if (Ah(request.in) == 0x35) asked.push_back(request.in.ax & 0xFF);
      if (Ah(request.in) == 0x25) set.push_back(request.in.ax & 0xFF);
    }
    EXPECT_EQ(set, c.taken) << c.what;
    EXPECT_EQ(Pc().Vector(0x09), std::uint32_t{kProgramSegment} << 16 | kKeyboardHookOffset);
    EXPECT_EQ(Pc().Vector(0x1B) >> 16, kProgramSegment);
    EXPECT_EQ(Pc().Vector(0x23) >> 16, kProgramSegment);
    EXPECT_EQ(gPreviousKeyboard, 0xF0000000U | 0x09 * 16);  // the hook goes on to the BIOS's
    Pc().requests.clear();
    EXPECT_EQ(RunToExit([] { EndProgram(); }), 0) << c.what;
    const std::vector<std::uint8_t> after(Pc().memory.begin(), Pc().memory.begin() + 0x400);
    EXPECT_EQ(after, before) << c.what << ": every vector given back";
    // Given back in the opposite order, before the exit.
    set.clear();
    for (const Request& request : Pc().requests) {
      if (request.interrupt == 0x21 && Ah(request.in) == 0x25) set.push_back(request.in.ax & 0xFF);
    }
    EXPECT_EQ(set, std::vector<int>(c.taken.rbegin(), c.taken.rend())) << c.what;
    EXPECT_EQ(Pc().requests.back().in.ax, 0x4C00) << c.what;
  }
}

TEST(BiosPort, TheClockGoesOnAcrossMidnight) {
  // The tick count wraps to 0 after 1800AFh (1,573,040 ticks a day); a tick is 65,536 /
  // 1,193,180 s = 54.9254 ms.
  Reset(kCga, 3);
  Pc().SetTicks(0x1800AF - 2);
  Start();
  ResetOperations();
  EXPECT_EQ(port::NowMs(), 0);
  Pc().SetTicks(0x05);  // 3 ticks to midnight, 5 after
  EXPECT_NEAR(static_cast<double>(port::NowMs()), 8 * 54.9254, 1.0);
  // A wait of 1 s across midnight lasts the 19 ticks that first reach 1,000 ms (18 ticks are
  // 988.7 ms): one tick a halt.
  Pc().SetTicks(0x1800AF - 5);
  const std::int64_t begun = port::NowMs();
  Pc().on_halt = [] { Pc().SetTicks((Pc().Ticks() + 1) % 0x1800B0); };
  Pc().halts = 0;
  WaitForKey(1);
  EXPECT_EQ(Pc().halts, 19);
  EXPECT_GE(port::NowMs() - begun, 1000);
  EXPECT_EQ(Pc().Ticks(), 13U);  // 6 ticks to the count's wrap to 0, 13 after
}

// The keyboard's bytes as the INT 09h hook queues them, and the presses the port counts.
TEST(BiosPort, TheScanQueueUnderAFloodLargerThanItself) {
  StartOn(kCga, 3);
  // 50 presses of A (make and break) before any look: the queue keeps its first 31 bytes (one
  // slot stays free), 16 makes among them.
  for (int i = 0; i < 50; ++i) {
    KeyboardByte(0x1E);
    KeyboardByte(0x9E);
  }
  EXPECT_EQ(port::PressCount(), 16U);
  // Emptied, it takes the next bytes, across its end, flood after flood: 31 of each 40, 16
  // makes (the last kept byte a make, whose break is lost: the next make is a repeat, a press).
  std::uint32_t expected = 16;
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 20; ++i) {
      KeyboardByte(0x2E);  // C
      KeyboardByte(0xAE);
    }
    expected += 16;
    EXPECT_EQ(port::PressCount(), expected) << "round " << round;
  }
}

TEST(BiosPort, TwoWindowsKeysInOneChordAreTwoKeys) {
  StartOn(kCga, 3);
  const std::uint32_t start = port::PressCount();
  struct Step {
    std::vector<std::uint8_t> bytes;
    std::uint32_t presses;  // since the start, after the bytes
  };
  // Left Windows (E0 5B) down, right Windows (E0 5C) down: the left one is no longer alone, so
  // its release is nothing; the right one comes up alone: one press, then.
  const Step steps[] = {{{0xE0, 0x5B}, 0}, {{0xE0, 0x5C}, 0}, {{0xE0, 0xDB}, 0}, {{0xE0, 0xDC}, 1}};
  for (const Step& step : steps) {
    for (const std::uint8_t byte : step.bytes) KeyboardByte(byte);
    EXPECT_EQ(port::PressCount() - start, step.presses);
  }
}

TEST(BiosPort, TheEndSetsTheStartUpModeAgainWhenModeOrRowsChanged) {
  struct Case {
    const char* what;
    CardModel card;
    std::uint8_t mode;
    int rows;
    bool set_again;
    std::vector<int> fonts;  // AX=11xxh after the mode set
  };
  const Case cases[] = {
      {"80 x 25 colour: unchanged", kVgaColor, 3, 25, false, {}},
      {"80 x 25 monochrome: unchanged", kMda, 7, 25, false, {}},
      {"80 x 50 on a VGA: mode 3 again, then the 8 x 8 font", kVgaColor, 3, 50, true, {0x12}},
      {"80 x 43 on an EGA", kEgaColor, 3, 43, true, {0x12}},
      {"80 x 28 on a VGA: the 8 x 14 font", kVgaColor, 3, 28, true, {0x11}},
      {"mode 2, the run's text mode there: unchanged", kCga, 2, 25, false, {}},
      {"the graphics mode: set again", kCga, 6, 25, true, {}},
      {"40 columns: set again", kCga, 1, 25, true, {}},
  };
  for (const Case& c : cases) {
    StartOn(c.card, c.mode, c.rows);
    SetTextMode();
    ClearScreen();
    PrintText("Bye", Ending::kEndOfLine);
    Pc().requests.clear();
    EXPECT_EQ(RunToExit([] { EndProgram(); }), 0) << c.what;
    const std::vector<Registers> sets = Pc().Calls(0x10, 0x00);
    EXPECT_EQ(sets.size(), c.set_again ? 1U : 0U) << c.what;
    if (c.set_again && !sets.empty()) {
      EXPECT_EQ(sets[0].ax, c.mode) << c.what;
    }
    std::vector<int> fonts;
    for (const Registers& font : Pc().Calls(0x10, 0x11)) fonts.push_back(font.ax & 0xFF);
    EXPECT_EQ(fonts, c.fonts) << c.what;
    EXPECT_EQ(Pc().mode, c.mode) << c.what;
    EXPECT_EQ(Pc().Bios(0x84) + 1, c.card.ega ? c.rows : 25) << c.what;
  }
}

TEST(BiosPort, TheEndGivesBackTheStartUpCursorShapeInAnyMode) {
  struct Case {
    const char* what;
    std::uint8_t mode;
    std::uint16_t shape;
  };
  const Case cases[] = {
      {"text", 3, 0x0D0E},
      {"a hidden cursor at start", 3, 0x2607},
      // The BIOS shapes no cursor in the graphics mode; its record at 0040:0060 is given back.
      {"the graphics mode", 6, 0x0607},
      {"the graphics mode, a shape of its own", 6, 0x0304},
  };
  for (const Case& c : cases) {
    Reset(kCga, c.mode);
    Pc().SetBiosWord(0x60, c.shape);
    Start();
    ResetOperations();
    SetTextMode();
    Locate(6, 1, 1, 7, 7);  // the farewell's shape
    EXPECT_EQ(RunToExit([] { EndProgram(); }), 0) << c.what;
    EXPECT_EQ(Pc().BiosWord(0x60), c.shape) << c.what;
    EXPECT_EQ(Pc().mode, c.mode) << c.what;
  }
}

TEST(BiosPort, AFailureGivesBackVectorsModeAndCursor) {
  Reset(kVgaColor, 3, 50);
  const std::vector<std::uint8_t> vectors(Pc().memory.begin(), Pc().memory.begin() + 0x400);
  Start();
  ResetOperations();
  EXPECT_EQ(RunToExit([] { Locate(26, 1); }), 1);
  EXPECT_EQ(std::vector<std::uint8_t>(Pc().memory.begin(), Pc().memory.begin() + 0x400), vectors);
  EXPECT_EQ(Pc().Bios(0x84) + 1, 50);
  EXPECT_EQ(Pc().BiosWord(0x60), 0x0607);
  // Its message to the standard error, DOS handle 2.
  const std::vector<Registers> writes = Pc().Calls(0x21, 0x40);
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes[0].bx, 2);
}

// The graphics mode's memory at 0xB800: even rows from 0, odd rows from 2000h, 80 bytes a row.
bool Pixel(int x, int y) {
  const int at = 0xB8000 + (y & 1) * 0x2000 + (y >> 1) * 80 + x / 8;
  return (Pc().memory[at] >> (7 - x % 8) & 1) != 0;
}

TEST(BiosPort, RowAndColumnRunsLandOnTheirPixels) {
  StartOn(kCga, 3);
  SetGraphicsMode();
  ASSERT_EQ(Pc().mode, 6);
  struct Case {
    const char* what;
    std::int16_t x1, y1, x2, y2;
  };
  // Lines along one axis: every pixel between the ends, and none beside them.
  const Case cases[] = {
      {"a row within a byte", 3, 10, 5, 10},
      {"a row across bytes", 5, 11, 70, 11},
      {"a row of whole bytes", 8, 12, 23, 12},
      {"a column from an even row", 100, 20, 100, 31},
      {"a column from an odd row", 101, 21, 101, 24},
      {"a column drawn upwards", 103, 50, 103, 40},
      {"one pixel", 200, 199, 200, 199},
  };
  for (const Case& c : cases) {
    ClearScreen();
    DrawLine(c.x1, c.y1, c.x2, c.y2);
    int lit = 0;
    for (int y = 0; y < kHeightPx; ++y) {
      for (int x = 0; x < kWidthPx; ++x) {
        if (!Pixel(x, y)) continue;
        ++lit;
        const bool on = x >= std::min(c.x1, c.x2) && x <= std::max(c.x1, c.x2) &&
                        y >= std::min(c.y1, c.y2) && y <= std::max(c.y1, c.y2);
        EXPECT_TRUE(on) << c.what << ": (" << x << ", " << y << ")";
      }
    }
    EXPECT_EQ(lit, (std::abs(c.x2 - c.x1) + 1) * (std::abs(c.y2 - c.y1) + 1)) << c.what;
  }
}

}  // namespace
}  // namespace display::bios::test
