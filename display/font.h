// The code page 437 fonts of the emulated adapters: 8 x 8 for the colour adapters' text and
// graphics screens, 8 x 14 for the monochrome screen. Each glyph row is one byte, bit 7 leftmost.
#pragma once

#include <array>
#include <cstdint>

namespace display {

extern const std::array<std::array<std::uint8_t, 8>, 256> kFont8x8;
extern const std::array<std::array<std::uint8_t, 14>, 256> kFont8x14;

}  // namespace display
