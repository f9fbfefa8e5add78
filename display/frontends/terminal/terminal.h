// The terminal front-end: the PC's 80 x 25 text screen at the top left of the user's terminal,
// its keys read in raw mode, and the terminal given back exactly as it was on every way out
// (normal end, failure, signals, a closed terminal, a stop and a continue).
#pragma once

#include "display/frontend.h"

namespace display::terminal {

// Opens the terminal on standard input and output: both must be a terminal that tells its size,
// else the result carries a one-line error. One smaller than 80 x 25 is asked to grow and shows
// a notice until there is room. The graphics mode is never shown.
OpenedFrontend Open(const FrontendRequest& request);

}  // namespace display::terminal
