/*
 * Builds the picture the screen should show and compares it with one read from a machine. Long
 * lines go through Cut and then Step, cross arms go straight to Step and lose their outside pixels
 * one by one, and the words come last because a glyph overwrites its whole cell. SamePicture
 * collects the differing pixels and, if there are some, reports them and writes both pictures to
 * disk. Set does not check its coordinates, so whatever calls it must keep to x 0-639 and y 0-199.
 */
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "display/font.h"

namespace alignment_test {

Picture Picture::Of(const display::Machine& machine) {
  Picture picture;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) picture.Set(x, y, machine.Pixel(x, y));
  }
  return picture;
}

// Without the check an outside position would land on another pixel: (640, 0) has index 640, which
// is (0, 1).
void Picture::SetIfOnScreen(int x, int y) {
  if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) Set(x, y);
}

std::vector<Point> Picture::Lit() const {
  std::vector<Point> lit;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (At(x, y)) lit.push_back({x, y});
    }
  }
  return lit;
}

int Picture::LitCount() const {
  // Set stores nothing but 0 and 1, so the ones are the lit pixels.
  return static_cast<int>(std::count(pixels_.begin(), pixels_.end(), 1));
}

// Works in doubles, so an end moved twice is rounded once, at the finish. For {160, 0, 480, 200}
// the second end is a row too low: y becomes 199, x becomes 160 + 320 * 199 / 200 = 478.4, and the
// result is {160, 0, 478, 199}. On false, cut is left as it was.
bool Cut(const Segment& segment, Segment& cut) {
  // Ends outside are moved, one edge at a time, to where the line meets that edge.
  double x1 = segment.x1, y1 = segment.y1, x2 = segment.x2, y2 = segment.y2;
  // One bit for each edge passed: 1 left, 2 right, 4 above, 8 below. Off a corner two are set, as
  // 10 for (640, 200).
  const auto outside = [](double x, double y) {
    return (x < 0 ? 1 : 0) | (x > kWidth - 1 ? 2 : 0) | (y < 0 ? 4 : 0) | (y > kHeight - 1 ? 8 : 0);
  };
  for (;;) {
    const int c1 = outside(x1, y1), c2 = outside(x2, y2);
    if ((c1 | c2) == 0) break;
    // Both ends lie beyond the same edge, so nothing between them shows. Past this test the ends
    // differ in the coordinate being cut, which keeps the divisors below from being zero.
    if ((c1 & c2) != 0) return false;
    const int c = c1 != 0 ? c1 : c2;
    double x = 0, y = 0;
    // One edge is handled a round, the bottom and top before the sides. An end that is still
    // outside afterwards gets a new code in the next round.
    if ((c & 8) != 0) {
      y = kHeight - 1;
      x = x1 + (x2 - x1) * (y - y1) / (y2 - y1);
    } else if ((c & 4) != 0) {
      y = 0;
      x = x1 + (x2 - x1) * (y - y1) / (y2 - y1);
    } else if ((c & 2) != 0) {
      x = kWidth - 1;
      y = y1 + (y2 - y1) * (x - x1) / (x2 - x1);
    } else {
      x = 0;
      y = y1 + (y2 - y1) * (x - x1) / (x2 - x1);
    }
    if (c == c1) {
      x1 = x;
      y1 = y;
    } else {
      x2 = x;
      y2 = y;
    }
  }
  cut = {static_cast<int>(std::lround(x1)), static_cast<int>(std::lround(y1)),
         static_cast<int>(std::lround(x2)), static_cast<int>(std::lround(y2))};
  return true;
}

