// The finished alignment pattern, pixel by pixel, against a picture built from the drawing
// rules; and the facts about its lines, crosses and words that those rules lead to.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "alignment/alignment.h"
#include "display/font.h"
#include "display/services.h"
#include "picture.h"
#include "support/flags.h"
#include "support/run.h"

namespace alignment_test {

using support::Outcome;
using support::RunOn;
using support::SetFlags;
using support::Snapshot;
namespace {

using display::Adapter;
using display::headless::Char;
using display::headless::Modifier;

std::set<Point> AsSet(const std::vector<Point>& points) {
  return {points.begin(), points.end()};
}

std::string Describe(const std::set<Point>& points) {
  std::string text = "{";
  for (const Point& p : points)
    text += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
  return text + " }";
}

// Runs body on a fresh graphics screen and returns the picture it left.
Picture DrawnBy(const std::function<void()>& body) {
  display::Machine machine(Adapter::kCga);
  display::headless::Headless frontend;
  Picture picture;
  const Outcome outcome = RunOn(machine, frontend, [&] {
    SetFlags();
    SetGraphicsMode();
    body();
    picture = Picture::Of(machine);
  });
  EXPECT_EQ(outcome.exit_code, 0) << outcome.message;
  return picture;
}

// The tests' own model, checked against the worked examples first.

TEST(PatternModel, StepsTheWorkedExamples) {
  const std::vector<Point> line13 = LinePixels({160, 0, 480, 200});
  const std::vector<Point> start13 = {{160, 0}, {161, 1}, {162, 2}, {163, 2},
                                      {164, 3}, {165, 3}, {166, 4}, {167, 5}};
  ASSERT_GE(line13.size(), start13.size());
  EXPECT_TRUE(std::equal(start13.begin(), start13.end(), line13.begin()));

  const std::vector<Point> line15 = LinePixels({0, 50, 639, 150});
  const std::vector<Point> start15 = {{0, 50}, {1, 50}, {2, 51}, {3, 51}, {4, 51},
                                      {5, 51}, {6, 51}, {7, 51}, {8, 52}};
  ASSERT_GE(line15.size(), start15.size());
  EXPECT_TRUE(std::equal(start15.begin(), start15.end(), line15.begin()));
}

TEST(PatternModel, CutsTheLongLinesAsTheyShow) {
  struct Case {
    Segment drawn;
    bool shows;
    Segment shown;
  };
  const Case cases[] = {
      {{640, 0, 640, 199}, false, {}},
      {{0, 200, 640, 200}, false, {}},
      {{0, 0, 640, 0}, true, {0, 0, 639, 0}},
      {{0, 150, 640, 150}, true, {0, 150, 639, 150}},
      {{160, 0, 480, 200}, true, {160, 0, 478, 199}},
      {{160, 200, 480, 0}, true, {162, 199, 480, 0}},
  };
  for (const Case& c : cases) {
    Segment cut{};
    const bool shows = Cut(c.drawn, cut);
    ASSERT_EQ(shows, c.shows) << c.drawn.x1 << "," << c.drawn.y1 << " " << c.drawn.x2 << ","
                              << c.drawn.y2;
    if (!shows) continue;
    EXPECT_EQ(cut.x1, c.shown.x1);
    EXPECT_EQ(cut.y1, c.shown.y1);
    EXPECT_EQ(cut.x2, c.shown.x2);
    EXPECT_EQ(cut.y2, c.shown.y2);
  }
}

// Stepping the uncut line and dropping its off-screen pixels is a different line: a pattern
// drawn that way would fail the whole-picture comparison.
TEST(PatternModel, CuttingFirstDiffersFromDroppingPixels) {
  for (const Segment& line : {Segment{160, 0, 480, 200}, Segment{160, 200, 480, 0}}) {
    Picture dropped;
    for (const Point& p : Step(line)) dropped.SetIfOnScreen(p.x, p.y);
    Picture cut;
    for (const Point& p : LinePixels(line)) cut.Set(p.x, p.y);
    EXPECT_NE(dropped, cut);
  }
}

TEST(PatternModel, HasAllTheCrossPoints) {
  const std::vector<Point> points = CrossPoints();
  EXPECT_EQ(points.size(), 153U);
  EXPECT_EQ(points.front(), (Point{0, 0}));
  EXPECT_EQ(points[1], (Point{0, 25}));
  EXPECT_EQ(points[9], (Point{40, 0}));
  EXPECT_EQ(points.back(), (Point{640, 200}));
  EXPECT_EQ(LongLines().size(), 16U);
}

// The program's pattern.

TEST(AlignmentPattern, MatchesTheRulesPixelForPixel) {
  const Outcome outcome = RunOn(Adapter::kCga, {{{Char('x')}}, {{Char('y')}}}, [] {
    SetFlags();
    telskar::RunAlignmentTest();
  });
  ASSERT_EQ(outcome.exit_code, 0) << outcome.message;
  const std::vector<const Snapshot*> waits = outcome.Waits();
  ASSERT_EQ(waits.size(), 2U);
  const display::Machine& pattern = waits[1]->machine;
  EXPECT_EQ(pattern.mode, display::Mode::kGraphics);
  const Picture observed = Picture::Of(pattern);
  DumpIfAsked("pattern", observed);
  EXPECT_TRUE(SamePicture(ExpectedPattern(), observed, "pattern"));
}

TEST(AlignmentPattern, LineGridAloneIsTheSixteenLines) {
  const Picture observed = DrawnBy([] { telskar::DrawLineGrid(); });
  EXPECT_TRUE(SamePicture(ExpectedLines(), observed, "line-grid"));
}

TEST(AlignmentPattern, CrossGridAloneIsTheCrossPairs) {
  const Picture observed = DrawnBy([] { telskar::DrawCrossGrid(); });
  EXPECT_TRUE(SamePicture(ExpectedCrosses(), observed, "cross-grid"));
}

// Each long line by itself, as the table of the pattern says it shows on the screen.
TEST(AlignmentPattern, EachLongLineShowsAsListed) {
  struct Case {
    Segment drawn;
    int count;  // pixels it leaves
    Point first, last;
  };
  const Case cases[] = {
      {{0, 0, 0, 199}, 200, {0, 0}, {0, 199}},
      {{160, 0, 160, 199}, 200, {160, 0}, {160, 199}},
      {{320, 0, 320, 199}, 200, {320, 0}, {320, 199}},
      {{480, 0, 480, 199}, 200, {480, 0}, {480, 199}},
      {{640, 0, 640, 199}, 0, {}, {}},
      {{0, 0, 640, 0}, 640, {0, 0}, {639, 0}},
      {{0, 50, 640, 50}, 640, {0, 50}, {639, 50}},
      {{0, 100, 640, 100}, 640, {0, 100}, {639, 100}},
      {{0, 150, 640, 150}, 640, {0, 150}, {639, 150}},
      {{0, 200, 640, 200}, 0, {}, {}},
      {{639, 0, 639, 199}, 200, {639, 0}, {639, 199}},
      {{0, 199, 639, 199}, 640, {0, 199}, {639, 199}},
      {{160, 0, 480, 200}, 319, {160, 0}, {478, 199}},
      {{160, 200, 480, 0}, 319, {162, 199}, {480, 0}},
      {{0, 50, 639, 150}, 640, {0, 50}, {639, 150}},
      {{0, 150, 639, 50}, 640, {0, 150}, {639, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("DrawLine(" + std::to_string(c.drawn.x1) + ", " + std::to_string(c.drawn.y1) +
                 ", " + std::to_string(c.drawn.x2) + ", " + std::to_string(c.drawn.y2) + ")");
    const Picture observed = DrawnBy([&] {
      DrawLine(static_cast<std::int16_t>(c.drawn.x1), static_cast<std::int16_t>(c.drawn.y1),
               static_cast<std::int16_t>(c.drawn.x2), static_cast<std::int16_t>(c.drawn.y2));
    });
    EXPECT_EQ(observed.LitCount(), c.count);
    if (c.count == 0) continue;
    EXPECT_TRUE(observed.At(c.first.x, c.first.y));
    EXPECT_TRUE(observed.At(c.last.x, c.last.y));
    // Nothing beyond the listed ends along the line's own direction.
    Picture model;
    for (const Point& p : LinePixels(c.drawn)) model.Set(p.x, p.y);
    EXPECT_TRUE(SamePicture(model, observed, "long-line"));
  }
}

TEST(AlignmentPattern, SteepArmsMeetOnlyAtTheCentreAndPassThroughCrossCentres) {
  const Picture arm13 = DrawnBy([] { DrawLine(160, 0, 480, 200); });
  const Picture arm14 = DrawnBy([] { DrawLine(160, 200, 480, 0); });
  std::set<Point> shared;
  for (const Point& p : arm13.Lit()) {
    if (arm14.At(p.x, p.y)) shared.insert(p);
  }
  EXPECT_EQ(shared, (std::set<Point>{{320, 100}})) << Describe(shared);
  for (const Point& p : {Point{200, 25}, Point{240, 50}, Point{280, 75}, Point{320, 100},
                         Point{360, 125}, Point{400, 150}, Point{440, 175}}) {
    EXPECT_TRUE(arm13.At(p.x, p.y)) << "line 13 misses (" << p.x << "," << p.y << ")";
  }
  for (const Point& p : {Point{200, 175}, Point{240, 150}, Point{280, 125}, Point{320, 100},
                         Point{360, 75}, Point{400, 50}, Point{440, 25}}) {
    EXPECT_TRUE(arm14.At(p.x, p.y)) << "line 14 misses (" << p.x << "," << p.y << ")";
  }
}

// One cross pair at a time, where the screen's edges cut it.
TEST(AlignmentPattern, CrossPairsAreCutAtTheEdges) {
  const auto plus = [](int x, int y) {
    return std::set<Point>{{x, y - 1}, {x, y},     {x, y + 1}, {x - 2, y},
                           {x - 1, y}, {x + 1, y}, {x + 2, y}};
  };
  const auto both = [&](int x, int y) {
    std::set<Point> pixels = plus(x, y);
    for (const Point& p : plus(x, y + 14)) pixels.insert(p);
    return pixels;
  };
  struct Case {
    Point centre;
    std::set<Point> pixels;
  };
  const Case cases[] = {
      {{40, 25}, both(40, 25)},
      {{320, 100}, both(320, 100)},
      // Left column: the horizontal arms keep x 0-2; top row: the upper vertical arm y 0-1.
      {{0, 0}, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, 13}, {0, 14}, {0, 15}, {1, 14}, {2, 14}}},
      {{0, 100},
       {{0, 99},
        {0, 100},
        {0, 101},
        {1, 100},
        {2, 100},
        {0, 113},
        {0, 114},
        {0, 115},
        {1, 114},
        {2, 114}}},
      // Right column x = 640: only x 638-639 of the horizontal arms.
      {{640, 100}, {{638, 100}, {639, 100}, {638, 114}, {639, 114}}},
      {{640, 0}, {{638, 0}, {639, 0}, {638, 14}, {639, 14}}},
      // Bottom row y = 200: only (x, 199) of the upper vertical arm.
      {{320, 200}, {{320, 199}}},
      {{0, 200}, {{0, 199}}},
      {{640, 200}, {}},
      // Row y = 175: the lower cross at y = 189 is whole.
      {{280, 175}, both(280, 175)},
  };
  for (const Case& c : cases) {
    const Picture observed = DrawnBy([&] {
      telskar::DrawCrossPair(static_cast<std::int16_t>(c.centre.x),
                             static_cast<std::int16_t>(c.centre.y));
    });
    const std::set<Point> lit = AsSet(observed.Lit());
    EXPECT_EQ(lit, c.pixels) << "DrawCrossPair(" << c.centre.x << ", " << c.centre.y
                             << "): expected " << Describe(c.pixels) << ", observed "
                             << Describe(lit);
  }
}

TEST(AlignmentPattern, CrossesInTheLastColumnAndRowAddNothingToTheEdges) {
  const Picture lines = ExpectedLines();
  const Picture observed = DrawnBy([] {
    for (std::int16_t y = 0; y <= 200; y = static_cast<std::int16_t>(y + 25)) {
      telskar::DrawCrossPair(640, y);
    }
    for (std::int16_t x = 0; x <= 640; x = static_cast<std::int16_t>(x + 40)) {
      telskar::DrawCrossPair(x, 200);
    }
  });
  for (const Point& p : observed.Lit()) {
    const bool right_arms = p.x >= 638 && (p.y % 25 == 0 || p.y % 25 == 14);
    const bool bottom_edge = p.y == 199;
    EXPECT_TRUE(right_arms || bottom_edge) << "(" << p.x << "," << p.y << ")";
    if (bottom_edge) {
      EXPECT_TRUE(lines.At(p.x, p.y));
    }
  }
}

// The words replace their whole cells: lit where the glyph is lit, dark everywhere else in
// the cell, whatever was under them.
TEST(AlignmentPattern, WordsReplaceTheirWholeCells) {
  const Picture observed = DrawnBy([] {
    for (std::int16_t y = 0; y < 200; ++y) DrawLine(0, y, 639, y);
    telskar::DrawTestWords();
  });
  Picture expected;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) expected.Set(x, y);
  }
  PutWords(expected);
  EXPECT_TRUE(SamePicture(expected, observed, "words-over-white"));
}

