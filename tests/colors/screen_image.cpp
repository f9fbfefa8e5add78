/*
 * Turns the machine's character and attribute cells into PPM bytes in memory; the PNG writer saves
 * those bytes to a temporary file and has a shell command convert it.
 */
#include "screen_image.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "display/font.h"
#include "display/palette.h"

namespace colors_test {

std::string TextScreenPpm(const display::Machine& machine) {
  constexpr int kCellPx = 8;
  std::string ppm = "P6\n" + std::to_string(display::kWidthPx) + " " +
                    std::to_string(display::kRows * kCellPx) + "\n255\n";
  // PPM pixels run left to right, top to bottom, so each text row is crossed eight times, once per
  // glyph line.
  for (int row = 1; row <= display::kRows; ++row) {
    for (int line = 0; line < kCellPx; ++line) {
      for (int column = 1; column <= display::kColumns; ++column) {
        const std::uint8_t attribute = machine.AttributeAt(row, column);
        const auto& glyph = display::kFont8x8[machine.CharAt(row, column)];
        const display::Rgb fg = display::kPalette[attribute & 0x0F];
        // Attribute 0x4E gives foreground 14 and background 4.
        const display::Rgb bg = display::kPalette[(attribute >> 4) & 0x07];
        for (int bit = 0; bit < kCellPx; ++bit) {
          // A glyph's highest bit is its leftmost pixel.
          const display::Rgb& px = (glyph[line] >> (7 - bit)) & 1 ? fg : bg;
          ppm += static_cast<char>(px.r);
          ppm += static_cast<char>(px.g);
          ppm += static_cast<char>(px.b);
        }
      }
    }
  }
  return ppm;
}

bool WriteTextScreenPng(const display::Machine& machine, const std::string& png_path,
                        std::string& error) {
  const std::string ppm_path = png_path + ".ppm";
  {
    // The enclosing block closes the stream, flushing the file before convert reads it.
    std::ofstream out(ppm_path, std::ios::binary);
    out << TextScreenPpm(machine);
    if (!out) {
      error = "cannot write " + ppm_path;
      return false;
    }
  }
  // The && keeps the PPM when convert fails.
  const std::string command =
      "convert '" + ppm_path + "' -scale 200%x400% '" + png_path + "' && rm -f '" + ppm_path + "'";
  if (std::system(command.c_str()) != 0) {
    error = "convert failed: " + command;
    return false;
  }
  return true;
}

}  // namespace colors_test
