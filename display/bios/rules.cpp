#include "display/bios/rules.h"

namespace display::bios {

uint32_t TickClock::Elapsed(uint32_t count) {
  const uint32_t step = count >= last_ ? count - last_ : count + (kTicksPerDay - last_);
  last_ = count;
  elapsed_ += step;
  return elapsed_;
}

// A tick is 65,536 / 1,193,180 s: 54.9254 ms, within 0.01 % of 3,515 / 64. The products stay
// within 32 bits for about 14 days of ticks.
uint32_t TicksToMs(uint32_t ticks) {
  return static_cast<uint32_t>((static_cast<uint64_t>(ticks) * 3515U) >> 6);
}

// 18.2065 ticks a second; 32,767 s give 596,572 ticks. No division: the PC's build would need
// a 64-bit helper for it.
uint32_t SecondsToTicks(uint32_t seconds) {
  return static_cast<uint32_t>((static_cast<uint64_t>(seconds) * 1193180U + 32768U) >> 16);
}

bool MonochromeDisplay(const VideoAnswers& answers) {
  if (answers.has_display_code && (answers.display_code == 0x07 || answers.display_code == 0x0B)) {
    return true;
  }
  if (answers.has_ega_info && answers.ega_mono == 1) return true;
  return answers.mode == 7;
}

bool HasSecondDisplay(const VideoAnswers& answers, bool monochrome) {
  if (!answers.has_display_code) return false;
  switch (answers.second_display_code) {
    case 0x01:  // MDA
    case 0x05:  // EGA, monochrome display
    case 0x07:  // VGA, monochrome analog display
    case 0x0B:  // MCGA, monochrome analog display
      return monochrome;
    case 0x02:  // CGA
    case 0x04:  // EGA, colour display
    case 0x08:  // VGA, colour analog display
    case 0x0A:  // MCGA, colour digital display
    case 0x0C:  // MCGA, colour analog display
      return !monochrome;
    default:  // 00h: none; FFh: unknown
      return false;
  }
}

}  // namespace display::bios
