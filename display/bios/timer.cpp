// The BIOS port's timer: the BIOS's tick count at 0040:006C, read as a clock that goes on across
// midnight, and a wait that rests until the next interrupt.
#include "display/bios/devices.h"
#include "display/bios/rules.h"
#include "display/port.h"

namespace display::bios {
namespace {

constexpr uint16_t kTickCount = 0x6C;

TickClock clock{0};

uint32_t TickCount() {
  return FarDword(kBiosDataSegment, kTickCount);
}

}  // namespace

void StartTimer() {
  clock = TickClock(TickCount());
}

}  // namespace display::bios

namespace display::port {

std::int64_t NowMs() {
  return bios::TicksToMs(bios::clock.Elapsed(bios::TickCount()));
}

void AwaitInput(std::int64_t deadline_ms) {
  if (NowMs() >= deadline_ms) return;
  HaltUntilInterrupt();
}

}  // namespace display::port