std::vector<Point> Step(const Segment& cut) {
  Segment s = cut;
  // Swapping the ends makes dx zero or more, so only y needs a sign. An upright segment keeps its
  // order and may run upwards.
  if (s.x2 < s.x1) s = {cut.x2, cut.y2, cut.x1, cut.y1};
  const int dx = s.x2 - s.x1;
  const int dy = s.y2 - s.y1;
  const int ady = std::abs(dy);
  const int sign = dy < 0 ? -1 : 1;
  // The longer axis takes n steps and so gives n + 1 pixels, both ends included. At i = n the
  // offset is floor(m + 3/4) = m, which lands on the far end.
  const int n = std::max(dx, ady);
  const int m = std::min(dx, ady);
  std::vector<Point> pixels;
  for (int i = 0; i <= n; ++i) {
    // floor(m*i/n + 3/4), in whole numbers: floor((4mi + 3n) / 4n).
    const int offset = n == 0 ? 0 : (4 * m * i + 3 * n) / (4 * n);
    // The offset is worked out without its sign, so rising and falling lines mirror each other.
    // From {0, 50, 639, 150}, m = 100 and n = 639: i = 1 gives 2317 / 2556 = 0 and i = 2 gives
    // 2717 / 2556 = 1, so y becomes 51 at x = 2.
    if (dx >= ady) {
      pixels.push_back({s.x1 + i, s.y1 + sign * offset});
    } else {
      pixels.push_back({s.x1 + offset, s.y1 + sign * i});
    }
  }
  return pixels;
}

std::vector<Point> LinePixels(const Segment& segment) {
  Segment cut{};
  if (!Cut(segment, cut)) return {};
  return Step(cut);
}

std::vector<Segment> LongLines() {
  std::vector<Segment> lines;
  // The line at x = 640, like the one at y = 200 below, lies wholly off the screen, and Cut
  // rejects it. The lines at 639 and 199 are what mark the right and bottom edges.
  for (int x = 0; x <= 640; x += 160) lines.push_back({x, 0, x, 199});
  for (int y = 0; y <= 200; y += 50) lines.push_back({0, y, 640, y});
  lines.push_back({639, 0, 639, 199});
  lines.push_back({0, 199, 639, 199});
  lines.push_back({160, 0, 480, 200});
  lines.push_back({160, 200, 480, 0});
  lines.push_back({0, 50, 639, 150});
  lines.push_back({0, 150, 639, 50});
  return lines;
}

std::vector<Point> CrossPoints() {
  std::vector<Point> points;
  // Points at x = 640 or y = 200 are off the screen but still count, as parts of their arms reach
  // back: a level arm at x = 640 covers 638 to 642 and shows 638 and 639.
  for (int x = 0; x <= 640; x += 40) {
    for (int y = 0; y <= 200; y += 25) points.push_back({x, y});
  }
  return points;
}

std::vector<Segment> CrossArms(Point c) {
  return {{c.x, c.y - 1, c.x, c.y + 1},
          {c.x, c.y + 13, c.x, c.y + 15},
          {c.x - 2, c.y + 14, c.x + 2, c.y + 14},
          {c.x - 2, c.y, c.x + 2, c.y}};
}

Picture ExpectedLines() {
  Picture picture;
  for (const Segment& line : LongLines()) {
    for (const Point& p : LinePixels(line)) picture.Set(p.x, p.y);
  }
  return picture;
}

Picture ExpectedCrosses() {
  Picture picture;
  for (const Point& centre : CrossPoints()) {
    // The arms are level or upright, so cutting them is dropping what lies off the screen.
    for (const Segment& arm : CrossArms(centre)) {
      for (const Point& p : Step(arm)) picture.SetIfOnScreen(p.x, p.y);
    }
  }
  return picture;
}

// Dark glyph bits are written too, clearing what was in the cell. Bit 7 is the leftmost pixel; row
// 2, column 2 covers x 8-15 and y 8-15.
void PutGlyph(Picture& picture, int row, int column, std::uint8_t code) {
  const auto& glyph = display::kFont8x8[code];
  for (int line = 0; line < 8; ++line) {
    for (int bit = 0; bit < 8; ++bit) {
      picture.Set(8 * (column - 1) + bit, 8 * (row - 1) + line,
                  ((glyph[line] >> (7 - bit)) & 1) != 0);
    }
  }
}

void PutWords(Picture& picture) {
  for (int row : {2, 11, 15, 24}) {
    for (int column : {2, 33, 45, 76}) {
      const std::string_view word = "test";
      for (int k = 0; k < 4; ++k)
        PutGlyph(picture, row, column + k, static_cast<std::uint8_t>(word[k]));
    }
  }
}

