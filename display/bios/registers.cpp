// The interrupt calls every room of the BIOS port makes, through one record of registers.
#include "display/bios/devices.h"

namespace display::bios {
namespace {

// One record for every call: the calls come one at a time, and a record on each caller's stack
// cost more code than the calls themselves.
Registers registers;

}  // namespace

uint8_t High(uint16_t word) {
  return static_cast<uint8_t>(word >> 8);
}
uint8_t Low(uint16_t word) {
  return static_cast<uint8_t>(word & 0xFF);
}
uint16_t Word(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>(high << 8 | low);
}

[[gnu::noinline]] Registers& Call(Service service, uint16_t ax, uint16_t bx, uint16_t cx,
                                  uint16_t dx) {
  registers.ax = ax;
  registers.bx = bx;
  registers.cx = cx;
  registers.dx = dx;
  registers.es = DataSegment();
  service(&registers);
  return registers;
}

Registers& Video(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  return Call(CallVideo, ax, bx, cx, dx);
}

}  // namespace display::bios
