// Widening a picture's row into a window surface's pixels: every factor, row length and layout
// gives each pixel's word, repeated, and nothing outside the row is read or written.
#include "display/frontends/window/widen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace display::window {
namespace {

struct LayoutCase {
  std::string name;
  PixelLayout layout;
  std::function<std::uint32_t(Rgb)> word;  // the pixel as that format stores it
};

std::vector<LayoutCase> Layouts() {
  return {
      {"XRGB8888", PixelLayout{16, 8, 0, 0, 0, 0, 0},
       [](Rgb c) { return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }},
      {"ARGB8888 (opaque alpha)", PixelLayout{16, 8, 0, 0, 0, 0, 0xFF000000U},
       [](Rgb c) {
         return 0xFF000000U | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
       }},
      {"XBGR8888", PixelLayout{0, 8, 16, 0, 0, 0, 0},
       [](Rgb c) { return std::uint32_t{c.b} << 16 | std::uint32_t{c.g} << 8 | c.r; }},
      {"RGBX8888", PixelLayout{24, 16, 8, 0, 0, 0, 0},
       [](Rgb c) {
         return std::uint32_t{c.r} << 24 | std::uint32_t{c.g} << 16 | std::uint32_t{c.b} << 8;
       }},
      {"XRGB1555 in 32 bits", PixelLayout{10, 5, 0, 3, 3, 3, 0},
       [](Rgb c) {
         return std::uint32_t(c.r >> 3) << 10 | std::uint32_t(c.g >> 3) << 5 |
                std::uint32_t(c.b >> 3);
       }},
  };
}

// A row whose every pixel differs from its neighbours in all three channels, so that a swapped
// channel, pixel or copy shows.
std::vector<Rgb> Row(int count) {
  std::vector<Rgb> row;
  row.reserve(count);
  for (int i = 0; i < count; ++i) {
    row.push_back(Rgb{static_cast<std::uint8_t>(0x11 + 37 * i),
                      static_cast<std::uint8_t>(0x80 ^ (29 * i)),
                      static_cast<std::uint8_t>(0xFE - 53 * i)});
  }
  return row;
}

TEST(WidenRow, EveryPixelIsItsWordRepeatedByTheFactor) {
  constexpr std::uint32_t kGuard = 0xDEADBEEF;
  const std::vector<int> counts = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 31, 80, 640};
  for (const LayoutCase& c : Layouts()) {
    for (int factor = 1; factor <= 6; ++factor) {
      for (const int count : counts) {
        // Exactly `count` pixels, so that a sanitizer sees any read past them.
        const std::vector<Rgb> row = Row(count);
        std::vector<std::uint32_t> out(static_cast<std::size_t>(count * factor) + 2, kGuard);
        WidenRow(row.data(), count, factor, c.layout, out.data() + 1);
        const std::string where =
            c.name + ", factor " + std::to_string(factor) + ", " + std::to_string(count) + " px";
        ASSERT_EQ(out.front(), kGuard) << where << ": wrote before the row";
        ASSERT_EQ(out.back(), kGuard) << where << ": wrote past the row";
        for (int i = 0; i < count * factor; ++i) {
          ASSERT_EQ(out[static_cast<std::size_t>(i) + 1],
                    c.word(row[static_cast<std::size_t>(i / factor)]))
              << where << ", output pixel " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace display::window
