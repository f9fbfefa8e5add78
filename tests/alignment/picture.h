// Pictures of the 640 x 200 graphics screen for the alignment tests: the tests' own model of
// the pattern, built from the drawing rules (cut, then step), and a pixel-by-pixel comparison
// that shows where two pictures part.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/machine.h"

namespace alignment_test {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 200;

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
  friend auto operator<=>(const Point&, const Point&) = default;
};

class Picture {
 public:
  Picture() : pixels_(kWidth * kHeight, 0) {}
  static Picture Of(const display::Machine& machine);

  bool At(int x, int y) const { return pixels_[y * kWidth + x] != 0; }
  void Set(int x, int y, bool on = true) { pixels_[y * kWidth + x] = on ? 1 : 0; }
  // Sets the pixel only if it lies on the screen.
  void SetIfOnScreen(int x, int y);
  std::vector<Point> Lit() const;
  int LitCount() const;
  friend bool operator==(const Picture&, const Picture&) = default;

 private:
  std::vector<std::uint8_t> pixels_;
};

// A line of DrawLine's arguments, before any cutting.
struct Segment {
  int x1, y1, x2, y2;
};

// The segment cut to x 0-639, y 0-199 with its cut ends rounded to the nearest pixel;
// false when none of it is on the screen.
bool Cut(const Segment& segment, Segment& cut);
// The pixels of an already cut segment: from the end with the smaller x, one pixel a step
// along the longer axis, the shorter one at floor(m*i/n + 3/4).
std::vector<Point> Step(const Segment& cut);
// Cut, then step: the pixels a DrawLine with these arguments sets.
std::vector<Point> LinePixels(const Segment& segment);

// The sixteen long lines, as the pattern's table gives their arguments.
std::vector<Segment> LongLines();
// The 153 grid points, column by column from the left, each column from the top.
std::vector<Point> CrossPoints();
// The four arms of the pair at a grid point.
std::vector<Segment> CrossArms(Point centre);

Picture ExpectedLines();
Picture ExpectedCrosses();
// The sixteen words' cells replaced by the glyphs of "test".
void PutWords(Picture& picture);
// Whole-cell text on the graphics screen: row 1-25, column 1-80.
void PutGlyph(Picture& picture, int row, int column, std::uint8_t code);
Picture ExpectedPattern();

// Equal, or a report of the first differing pixels and an ASCII window around the first
// ('#' lit in both, 'E' lit only in the expected, 'O' only in the observed, '.' dark in both).
// On a difference both pictures are also written as PBM files, and their paths reported.
testing::AssertionResult SamePicture(const Picture& expected, const Picture& observed,
                                     std::string_view name);

// PBM (P4) with lit pixels white, as the screen shows them.
void WritePbm(const std::string& path, const Picture& picture);
// Writes name.pbm into $TELSKAR_PICTURE_DIR when that is set, to look at a picture by eye.
void DumpIfAsked(std::string_view name, const Picture& picture);

}  // namespace alignment_test
