// What TELSKAR.COM reads of the PC's BIOS and hardware, as plain rules with no I/O, so that the
// host's tests check them: the timer's ticks across midnight, where a pixel lies in the colour
// adapter's memory, whether the display is monochrome, and which keyboard bytes are presses.
#pragma once

#include <stdint.h>  // NOLINT(modernize-deprecated-headers): built freestanding for the PC too

#include "display/chord.h"

namespace display::bios {

// The BIOS's tick count at 0040:006C goes back to 0 at midnight, after 0x1800B0 ticks
// (24 hours at 1,193,180 / 65,536 ticks a second).
inline constexpr uint32_t kTicksPerDay = 0x1800B0;

// Ticks since the run began, from the counts read at 0040:006C: a count below the one before
// is the midnight wrap.
class TickClock {
 public:
  constexpr explicit TickClock(uint32_t start) : last_(start) {}
  uint32_t Elapsed(uint32_t count);

 private:
  uint32_t last_;
  uint32_t elapsed_ = 0;
};

// Milliseconds in a number of ticks (54.925 ms each), and the ticks a wait of whole seconds
// lasts (546 for 30 s), rounded to the nearest tick.
uint32_t TicksToMs(uint32_t ticks);
uint32_t SecondsToTicks(uint32_t seconds);

// The 640 x 200 mode's memory at 0xB800: even rows in the first 8 KiB, odd rows from 0x2000,
// 80 bytes a row, bit 7 of a byte leftmost.
inline constexpr uint16_t kOddRowsOffset = 0x2000;
constexpr uint16_t CgaRowOffset(int y) {
  return static_cast<uint16_t>((y & 1) * kOddRowsOffset + (y >> 1) * 80);
}

// What the video BIOS answers about its display.
struct VideoAnswers {
  // INT 10h AX=1A00h: AL=1Ah where the BIOS has the call (VGA, MCGA); BL the active display,
  // BH the second one (0: none).
  bool has_display_code = false;
  uint8_t display_code = 0;
  uint8_t second_display_code = 0;
  // INT 10h AH=12h BL=10h: BL changed where an EGA (or later) answers; BH=1 a monochrome one.
  bool has_ega_info = false;
  uint8_t ega_mono = 0;
  // INT 10h AH=0Fh: the current mode (7: the monochrome adapter's text mode).
  uint8_t mode = 0;
};

// Whether the display is monochrome, so that the graphics mode is refused: a VGA or MCGA on a
// monochrome analog display (code 07h or 0Bh), an EGA on a monochrome display, or a card in
// mode 7 (the monochrome adapter, Hercules).
bool MonochromeDisplay(const VideoAnswers& answers);

// Whether the BIOS names a second display, beside the active one, of the kind asked for
// (monochrome: MDA, EGA or VGA mono; else CGA, EGA or VGA colour). Only a BIOS with
// INT 10h AX=1A00h names one.
bool HasSecondDisplay(const VideoAnswers& answers, bool monochrome);

// The word the BIOS left in its buffer (scan code high, character low) is a key, except the
// 0000h it puts there for Ctrl+Break, which nothing reads as a key.
constexpr bool IsKeyWord(uint16_t word) {
  return word != 0;
}

// The presses the keyboard's bytes make, by the chord rule: every byte the keyboard interrupt
// saw, in order.
class PressCounter {
 public:
  void Feed(uint8_t byte) {
    if (rule_.Feed(byte) != Chord::kNothing) ++presses_;
  }
  uint32_t presses() const { return presses_; }

 private:
  ChordRule rule_;
  uint32_t presses_ = 0;
};

}  // namespace display::bios
