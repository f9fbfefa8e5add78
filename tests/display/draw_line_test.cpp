// DrawLine: cut to the screen first (cut ends rounded to the nearest pixel), then stepped from
// the end with the smaller x with the offset floor(m*i/n + 3/4); pixels are set, never toggled.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display/machine.h"
#include "display/services.h"
#include "support/run.h"

namespace {

using display::Machine;
using Point = std::pair<int, int>;

std::set<Point> LitPixels(const Machine& m) {
  std::set<Point> lit;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (m.Pixel(x, y)) lit.insert({x, y});
    }
  }
  return lit;
}

std::set<Point> Draw(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  Machine m;
  support::RunKeepingState(m, [&] {
    SetGraphicsMode();
    DrawLine(x1, y1, x2, y2);
  });
  return LitPixels(m);
}

TEST(DrawLine, SteepXArmBeginsWithTheQuarterRoundedSteps) {
  const std::set<Point> lit = Draw(160, 0, 480, 200);
  const std::vector<Point> first = {{160, 0}, {161, 1}, {162, 2}, {163, 2},
                                    {164, 3}, {165, 3}, {166, 4}, {167, 5}};
  for (const Point& p : first) EXPECT_TRUE(lit.count(p)) << p.first << "," << p.second;
  // Exactly one pixel per x step from 160 to the cut end at 478.
  EXPECT_EQ(lit.size(), 319U);
  EXPECT_TRUE(lit.count({478, 199}));
  EXPECT_FALSE(lit.count({479, 199}));
}

TEST(DrawLine, FlatXArmBeginsWithTheQuarterRoundedSteps) {
  const std::set<Point> lit = Draw(0, 50, 639, 150);
  const std::vector<Point> first = {{0, 50}, {1, 50}, {2, 51}, {3, 51}, {4, 51},
                                    {5, 51}, {6, 51}, {7, 51}, {8, 52}};
  for (const Point& p : first) EXPECT_TRUE(lit.count(p)) << p.first << "," << p.second;
  EXPECT_FALSE(lit.count({1, 51}));
  EXPECT_TRUE(lit.count({639, 150}));
  EXPECT_EQ(lit.size(), 640U);
}

TEST(DrawLine, TheCutLineIsSteppedNotTheOriginal) {
  // Line 14 of the pattern: cut at the bottom edge to (162, 199), then stepped with 199/318.
  const std::set<Point> lit = Draw(160, 200, 480, 0);
  EXPECT_TRUE(lit.count({162, 199}));
  EXPECT_FALSE(lit.count({161, 199}));
  EXPECT_TRUE(lit.count({480, 0}));
  EXPECT_EQ(lit.size(), 319U);
  // The offset from (162, 199) at step i is floor(199*i/318 + 3/4), going up.
  for (int i = 0; i <= 318; ++i) {
    const int y = 199 - (4 * 199 * i + 3 * 318) / (4 * 318);
    EXPECT_TRUE(lit.count({162 + i, y})) << "step " << i;
  }
  // Stepping the uncut line and dropping what lies off the screen would light (161, 199).
}

