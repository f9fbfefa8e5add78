// What a port's binding calls around a run of the program (display::Run, the PC's entry): not an
// operation of the program's.
#pragma once

namespace display {

// Arms nothing: called as a run of the program begins (no trap, no handler running).
void ResetOperations();

}  // namespace display
