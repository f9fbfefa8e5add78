// TELSKAR.COM's C++ entry, called by the start-up stub (start.asm) on a 386: the PC's BIOS
// becomes the display port, then the program runs to its end, which EndProgram gives back.
#include "display/bios/bios.h"
#include "display/port.h"
#include "display/services.h"
#include "shell/program.h"

namespace display::bios {

void WriteError(const char* text, size_t length) {
  Registers r{};
  r.ax = 0x4000;
  r.bx = 2;
  r.cx = static_cast<uint16_t>(length);
  r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(text));
  __asm__ volatile("movw %%ds, %0" : "=r"(r.es));
  CallDos(&r);
  static const char kNewLine[] = "\r\n";
  r.ax = 0x4000;
  r.bx = 2;
  r.cx = 2;
  r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(kNewLine));
  CallDos(&r);
}

}  // namespace display::bios

extern "C" [[noreturn]] void DosMain() {
  display::bios::Start();
  display::ResetOperations();
  telskar::RunProgram();
  EndProgram();
}