TEST(DrawLine, BothEndsAreDrawnWhicheverWayTheLineIsGiven) {
  struct Case {
    std::int16_t x1, y1, x2, y2;
    std::size_t pixels;
  };
  const Case cases[] = {
      {10, 10, 10, 10, 1},   // a point
      {10, 10, 20, 10, 11},  // horizontal
      {20, 10, 10, 10, 11},  // given right to left
      {5, 30, 5, 20, 11},    // vertical, bottom up
      {0, 0, 9, 9, 10},      // diagonal
      {3, 0, 0, 9, 10},      // steep, x decreasing downwards
  };
  for (const Case& c : cases) {
    const std::set<Point> lit = Draw(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(lit.size(), c.pixels) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
    EXPECT_TRUE(lit.count({c.x1, c.y1}));
    EXPECT_TRUE(lit.count({c.x2, c.y2}));
  }
}

TEST(DrawLine, SteepLinesStepAlongYWithTheSameRule) {
  // dx = 3 over n = 9 steps: x offset floor(3*i/9 + 3/4) = 0,1,1,1,2,2,2,3,3,3.
  const std::set<Point> lit = Draw(0, 0, 3, 9);
  const int expect_x[] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
  for (int i = 0; i <= 9; ++i) EXPECT_TRUE(lit.count({expect_x[i], i})) << "step " << i;
}

TEST(DrawLine, LinesWhollyOffTheScreenDrawNothing) {
  struct Case {
    std::int16_t x1, y1, x2, y2;
  };
  const Case cases[] = {{640, 0, 640, 199}, {0, 200, 640, 200},       {-1, 0, -1, 199},
                        {0, -5, 639, -1},   {-32768, -32768, -1, -1}, {700, 300, 32767, 32767},
                        {-10, 5, 5, -10},  // passes just outside the top left corner
                        {10, 200, 10, 300}, {10, -1, 10, -300},       {640, 10, 640, 10},
                        {-1, 199, -1, 199}};
  for (const Case& c : cases) {
    EXPECT_TRUE(Draw(c.x1, c.y1, c.x2, c.y2).empty())
        << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
  }
}

TEST(DrawLine, PartsOffTheScreenAreCutAway) {
  struct Case {
    std::int16_t x1, y1, x2, y2;
    Point first, last;
    std::size_t pixels;
  };
  const Case cases[] = {
      {0, 100, 640, 100, {0, 100}, {639, 100}, 640},     // right end cut to 639
      {638, 30, 642, 30, {638, 30}, {639, 30}, 2},       // a cross arm at x = 640
      {-2, 14, 2, 14, {0, 14}, {2, 14}, 3},              // a cross arm at x = 0
      {40, -1, 40, 1, {40, 0}, {40, 1}, 2},              // a vertical arm at y = 0
      {40, 199, 40, 201, {40, 199}, {40, 199}, 1},       // at y = 200 only (x, 199) remains
      {-32768, 50, 32767, 50, {0, 50}, {639, 50}, 640},  // extreme 16-bit ends
      {700, 5, -100, 5, {0, 5}, {639, 5}, 640},          // given from the right, both ends cut
      {300, 250, 300, -50, {300, 0}, {300, 199}, 200},   // given upwards, both ends cut
      {7, 3, 7, 3, {7, 3}, {7, 3}, 1},                   // a point
  };
  for (const Case& c : cases) {
    const std::set<Point> lit = Draw(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(lit.size(), c.pixels) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
    EXPECT_TRUE(lit.count(c.first));
    EXPECT_TRUE(lit.count(c.last));
  }
}

TEST(DrawLine, CutEndsOnAHalfPixelRoundUpWhereverTheLineComesFrom) {
  // Each line is cut at an edge exactly half-way between two pixels; the nearest pixel is
  // taken a half up, the same for every line (computing the cut in doubles rounded some down).
  struct Case {
    std::int16_t x1, y1, x2, y2;
    Point cut_end, not_lit;
    std::size_t pixels;
  };
  const Case cases[] = {
      // cut at y = 0 at x = -449 + 676 * 438/624 = 25.5, at x = 0 at y = 23.54: (0,24)-(26,0)
      {-449, 438, 227, -186, {26, 0}, {25, 0}, 27},
      // cut at y = 199 at x = -184 + 378 * 102/168 = 45.5: (46,199)-(194,133)
      {-184, 301, 194, 133, {46, 199}, {45, 199}, 149},
      // cut at x = 0 at y = 0.5: (0,1)-(1,1)
      {-1, 0, 1, 1, {0, 1}, {0, 0}, 2},
  };
  for (const Case& c : cases) {
    const std::set<Point> lit = Draw(c.x1, c.y1, c.x2, c.y2);
    const std::string line = std::to_string(c.x1) + "," + std::to_string(c.y1) + "-" +
                             std::to_string(c.x2) + "," + std::to_string(c.y2);
    EXPECT_TRUE(lit.count(c.cut_end))
        << line << ": cut end " << c.cut_end.first << "," << c.cut_end.second << " not lit";
    EXPECT_FALSE(lit.count(c.not_lit))
        << line << ": " << c.not_lit.first << "," << c.not_lit.second << " lit";
    EXPECT_EQ(lit.size(), c.pixels) << line;
  }
}

TEST(DrawLine, SetsPixelsAndNeverTogglesThem) {
  Machine m;
  support::RunKeepingState(m, [] {
    SetGraphicsMode();
    DrawLine(0, 0, 100, 0);
    DrawLine(50, 0, 150, 0);  // overlaps the first on x 50-100
    DrawLine(0, 0, 100, 0);   // the same line again
  });
  for (int x = 0; x <= 150; ++x) EXPECT_TRUE(m.Pixel(x, 0)) << x;
  EXPECT_FALSE(m.Pixel(151, 0));
}

}  // namespace
