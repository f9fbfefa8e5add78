// A text screen of the emulated machine as a picture, for looking at test screens by eye: each
// cell drawn with the 8 x 8 font in its attribute's palette colours (640 x 200 pixels).
#pragma once

#include <string>

#include "display/machine.h"

namespace colors_test {

// The shown text buffer as a binary PPM (P6). Blinking is not drawn; bit 7 is ignored.
std::string TextScreenPpm(const display::Machine& machine);

// Writes the screen to png_path through a PPM beside it and ImageMagick's convert, enlarged by
// whole factors (2 across, 4 down) so the 640 x 200 picture keeps a monitor's shape. Returns
// false with a reason in error if writing or converting failed.
bool WriteTextScreenPng(const display::Machine& machine, const std::string& png_path,
                        std::string& error);

}  // namespace colors_test
