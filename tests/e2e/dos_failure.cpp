// FAILURE.COM, for the DOS tests: the display operations over the PC's BIOS, as in TELSKAR.COM,
// with a failure and no trap armed, which ends the run with a message and exit code 1. The test
// checks that this way out, too, gives back every vector, the mode and the cursor.
#include "display/bios/bios.h"
#include "display/operations.h"
#include "display/services.h"

extern "C" [[noreturn]] void DosMain() {
  display::bios::Start();
  display::ResetOperations();
  SetColor(4, 1, 2);
  Locate(26, 1);  // row 26: outside 1-25, a failure with no trap
  EndProgram();   // not reached
}
