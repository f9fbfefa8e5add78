// The bytes a terminal with pixels is sent for the alignment pattern: as a sixel and as a kitty
// image, at the factors of an 80 x 26 terminal of 8 x 16 cells (1 x 2) and at 2 x 5. Prints one
// JSON object for bench/run_all.py.
#include <cstdio>
#include <string>

#include "bench/screens.h"
#include "display/frontends/terminal/pixel_image.h"
#include "display/palette.h"

namespace {

using display::terminal::Bitplane;

std::size_t SixelBytes(const display::Machine& m, display::Scale scale) {
  const Bitplane plane{m.bitmap, display::kWidthPx, display::kHeightPx};
  return display::terminal::EncodeSixel(plane, scale, display::kPalette[0], display::kPalette[15])
      .size();
}

std::size_t KittyBytes(const display::Machine& m, display::Scale scale) {
  const Bitplane plane{m.bitmap, display::kWidthPx, display::kHeightPx};
  return display::terminal::EncodeKitty(plane, scale, display::kPalette[0], display::kPalette[15],
                                        1)
      .size();
}

}  // namespace

int main() {
  const display::Machine pattern = bench::ScreenNamed("pattern");
  std::printf("{");
  const char* separator = "";
  for (const display::Scale scale :
       {display::Scale{1, 2}, display::Scale{2, 5}, display::Scale{9, 21}}) {
    const std::string tag = std::to_string(scale.x) + "x" + std::to_string(scale.y);
    std::printf("%s\"sixel_%s\": %zu, \"kitty_%s\": %zu", separator, tag.c_str(),
                SixelBytes(pattern, scale), tag.c_str(), KittyBytes(pattern, scale));
    separator = ", ";
  }
  std::printf("}\n");
  return 0;
}