// The blocks the words take, and which pattern pixels they wipe out.
TEST(AlignmentPattern, WordsCoverTheListedBlocksAndPatternPixels) {
  const std::vector<int> xs = {8, 256, 352, 600};
  const std::vector<int> ys = {8, 80, 112, 184};
  const auto in_word = [&](int x, int y) {
    for (int x0 : xs) {
      for (int y0 : ys) {
        if (x >= x0 && x < x0 + 32 && y >= y0 && y < y0 + 8) return true;
      }
    }
    return false;
  };
  // The words alone light pixels in those blocks only.
  const Picture words = DrawnBy([] { telskar::DrawTestWords(); });
  for (const Point& p : words.Lit()) EXPECT_TRUE(in_word(p.x, p.y)) << p.x << "," << p.y;
  for (int x0 : xs) {
    for (int y0 : ys) {
      int lit = 0;
      for (int y = y0; y < y0 + 8; ++y) {
        for (int x = x0; x < x0 + 32; ++x) lit += words.At(x, y) ? 1 : 0;
      }
      EXPECT_GT(lit, 0) << "no glyph pixel in the block at " << x0 << "," << y0;
    }
  }

  // The pattern pixels under the words, as listed: whole lower crosses at x = 280 and 360,
  // the lower cross at x = 600 but for x 598-599, x 38-39 of the lower cross at x = 40, all
  // in the rows 2, 15 and 24; and two pixels of the steep X in the row 11.
  Picture under;
  for (int centre_y : {14, 114, 189}) {
    for (int x : {280, 360, 600, 40}) {
      for (int dx = -2; dx <= 2; ++dx) {
        if (in_word(x + dx, centre_y)) under.Set(x + dx, centre_y);
      }
      for (int dy = -1; dy <= 1; ++dy) {
        if (in_word(x, centre_y + dy)) under.Set(x, centre_y + dy);
      }
    }
  }
  under.Set(287, 80);
  under.Set(352, 80);
  EXPECT_EQ(under.LitCount(), 3 * (7 + 7 + 5 + 2) + 2);

  Picture pattern_under;
  Picture pattern = ExpectedLines();
  for (const Point& p : ExpectedCrosses().Lit()) pattern.Set(p.x, p.y);
  for (const Point& p : pattern.Lit()) {
    if (in_word(p.x, p.y)) pattern_under.Set(p.x, p.y);
  }
  EXPECT_TRUE(SamePicture(under, pattern_under, "pattern-under-words"));

  // In the program's pattern those pixels show the glyphs only.
  const Outcome outcome = RunOn(Adapter::kCga, {{{Modifier()}}, {{Modifier()}}}, [] {
    SetFlags();
    telskar::RunAlignmentTest();
  });
  ASSERT_EQ(outcome.Waits().size(), 2U);
  const Picture observed = Picture::Of(outcome.Waits()[1]->machine);
  for (const Point& p : under.Lit()) {
    EXPECT_EQ(observed.At(p.x, p.y), words.At(p.x, p.y)) << p.x << "," << p.y;
  }
}

}  // namespace
}  // namespace alignment_test
