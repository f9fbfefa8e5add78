// The pixel screens that a terminal with graphics is sent: a two-colour bitmap of the emulated
// graphics mode, scaled by whole factors, as a sixel image or as a kitty graphics image. Pure:
// the bytes out depend only on the bitmap, the factors and the colours.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "display/palette.h"
#include "display/renderer.h"

namespace display::terminal {

// A bitmap of width_px x height_px pixels, rows packed eight pixels a byte with bit 7 leftmost,
// each row starting on a new byte (as the emulated graphics screen holds it).
struct Bitplane {
  std::span<const std::uint8_t> bytes;
  int width_px = 0;
  int height_px = 0;
  int stride() const { return (width_px + 7) / 8; }
  bool At(int x, int y) const {
    return (bytes[static_cast<std::size_t>(y) * stride() + x / 8] >> (7 - x % 8)) & 1;
  }
};

// Which pixels a sixel image paints: both colours, so that it covers whatever was shown there
// before; or only the 1 pixels, over cells the terminal was just erased to exactly the 0 pixels'
// colour (about half the bytes: the 0 pixels show the erase through).
enum class SixelPlanes { kBoth, kLitOnly };

// The bitmap as one sixel image (DCS ... ST) of (width * scale.x) x (height * scale.y) pixels,
// each source pixel repeated scale.x times across and scale.y times down by the encoder itself,
// one band of six device rows at a time. Colour register 0 for the 0 pixels (`off`), 1 for the
// 1 pixels (`on`); P2 = 1, so that pixels it does not paint keep what is there. Raster
// attributes set a 1:1 pixel aspect.
std::string EncodeSixel(const Bitplane& bitmap, Scale scale, Rgb off, Rgb on,
                        SixelPlanes planes = SixelPlanes::kBoth);

// The bitmap as one kitty graphics image: a PNG (f=100) of palette type with one bit a pixel
// and a two-entry palette (`off`, `on`), so both colours come out exact, already scaled. Its rows
// are deflated as they are made and the deflate stream goes out in successive IDAT chunks, base64
// in chunks of at most kKittyChunkBytes: no copy of the whole scaled picture is ever held. It is
// transmitted and placed at the cursor (a=T) without moving it (C=1) and without replies (q=2);
// the fixed image_id makes each new image replace the last.
inline constexpr std::size_t kKittyChunkBytes = 4096;
std::string EncodeKitty(const Bitplane& bitmap, Scale scale, Rgb off, Rgb on, int image_id);
// Deletes the kitty image with this id, its placements and its data.
std::string DeleteKittyImage(int image_id);

}  // namespace display::terminal
