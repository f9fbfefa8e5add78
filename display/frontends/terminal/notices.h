// What the terminal front-end shows in place of the PC's screen: the size notices (the cells,
// or the picture's pixels, that the terminal lacks), centred and wrapped to fit whatever its
// size, and the last screen cut to a terminal too small for it. Pure: bytes for the terminal.
#pragma once

#include <string>
#include <string_view>

#include "display/frontends/terminal/graphics_probe.h"
#include "display/frontends/terminal/screen_encoder.h"
#include "display/frontends/tty/tty.h"
#include "display/machine.h"

namespace display::terminal {

// The notice of a terminal with fewer than 80 x 25 cells; `times` is the sign between a width
// and a height in the locale's charset.
std::string CellsNotice(ScreenEncoder& encoder, const tty::Size& size, std::string_view times);
// The notice of a terminal whose `usable` pixels do not hold the picture.
std::string PixelsNotice(ScreenEncoder& encoder, const tty::Size& size, PixelSize usable,
                         std::string_view times);

// The last screen (the farewell) in a terminal too small for all of it: its rows down to the
// program's cursor and its columns as far as the terminal has them, cut at the edge (a row
// written past it would wrap), in the terminal's own colours; then the terminal given back
// with its cursor where the program's is, or on its last row where that is below it.
std::string CutScreen(ScreenEncoder& encoder, const Machine& machine, const tty::Size& size);

}  // namespace display::terminal
