// TELSKAR.COM's C++ entry, called by the start-up stub (display/bios/start.asm) on a 386: the
// PC's BIOS becomes the display port, then the program runs to its end, which EndProgram gives
// back.
#include "display/bios/bios.h"
#include "display/operations.h"
#include "display/services.h"
#include "shell/program.h"

extern "C" [[noreturn]] void DosMain() {
  display::bios::Start();
  display::ResetOperations();
  telskar::RunProgram();
  EndProgram();
}
