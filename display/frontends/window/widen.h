// One row of the picture widened by a whole factor into a 32-bit window surface's pixels: the
// window's software path does this for every changed row of every new screen, so it is kept
// apart, fast and tested on its own.
#pragma once

#include <cstdint>

#include "display/palette.h"

namespace display::window {

// Where a 32-bit pixel format puts each channel: the channel's value, less its `loss` low bits,
// shifted left by its `shift`; `alpha` is or-ed in (a surface's opaque alpha, or 0).
struct PixelLayout {
  int r_shift = 16, g_shift = 8, b_shift = 0;
  int r_loss = 0, g_loss = 0, b_loss = 0;
  std::uint32_t alpha = 0;

  std::uint32_t Map(Rgb c) const {
    return (static_cast<std::uint32_t>(c.r >> r_loss) << r_shift) |
           (static_cast<std::uint32_t>(c.g >> g_loss) << g_shift) |
           (static_cast<std::uint32_t>(c.b >> b_loss) << b_shift) | alpha;
  }
};

// Writes the `count` pixels at `from`, each repeated `factor` times, to `out` (count * factor
// pixels) in the layout's format.
void WidenRow(const Rgb* from, int count, int factor, const PixelLayout& layout,
              std::uint32_t* out);

}  // namespace display::window
