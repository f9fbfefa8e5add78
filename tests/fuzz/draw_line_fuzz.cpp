// DrawLine with any 16-bit coordinates: no crash and no undefined behaviour, nothing touched but
// the bitmap, and exactly the pixels of a reference stepper written here from the rule alone:
// cut the line to the screen rectangle in exact fractions, round each cut end to the nearest
// pixel (halves up), step from the end with the smaller x with the offset floor(m*i/n + 3/4).
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "display/frontend.h"
#include "display/host.h"
#include "display/machine.h"
#include "display/services.h"
#include "fuzz_support.h"

namespace {

using display::Machine;

constexpr std::int64_t kMaxX = 639;
constexpr std::int64_t kMaxY = 199;
using Bitmap = std::array<std::uint8_t, display::kWidthPx / 8 * display::kHeightPx>;

// A front-end for a program that never waits: DrawLine needs none.
class Silent : public display::Frontend {
 public:
  void Show(const Machine& /*machine*/, display::Moment /*moment*/) override {}
  void TakeInput(Machine& /*machine*/) override {}
  void AwaitInput(std::int64_t /*deadline_ms*/, display::Moment /*moment*/) override {
    throw display::RunEnd{2, "the line program waited"};
  }
  std::int64_t NowMs() override { return 0; }
  void Finish(const Machine& /*machine*/, int /*exit_code*/) override {}
};

// A fraction num/den with den > 0.
struct Fraction {
  std::int64_t num;
  std::int64_t den;
};
bool Less(Fraction a, Fraction b) {
  return a.num * b.den < b.num * a.den;
}
Fraction Over(std::int64_t num, std::int64_t den) {
  return den < 0 ? Fraction{-num, -den} : Fraction{num, den};
}
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
// start + delta * t, rounded to the nearest whole number, halves up.
std::int64_t RoundAt(std::int64_t start, std::int64_t delta, Fraction t) {
  const std::int64_t num = start * t.den + delta * t.num;  // the value is num / t.den
  return FloorDiv(2 * num + t.den, 2 * t.den);
}

struct Point {
  std::int64_t x, y;
};

// The part of the segment inside [0, 639] x [0, 199], as the parameter interval [low, high] of
// start + t * (end - start), each bound a constraint met exactly.
std::optional<std::pair<Point, Point>> ReferenceCut(Point a, Point b) {
  Fraction low{0, 1}, high{1, 1};
  const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
  const std::int64_t starts[2] = {a.x, a.y}, deltas[2] = {dx, dy}, maxima[2] = {kMaxX, kMaxY};
  for (int axis = 0; axis < 2; ++axis) {
    const std::int64_t s = starts[axis], d = deltas[axis], top = maxima[axis];
    if (d == 0) {
      if (s < 0 || s > top) return std::nullopt;
      continue;
    }
    Fraction enter = Over(0 - s, d), leave = Over(top - s, d);
    if (d < 0) std::swap(enter, leave);
    if (Less(low, enter)) low = enter;
    if (Less(leave, high)) high = leave;
  }
  if (Less(high, low)) return std::nullopt;
  return std::make_pair(Point{RoundAt(a.x, dx, low), RoundAt(a.y, dy, low)},
                        Point{RoundAt(a.x, dx, high), RoundAt(a.y, dy, high)});
}

void Lit(Bitmap& bitmap, std::int64_t x, std::int64_t y) {
  FUZZ_CHECK(x >= 0 && x <= kMaxX && y >= 0 && y <= kMaxY,
             "reference pixel (%lld, %lld) off the screen", static_cast<long long>(x),
             static_cast<long long>(y));
  bitmap[static_cast<std::size_t>(y * 80 + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

void ReferenceLine(Bitmap& bitmap, Point a, Point b) {
  const auto cut = ReferenceCut(a, b);
  if (!cut) return;
  Point p = cut->first, q = cut->second;
  if (q.x < p.x) std::swap(p, q);
  const std::int64_t dx = q.x - p.x, dy = q.y - p.y;
  const std::int64_t ady = dy < 0 ? -dy : dy, sy = dy < 0 ? -1 : 1;
  const std::int64_t n = dx >= ady ? dx : ady, m = dx >= ady ? ady : dx;
  for (std::int64_t i = 0; i <= n; ++i) {
    const std::int64_t offset = n == 0 ? 0 : (4 * m * i + 3 * n) / (4 * n);
    if (dx >= ady) {
      Lit(bitmap, p.x + i, p.y + sy * offset);
    } else {
      Lit(bitmap, p.x + offset, p.y + sy * i);
    }
  }
}

// A line that crosses an edge of the screen exactly half-way between two pixels, where a cut
// computed inexactly rounds either way: through (k + 1/2, 0) from (k - c, -a) to
// (k - c + (2c + 1) m, 2am - a), then mirrored or turned onto one of the four edges.
std::array<std::int16_t, 4> HalfCrossing(telskar_fuzz::Reader& in) {
  const int edge = in.U8() % 4;
  const int k = in.U16() % (edge < 2 ? 640 : 200);
  const int c = in.U8() % 64, a = in.U8() % 64 + 1, m = in.U8() % 32 + 1;
  int x1 = k - c, y1 = -a, x2 = k - c + (2 * c + 1) * m, y2 = 2 * a * m - a;
  in.U16();         // room for more shapes without changing the meaning of saved inputs
  if (edge == 1) {  // the bottom edge
    y1 = 199 - y1;
    y2 = 199 - y2;
  } else if (edge >= 2) {  // the left edge, and mirrored the right one
    std::swap(x1, y1);
    std::swap(x2, y2);
    if (edge == 3) {
      x1 = 639 - x1;
      x2 = 639 - x2;
    }
  }
  const auto i16 = [](int v) { return static_cast<std::int16_t>(v); };
  return {i16(x1), i16(y1), i16(x2), i16(y2)};
}

void CompareWithReference(const Machine& m, const Bitmap& expected, const std::int16_t c[4]) {
  if (std::memcmp(m.bitmap.data(), expected.data(), expected.size()) == 0) return;
  for (int y = 0; y <= kMaxY; ++y) {
    for (int x = 0; x <= kMaxX; ++x) {
      const bool want =
          (expected[static_cast<std::size_t>(y) * 80 + static_cast<std::size_t>(x / 8)] >>
           (7 - x % 8)) &
          1;
      if (m.Pixel(x, y) != want) {
        telskar_fuzz::Fault("DrawLine(%d, %d, %d, %d): pixel (%d, %d) expected %s, found %s", c[0],
                            c[1], c[2], c[3], x, y, want ? "lit" : "dark",
                            m.Pixel(x, y) ? "lit" : "dark");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  telskar_fuzz::Reader in(data, size);
  Machine machine(display::Adapter::kCga);
  Silent frontend;
  std::string message;
  const int exit_code = display::Run(
      machine, frontend,
      [&] {
        SetGraphicsMode();
        const auto text_before = machine.color_buffer;
        // Up to 16 lines an input: each alone, both ways round (the rule steps from the smaller
        // x, so the order of the ends must not matter), then all of them on one bitmap, where
        // pixels are set, never toggled.
        std::array<std::array<std::int16_t, 4>, 16> lines{};
        int count = 0;
        Bitmap all{};
        const bool half_crossings = (in.U8() & 1) != 0;
        while (count < 16 && in.remaining() >= 8) {
          auto& c = lines[static_cast<std::size_t>(count++)];
          c = half_crossings ? HalfCrossing(in)
                             : std::array<std::int16_t, 4>{in.I16(), in.I16(), in.I16(), in.I16()};
          const std::int16_t back[4] = {c[2], c[3], c[0], c[1]};
          Bitmap expected{};
          ReferenceLine(expected, Point{c[0], c[1]}, Point{c[2], c[3]});
          ReferenceLine(all, Point{c[0], c[1]}, Point{c[2], c[3]});
          machine.bitmap.fill(0);
          DrawLine(c[0], c[1], c[2], c[3]);
          CompareWithReference(machine, expected, c.data());
          machine.bitmap.fill(0);
          DrawLine(back[0], back[1], back[2], back[3]);
          CompareWithReference(machine, expected, back);
        }
        machine.bitmap.fill(0);
        for (int i = 0; i < count; ++i) {
          const auto& c = lines[static_cast<std::size_t>(i)];
          DrawLine(c[0], c[1], c[2], c[3]);
        }
        if (count > 0) CompareWithReference(machine, all, lines[0].data());
        FUZZ_CHECK(machine.color_buffer == text_before, "DrawLine wrote into the text buffer");
        FUZZ_CHECK(machine.mode == display::Mode::kGraphics, "DrawLine left the graphics mode");
      },
      &message);
  FUZZ_CHECK(exit_code == 0, "the line run ended with %d: %s", exit_code, message.c_str());
  return 0;
}
