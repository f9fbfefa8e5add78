// The BIOS port as the PC's entry takes it up (shell/dos_main.cpp): what the port reads and takes
// of the PC before the program runs. The port's calls themselves are display/port.h's.
#pragma once

namespace display::bios {

// Reads what the BIOS says at start, takes the vectors, hides the cursor: before the program.
void Start();

}  // namespace display::bios
