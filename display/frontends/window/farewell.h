// What the window leaves behind: its last screen vanishes with it, so the text on that screen
// goes to the terminal that started the program, whatever the program wrote there.
#pragma once

#include <string>

#include "display/machine.h"

namespace display::window {

// The text screen's non-blank rows, top to bottom, each ending in a newline: trailing blanks cut,
// and the indent all of them share taken off, so the text keeps its own layout at the terminal's
// left edge. Empty when the screen is blank or in graphics mode.
std::string FarewellText(const Machine& machine);

}  // namespace display::window