Picture ExpectedPattern() {
  Picture picture = ExpectedLines();
  // Only the lit pixels are carried over, so the dark ones of the crosses do not wipe out the
  // lines.
  for (const Point& p : ExpectedCrosses().Lit()) picture.Set(p.x, p.y);
  PutWords(picture);
  return picture;
}

namespace {

std::string Window(const Picture& expected, const Picture& observed, Point at) {
  std::ostringstream out;
  // Clamping keeps all 33 columns and 13 rows on the screen, so At stays in range: around (639,
  // 199) the window starts at (607, 187).
  const int x0 = std::clamp(at.x - 16, 0, kWidth - 33);
  const int y0 = std::clamp(at.y - 6, 0, kHeight - 13);
  out << "window x " << x0 << "-" << x0 + 32 << ", y " << y0 << "-" << y0 + 12 << ":\n";
  for (int y = y0; y <= y0 + 12; ++y) {
    out << (y < 100 ? (y < 10 ? "  " : " ") : "") << y << " ";
    for (int x = x0; x <= x0 + 32; ++x) {
      const bool e = expected.At(x, y), o = observed.At(x, y);
      out << (e && o ? '#' : e ? 'E' : o ? 'O' : '.');
    }
    out << "\n";
  }
  return out.str();
}

std::string PictureDir() {
  const char* dir = std::getenv("TELSKAR_PICTURE_DIR");
  if (dir != nullptr && *dir != '\0') return dir;
  return std::filesystem::temp_directory_path().string();
}

}  // namespace

testing::AssertionResult SamePicture(const Picture& expected, const Picture& observed,
                                     std::string_view name) {
  // Collected row by row, so the first entry is the topmost difference and the leftmost in its
  // row; the window is placed around it.
  std::vector<Point> differ;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (expected.At(x, y) != observed.At(x, y)) differ.push_back({x, y});
    }
  }
  if (differ.empty()) return testing::AssertionSuccess();
  std::ostringstream out;
  out << name << ": " << differ.size() << " of 128000 pixels differ; first ones (x, y: expected"
      << " / observed):\n";
  for (std::size_t i = 0; i < differ.size() && i < 12; ++i) {
    const Point& p = differ[i];
    out << "  (" << p.x << ", " << p.y << "): " << expected.At(p.x, p.y) << " / "
        << observed.At(p.x, p.y) << "\n";
  }
  out << Window(expected, observed, differ.front());
  const std::string base = PictureDir() + "/" + std::string(name);
  WritePbm(base + "-expected.pbm", expected);
  WritePbm(base + "-observed.pbm", observed);
  out << "pictures: " << base << "-expected.pbm, " << base << "-observed.pbm\n";
  return testing::AssertionFailure() << out.str();
}

void WritePbm(const std::string& path, const Picture& picture) {
  std::ofstream file(path, std::ios::binary);
  file << "P4\n" << kWidth << " " << kHeight << "\n";
  for (int y = 0; y < kHeight; ++y) {
    // A row is 640 / 8 = 80 whole bytes, so it needs no padding. The leftmost pixel ends up in the
    // highest bit.
    for (int byte = 0; byte < kWidth / 8; ++byte) {
      unsigned bits = 0;
      // In PBM a 1 is black; the screen's lit pixels are white.
      for (int bit = 0; bit < 8; ++bit)
        bits = (bits << 1) | (picture.At(8 * byte + bit, y) ? 0U : 1U);
      file.put(static_cast<char>(bits));
    }
  }
}

void DumpIfAsked(std::string_view name, const Picture& picture) {
  const char* dir = std::getenv("TELSKAR_PICTURE_DIR");
  // Unlike PictureDir, this has no fallback: with the variable unset or empty nothing is written.
  if (dir == nullptr || *dir == '\0') return;
  WritePbm(std::string(dir) + "/" + std::string(name) + ".pbm", picture);
}

}  // namespace alignment_test
