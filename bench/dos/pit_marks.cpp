// The bench build's marks (PATBENCH.COM, TELSKAR.COM with these): the PIT's channel 0 latched
// when a wait ends on a key and when the next wait begins, so that the alignment pattern's time
// is read from the key at its panel to the last pixel before its own wait, inside the PC. The
// first such time goes to PIT.TXT in the timer's counts (1,193,182 a second), as BOUND.COM
// writes its own (bound.asm).
#include "display/bios/devices.h"

namespace display::bios {
namespace {

enum class Timing : uint8_t { kIdle, kArmed, kRunning, kReported };
Timing timing = Timing::kIdle;
uint32_t started = 0;

// The timer's counts since the day's tick count began, read with interrupts off; a tick that
// came but is not yet counted (IRQ 0 pending in the PIC) is added.
uint32_t Now() {
  __asm__ volatile("cli");
  OutByte(0x43, 0x00);  // latch channel 0
  const uint8_t low = InByte(0x40);
  const uint8_t high = InByte(0x40);
  uint32_t ticks = FarDword(kBiosDataSegment, 0x6C);
  OutByte(0x20, 0x0A);  // the PIC's IRR next
  const uint8_t pending = InByte(0x20);
  __asm__ volatile("sti");
  const auto into_tick = static_cast<uint16_t>(0x10000 - (high << 8 | low));
  if ((pending & 1) != 0 && into_tick < 0x8000) ++ticks;
  return ticks << 16 | into_tick;
}

void Report(uint32_t counts) {
  char text[16];
  char* at = text + sizeof(text);
  *--at = '\n';
  *--at = '\r';
  do {
    *--at = static_cast<char>('0' + counts % 10);
    counts /= 10;
  } while (counts != 0);
  static const char kName[] = "PIT.TXT";
  Registers& created =
      Call(CallDos, 0x3C00, 0, 0, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(kName)));
  if ((created.flags & 1) != 0) return;
  const uint16_t handle = created.ax;
  Call(CallDos, 0x4000, handle, static_cast<uint16_t>(text + sizeof(text) - at),
       static_cast<uint16_t>(reinterpret_cast<uintptr_t>(at)));
  Call(CallDos, 0x3E00, handle);
}

}  // namespace

void MarkWaitBegins() {
  if (timing == Timing::kIdle) {
    // Channel 0 as a rate generator (mode 2) at the BIOS's own rate: its count then falls by
    // one a count, so a latched count tells the place within a tick.
    OutByte(0x43, 0x34);
    OutByte(0x40, 0);
    OutByte(0x40, 0);
    timing = Timing::kArmed;
  } else if (timing == Timing::kRunning) {
    const uint32_t counts = Now() - started;
    timing = Timing::kReported;
    OutByte(0x43, 0x36);  // back in mode 3, as the BIOS set it
    OutByte(0x40, 0);
    OutByte(0x40, 0);
    Report(counts);
  }
}

void MarkWaitEnded() {
  if (timing != Timing::kArmed) return;
  started = Now();
  timing = Timing::kRunning;
}

}  // namespace display::bios
