// The rules TELSKAR.COM reads the PC by, on the host: the timer's ticks across midnight, the
// colour adapter's interleaved graphics memory, which displays refuse the graphics mode, and the
// presses the keyboard interrupt's bytes make (Ctrl+Break's paths among them: DOSBox's keyboard
// BIOS never calls INT 1Bh, so they are checked here).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "display/bios/rules.h"

namespace display::bios {
namespace {

TEST(TickClock, CountsTicksAcrossMidnight) {
  struct Case {
    const char* what;
    std::uint32_t start;
    std::vector<std::uint32_t> counts;
    std::uint32_t elapsed;  // after the last count
  };
  const Case cases[] = {
      {"no tick yet", 1000, {1000}, 0},
      {"steady ticks", 1000, {1001, 1005, 1546}, 546},
      // The count goes back to 0 after 0x1800AF: one tick from 0x1800AF to 0.
      {"the midnight wrap", 0x1800AF, {0}, 1},
      {"across midnight in steps", 0x1800A0, {0x1800AF, 0x05, 0x20}, 0x0F + 1 + 0x20},
      {"a 30 s wait that spans midnight", 0x1800B0 - 100, {0x1800B0 - 1, 446}, 546},
  };
  for (const Case& c : cases) {
    TickClock clock(c.start);
    std::uint32_t elapsed = 0;
    for (const std::uint32_t count : c.counts) elapsed = clock.Elapsed(count);
    EXPECT_EQ(elapsed, c.elapsed) << c.what;
  }
}

TEST(TickClock, SecondsAndMillisecondsAtTheTimersRate) {
  // 1,193,180 / 65,536 = 18.2065 ticks a second; a tick is 54.9254 ms.
  EXPECT_EQ(SecondsToTicks(30), 546U);
  EXPECT_EQ(SecondsToTicks(1), 18U);
  EXPECT_EQ(SecondsToTicks(0), 0U);
  EXPECT_EQ(SecondsToTicks(32767), 596572U);  // 596,571.8
  struct Case {
    std::uint32_t ticks;
    std::uint32_t ms;  // 54.9254 ms a tick, within a millisecond
  };
  const Case cases[] = {{0, 0}, {1, 54}, {18, 988}, {546, 29989}, {0x1800B0, 86400000}};
  for (const Case& c : cases) {
    const double exact = c.ticks * 65536.0 * 1000.0 / 1193180.0;
    EXPECT_NEAR(static_cast<double>(TicksToMs(c.ticks)), exact, exact * 1e-4 + 1.0) << c.ticks;
    EXPECT_NEAR(static_cast<double>(TicksToMs(c.ticks)), c.ms, c.ms * 1e-4 + 1.0) << c.ticks;
  }
}

TEST(CgaMemory, EvenRowsFirstThenOddRowsFrom2000h) {
  struct Case {
    int y;
    std::uint16_t offset;
  };
  const Case cases[] = {{0, 0x0000},
                        {1, 0x2000},
                        {2, 80},
                        {3, 0x2000 + 80},
                        {100, 50 * 80},
                        {198, 99 * 80},
                        {199, 0x2000 + 99 * 80}};
  for (const Case& c : cases) EXPECT_EQ(CgaRowOffset(c.y), c.offset) << "y=" << c.y;
}

TEST(MonochromeDisplay, RefusedWhereTheEmulatedAdaptersRefuse) {
  struct Case {
    const char* card;
    VideoAnswers answers;
    bool monochrome;
  };
  // VGA display codes (INT 10h AX=1A00h, BL): 08h VGA colour, 07h VGA mono, 0Ch MCGA colour,
  // 0Bh MCGA mono; 04h EGA colour, 05h EGA mono, 01h MDA.
  // The answers: INT 10h AX=1A00h answered, its active and second display codes; AH=12h BL=10h
  // answered, its BH; the mode.
  const auto answers = [](bool vga, std::uint8_t code, bool ega, std::uint8_t ega_mono,
                          std::uint8_t mode) {
    return VideoAnswers{.has_display_code = vga,
                        .display_code = code,
                        .has_ega_info = ega,
                        .ega_mono = ega_mono,
                        .mode = mode};
  };
  const Case cases[] = {
      {"CGA in mode 3", answers(false, 0, false, 0, 3), false},
      {"MDA or Hercules in mode 7", answers(false, 0, false, 0, 7), true},
      {"EGA on a colour display", answers(false, 0, true, 0, 3), false},
      {"EGA on a monochrome display", answers(false, 0, true, 1, 7), true},
      {"EGA on a monochrome display, not in mode 7", answers(false, 0, true, 1, 3), true},
      {"VGA on a colour display", answers(true, 0x08, true, 0, 3), false},
      {"VGA on a monochrome analog display", answers(true, 0x07, true, 1, 7), true},
      {"MCGA on a colour display", answers(true, 0x0C, false, 0, 3), false},
      {"MCGA on a monochrome analog display", answers(true, 0x0B, false, 0, 3), true},
  };
  for (const Case& c : cases) EXPECT_EQ(MonochromeDisplay(c.answers), c.monochrome) << c.card;
}

TEST(SecondDisplay, OnlyADisplayTheBiosNamesHasItsBufferPoked) {
  struct Case {
    const char* setup;
    bool has_display_code;
    std::uint8_t second;
    bool color, mono;  // a second colour / monochrome display
  };
  const Case cases[] = {
      {"a BIOS without AX=1A00h (CGA, MDA, EGA)", false, 0x01, false, false},
      {"no second display", true, 0x00, false, false},
      {"an MDA beside the VGA", true, 0x01, false, true},
      {"a VGA mono display beside", true, 0x07, false, true},
      {"an EGA mono display beside", true, 0x05, false, true},
      {"a CGA beside", true, 0x02, true, false},
      {"a VGA colour display beside", true, 0x08, true, false},
      {"an unknown display", true, 0xFF, false, false},
  };
  for (const Case& c : cases) {
    const VideoAnswers answers{.has_display_code = c.has_display_code,
                               .display_code = 0x08,
                               .second_display_code = c.second};
    EXPECT_EQ(HasSecondDisplay(answers, false), c.color) << c.setup;
    EXPECT_EQ(HasSecondDisplay(answers, true), c.mono) << c.setup;
  }
}

TEST(BiosKeyBuffer, TheCtrlBreakWordIsNoKey) {
  EXPECT_FALSE(IsKeyWord(0x0000));  // what the BIOS buffers for Ctrl+Break
  EXPECT_TRUE(IsKeyWord(0x1E61));   // a
  EXPECT_TRUE(IsKeyWord(0x3B00));   // F1
  EXPECT_TRUE(IsKeyWord(0x0300));   // Ctrl+2: NUL, an extended key with scan code 3
}

TEST(PressCounter, PressesOfTheKeyboardsBytes) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::uint32_t presses;
  };
  // Set 1 codes: A 1E, C 2E, Space 39; Shift 2A, Ctrl 1D, Alt 38 (breaks with bit 7 set).
  const Case cases[] = {
      {"a key", {0x1E, 0x9E}, 1},
      {"a key held: each repeat is a press", {0x1E, 0x1E, 0x1E, 0x9E}, 3},
      {"lone Shift, Ctrl, Alt", {0x2A, 0xAA, 0x1D, 0x9D, 0x38, 0xB8}, 3},
      {"Shift+C is one press", {0x2A, 0x2E, 0xAE, 0xAA}, 1},
      {"a held Shift repeating is one press at its release", {0x2A, 0x2A, 0x2A, 0xAA}, 1},
      // Ctrl+Break: Ctrl, then E0 46 E0 C6 (the Break key, Ctrl held): one press, which ends a
      // wait; the BIOS buffers 0000h for it, which IsKeyWord drops, and calls INT 1Bh, ours.
      {"Ctrl+Break", {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}, 1},
      {"Ctrl+C", {0x1D, 0x2E, 0xAE, 0x9D}, 1},
      // A grey cursor key with Num Lock on: the keyboard fakes a Shift around it.
      {"grey Up with its faked Shift", {0xE0, 0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0xAA}, 1},
      {"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 1},
      {"the Enter that started the program, released", {0x9C}, 0},
  };
  for (const Case& c : cases) {
    PressCounter counter;
    for (const std::uint8_t byte : c.bytes) counter.Feed(byte);
    EXPECT_EQ(counter.presses(), c.presses) << c.what;
  }
}

}  // namespace
}  // namespace display::bios
