// The BIOS port's two ends: what the run takes of the PC at its start, and how it gives it back,
// by its end (exit code 0) or by a failure no trap caught (its message, exit code 1).
#include "display/bios/devices.h"
#include "display/port.h"

namespace display::bios {

void WriteError(const char* text, size_t length) {
  Registers r{};
  r.ax = 0x4000;
  r.bx = 2;
  r.cx = static_cast<uint16_t>(length);
  r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(text));
  r.es = DataSegment();
  CallDos(&r);
  static const char kNewLine[] = "\r\n";
  r.ax = 0x4000;
  r.bx = 2;
  r.cx = 2;
  r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(kNewLine));
  CallDos(&r);
}

void Start() {
  StartTimer();
  StartVideo();
  TakeVectors();
}

}  // namespace display::bios

namespace display::port {

// A failure's message is read on the start-up mode's screen, set again whatever it was.
void Stop(const char* message, std::size_t length) {
  bios::GiveBackVectors();
  bios::SetStartupModeAgain();
  bios::GiveBackCursor();
  bios::WriteError(message, length);
  bios::Exit(1);
}

void End() {
  bios::GiveBackVectors();
  bios::GiveBackCursor();
  bios::Exit(0);
}

}  // namespace display::port
