// A sixel decoder written from the DEC definition, for the tests that read the terminal's pixel
// images back.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace display::terminal {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<int> pixels;  // -1 where nothing was painted, else 0xRRGGBB
  int At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// DCS P1;P2;P3 q, then raster attributes ("Pan;Pad;Ph;Pv), colour introducers (#Pc to choose
// one, #Pc;2;R;G;B in percent to define one without choosing it), graphics repeat (!Pn),
// carriage return ($), next line (-) and the sixel characters 0x3F-0x7E (bit 0 on top).
// P1;P2;P3 goes to *header.
Image DecodeSixel(const std::string& data, std::string* header);

}  // namespace display::terminal
