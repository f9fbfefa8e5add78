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
          for (const int x :
               {0, 3, 11, 12, 13, 14, 40, 47, 56, picture_width - 2, picture_width - 1}) {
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

std::vector<std::uint8_t> Shown(const RgbaCanvas& canvas) {
  return {canvas.data(), canvas.data() + std::size_t{4} * canvas.width() * canvas.height()};
}

// The journey's way of showing screens: a few pictures again and again (the menu, the panel, the
// chart, the menu again), with room for all of them, for two and for one. Each frame must be
// exactly the picture composed, put where it differs from the frame before, and a picture kept
// must be shown from the bytes it was first composed into.
TEST(RgbaCanvas, PicturesShownAgainComeFromTheFramesKept) {
  constexpr int kWidth = 1280, kHeight = 1000;
  constexpr std::size_t kFrame = std::size_t{4} * kWidth * kHeight;
  std::vector<Picture> pictures = {RandomPicture(640, 200, 4), RandomPicture(640, 200, 5),
                                   RandomPicture(640, 200, 6)};
  // The second differs from the first in rows 20 to 29 only: only their device rows are put.
  for (int row = 0; row < 200; ++row) {
    if (row < 20 || row >= 30) {
      for (int x = 0; x < 640; ++x) pictures[1].Set(x, row, pictures[0].At(x, row));
    }
  }
  const Placement p = PlacePicture(kWidth, kHeight, 640, 200);
  for (const std::size_t room : {std::size_t{3}, std::size_t{2}, std::size_t{1}}) {
    SCOPED_TRACE(testing::Message() << "room for " << room << " frames");
    RgbaCanvas canvas(room * kFrame);
    std::vector<const std::uint8_t*> first_bytes(pictures.size(), nullptr);
    std::vector<std::uint8_t> before;
    int last_shown = -1;
    for (const int shown : {0, 1, 2, 0, 1, 2, 1, 0, 0}) {
      SCOPED_TRACE(testing::Message() << "picture " << shown);
      const DirtyRows dirty = canvas.Update(pictures[shown], kPalette[1], kWidth, kHeight);
      const std::vector<std::uint8_t> now = Shown(canvas);
      ASSERT_EQ(now, Reference(pictures[shown], kPalette[1], kWidth, kHeight));
      EXPECT_LE(canvas.kept(), room);
      if (last_shown == -1) {
        EXPECT_EQ(dirty.first, 0);
        EXPECT_EQ(dirty.last, kHeight);
      } else if (last_shown == shown) {
        EXPECT_TRUE(dirty.empty());
      } else {
        for (int row = FirstDifferentRow(before, now, kWidth, 0); row != -1;
             row = FirstDifferentRow(before, now, kWidth, row + 1)) {
          EXPECT_GE(row, dirty.first);
          EXPECT_LT(row, dirty.last);
        }
        if ((last_shown == 0 && shown == 1) || (last_shown == 1 && shown == 0)) {
          EXPECT_EQ(dirty.first, p.y + 20 * p.scale.y);
          EXPECT_EQ(dirty.last, p.y + 30 * p.scale.y);
        }
      }
      if (room == 3) {
        if (first_bytes[shown] == nullptr) first_bytes[shown] = canvas.data();
        EXPECT_EQ(canvas.data(), first_bytes[shown]) << "composed again, not kept";
      }
      before = now;
      last_shown = shown;
      canvas.Prepare();  // as the page lets it while the program waits
    }
  }
}

// A picture found by the inputs it was rendered from must be exactly that picture: inputs
// whose frame was composed over, or kept for another size or border, find nothing.
TEST(RgbaCanvas, KeptPicturesAreFoundByTheirInputs) {
  constexpr int kWidth = 1280, kHeight = 1000;
  constexpr std::size_t kFrame = std::size_t{4} * kWidth * kHeight;
  const std::vector<std::uint8_t> zero = {0}, one = {1}, two = {2}, none;
  Picture second = RandomPicture(640, 200, 4);
  const Picture first = second;
  for (int x = 0; x < 640; ++x) second.Set(x, 50, kPalette[x % 16]);
  const Placement p = PlacePicture(kWidth, kHeight, 640, 200);
  DirtyRows dirty;

  RgbaCanvas canvas(3 * kFrame);
  EXPECT_FALSE(canvas.ShowKept(zero, kPalette[1], kWidth, kHeight, dirty));  // nothing yet
  canvas.Update(first, kPalette[1], kWidth, kHeight, zero);
  canvas.Prepare();
  canvas.Update(second, kPalette[1], kWidth, kHeight, one);
  canvas.Prepare();
  const std::uint8_t* second_bytes = canvas.data();
  ASSERT_TRUE(canvas.ShowKept(zero, kPalette[1], kWidth, kHeight, dirty));
  EXPECT_EQ(Shown(canvas), Reference(first, kPalette[1], kWidth, kHeight));
  EXPECT_EQ(dirty.first, p.y + 50 * p.scale.y);
  EXPECT_EQ(dirty.last, p.y + 51 * p.scale.y);
  ASSERT_TRUE(canvas.ShowKept(zero, kPalette[1], kWidth, kHeight, dirty));
  EXPECT_TRUE(dirty.empty());  // shown already
  ASSERT_TRUE(canvas.ShowKept(one, kPalette[1], kWidth, kHeight, dirty));
  EXPECT_EQ(canvas.data(), second_bytes);
  EXPECT_EQ(Shown(canvas), Reference(second, kPalette[1], kWidth, kHeight));
  // Unknown inputs, no inputs, another border or size: the picture must be rendered.
  EXPECT_FALSE(canvas.ShowKept(two, kPalette[1], kWidth, kHeight, dirty));
  EXPECT_FALSE(canvas.ShowKept(none, kPalette[1], kWidth, kHeight, dirty));
  EXPECT_FALSE(canvas.ShowKept(zero, kPalette[2], kWidth, kHeight, dirty));
  EXPECT_FALSE(canvas.ShowKept(zero, kPalette[1], kWidth + 1, kHeight, dirty));
  EXPECT_EQ(Shown(canvas), Reference(second, kPalette[1], kWidth, kHeight));
  canvas.Update(first, kPalette[1], kWidth, kHeight + 1, zero);
  EXPECT_FALSE(canvas.ShowKept(one, kPalette[1], kWidth, kHeight + 1, dirty));

  // Room for one frame: the second is composed over the first, whose inputs go with it.
  RgbaCanvas small(kFrame);
  small.Update(first, kPalette[1], kWidth, kHeight, zero);
  small.Update(second, kPalette[1], kWidth, kHeight, one);
  EXPECT_FALSE(small.ShowKept(zero, kPalette[1], kWidth, kHeight, dirty));
  EXPECT_EQ(Shown(small), Reference(second, kPalette[1], kWidth, kHeight));
  // A picture that comes without inputs takes the frame's old ones away.
  small.Update(first, kPalette[1], kWidth, kHeight);
  EXPECT_FALSE(small.ShowKept(one, kPalette[1], kWidth, kHeight, dirty));
  EXPECT_EQ(Shown(small), Reference(first, kPalette[1], kWidth, kHeight));
}

TEST(RgbaCanvas, AFrameMoreOnlyWhenPrepared) {
  // Update composes into the frames it has; only Prepare, while nothing else happens, asks for
  // memory for one more.
  RgbaCanvas canvas;
  canvas.Update(RandomPicture(640, 200, 7), kPalette[0], 1280, 1000);
  const std::uint8_t* only = canvas.data();
  for (const std::uint32_t seed : {8U, 9U, 7U}) {
    const Picture picture = RandomPicture(640, 200, seed);
    canvas.Update(picture, kPalette[0], 1280, 1000);
    EXPECT_EQ(canvas.kept(), 1U);
    EXPECT_EQ(canvas.data(), only);
    EXPECT_EQ(Shown(canvas), Reference(picture, kPalette[0], 1280, 1000));
  }
  EXPECT_TRUE(canvas.WantsSpare());
  canvas.Prepare();
  EXPECT_FALSE(canvas.WantsSpare());  // one spare at a time
  canvas.Update(RandomPicture(640, 200, 8), kPalette[0], 1280, 1000);
  EXPECT_EQ(canvas.kept(), 2U);
  EXPECT_NE(canvas.data(), only);
}

TEST(RgbaCanvas, ANewSizeOrBorderDropsTheFramesKept) {
  RgbaCanvas canvas;
  canvas.Update(RandomPicture(640, 200, 7), kPalette[0], 1280, 1000);
  canvas.Prepare();
  canvas.Update(RandomPicture(640, 200, 8), kPalette[0], 1280, 1000);
  EXPECT_EQ(canvas.kept(), 2U);
  const Picture picture = RandomPicture(640, 200, 7);
  EXPECT_EQ(canvas.Update(picture, kPalette[0], 1300, 1000).last, 1000);
  EXPECT_EQ(canvas.kept(), 1U);
  EXPECT_EQ(Shown(canvas), Reference(picture, kPalette[0], 1300, 1000));
  canvas.Update(RandomPicture(640, 200, 8), kPalette[0], 1300, 1000);
  EXPECT_EQ(canvas.Update(picture, kPalette[2], 1300, 1000).last, 1000);
  EXPECT_EQ(canvas.kept(), 1U);
  EXPECT_EQ(Shown(canvas), Reference(picture, kPalette[2], 1300, 1000));
  // An 8K canvas keeps only the frame shown: one frame of 7680 x 4320 is over the budget.
  canvas.Update(picture, kPalette[2], 7680, 4320);
  EXPECT_FALSE(canvas.WantsSpare());
  canvas.Prepare();
  canvas.Update(RandomPicture(640, 200, 8), kPalette[2], 7680, 4320);
  EXPECT_EQ(canvas.kept(), 1U);
}

}  // namespace
}  // namespace display::browser
