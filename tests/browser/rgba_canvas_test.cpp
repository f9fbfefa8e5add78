// The canvas kept across frames must always hold exactly what Compose lays out, and must say
// which device rows it changed: the page puts only those.
#include "display/frontends/browser/rgba_canvas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace display::browser {
namespace {

Picture RandomPicture(int width, int height, std::uint32_t seed) {
  std::mt19937 random(seed);
  Picture picture(width, height);
  for (Rgb& c : picture.pixels) c = kPalette[random() % 16];
  return picture;
}

std::vector<std::uint8_t> Reference(const Picture& picture, Rgb border, int width, int height) {
  const Picture composed = Compose(picture, border, width, height);
  std::vector<std::uint8_t> rgba;
  for (const Rgb c : composed.pixels) rgba.insert(rgba.end(), {c.r, c.g, c.b, 0xFF});
  return rgba;
}

// The first device row whose bytes differ between two frames, from row `from` on; -1 if none.
int FirstDifferentRow(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                      int width, int from) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (std::size_t row = from; row * stride < a.size(); ++row) {
    for (std::size_t i = row * stride; i < (row + 1) * stride; ++i) {
      if (a[i] != b[i]) return static_cast<int>(row);
    }
  }
  return -1;
}

struct Area {
  int width, height;
};

// Areas that scale the picture unevenly, exactly, not at all, and cut it (smaller than it).
constexpr Area kAreas[] = {{1280, 1000}, {2560, 2000}, {1921, 1081}, {640, 200},
                           {700, 230},   {600, 180},   {333, 95}};

TEST(RgbaCanvas, EveryFrameIsComposeAndOnlyChangedRowsAreDirty) {
  for (const Area area : kAreas) {
    for (const int picture_height : {200, 350}) {
      const int picture_width = picture_height == 200 ? 640 : 720;
      SCOPED_TRACE(testing::Message() << area.width << "x" << area.height << " picture "
                                      << picture_width << "x" << picture_height);
      RgbaCanvas canvas;
      Picture picture = RandomPicture(picture_width, picture_height, 1);
      Rgb border = kPalette[1];
      DirtyRows dirty = canvas.Update(picture, border, area.width, area.height);
      std::vector<std::uint8_t> shown(canvas.data(),
                                      canvas.data() + std::size_t{4} * area.width * area.height);
      ASSERT_EQ(shown, Reference(picture, border, area.width, area.height));
      EXPECT_EQ(dirty.first, 0);
      EXPECT_EQ(dirty.last, area.height);

      // The same picture again: nothing to put.
      EXPECT_TRUE(canvas.Update(picture, border, area.width, area.height).empty());

      // A few rows change (the first, one inside, the last); then scattered pixels of one row,
      // at both ends of it, nearer and farther apart than the gap that joins two runs, and a
      // run of them; then the border; then all rows.
      const auto flip = [&picture](int x, int row) {
        picture.Set(x, row, picture.At(x, row) == kPalette[15] ? kPalette[0] : kPalette[15]);
      };
      for (int step = 0; step < 4; ++step) {
        if (step == 0) {
          for (const int row : {0, picture_height / 3, picture_height - 1}) flip(5, row);
        } else if (step == 1) {
          for (const int x : {0, 3, 11, 12, 13, 14, 40, 47, 56, picture_width - 2,
                              picture_width - 1}) {
            flip(x, picture_height / 2);
          }
        } else if (step == 2) {
          border = kPalette[4];
        } else {
          picture = RandomPicture(picture_width, picture_height, 2);
        }
        const std::vector<std::uint8_t> before = shown;
        dirty = canvas.Update(picture, border, area.width, area.height);
        shown.assign(canvas.data(), canvas.data() + before.size());
        ASSERT_EQ(shown, Reference(picture, border, area.width, area.height)) << "step " << step;
        // Every row that differs from the last frame lies within the dirty rows (a new border
        // changes none where the picture fills the area).
        const int first = FirstDifferentRow(before, shown, area.width, 0);
        if (first != -1) EXPECT_LE(dirty.first, first) << "step " << step;
        for (int row = first; row != -1;
             row = FirstDifferentRow(before, shown, area.width, row + 1)) {
          EXPECT_LT(row, dirty.last) << "step " << step;
        }
      }
    }
  }
}

TEST(RgbaCanvas, AFewChangedRowsPutOnlyTheirDeviceRows) {
  RgbaCanvas canvas;
  Picture picture = RandomPicture(640, 200, 3);
  canvas.Update(picture, kPalette[0], 1280, 1000);  // 2 x 4 with 100 spare rows, centred: y 100
  picture.Set(0, 10, picture.At(0, 10) == kPalette[9] ? kPalette[2] : kPalette[9]);
  const DirtyRows dirty = canvas.Update(picture, kPalette[0], 1280, 1000);
  const Placement p = PlacePicture(1280, 1000, 640, 200);
  EXPECT_EQ(dirty.first, p.y + 10 * p.scale.y);
  EXPECT_EQ(dirty.last, p.y + 11 * p.scale.y);
}

}  // namespace
}  // namespace display::browser
