/*
 * Reads a tool's options, draws the picture a screenshot should show, and counts the pixels in
 * which the two differ. ParseShotArgs fills a ShotArgs that WriteExpected or CompareShot then
 * takes along with the finished machine. Both lay pictures out with Placed, so an expected picture
 * written to a file and one compared in memory follow the same placement. CompareShot goes through
 * CountDifferences and Shows for each candidate picture, and only a mismatch reaches Report.
 * Nothing is kept between calls.
 */
#include "shot_check.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "golden_reference.h"
#include "support/png.h"

namespace e2e {
namespace {

using display::BlinkPhase;
using display::Picture;
using display::Rgb;

// "640x400" gives 640 and 400. Zero and negative numbers are refused, which leaves 0 in ShotArgs
// free to mean that the option was not given.
bool ParsePair(const std::string& text, int& a, int& b) {
  return std::sscanf(text.c_str(), "%dx%d", &a, &b) == 2 && a > 0 && b > 0;
}

std::string Hex(Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

// The level of a `bits`-bit channel that shows nearest the 8-bit value.
int NearestLevel(int value, int bits) {
  // The distance is measured after widening, because dropping low bits can pick a farther level:
  // with 5 bits the value 7 goes to level 1, shown as 8, while 7 >> 3 would give 0. On a tie the
  // lower level stays.
  int best = 0;
  for (int level = 1; level < (1 << bits); ++level) {
    if (std::abs(Widened(level, bits) - value) < std::abs(Widened(best, bits) - value)) {
      best = level;
    }
  }
  return best;
}

// Whether the screenshot's pixel shows the expected colour: exactly, or on a 16-bit display the
// nearest colour it has (black and white exactly).
bool Shows(Rgb expected, Rgb shot, int depth) {
  if (depth == 24) return expected == shot;
  // Without this line a shot pixel of 7, 3, 7 would pass for black, since its upper 5, 6 and 5
  // bits are all zero.
  if (expected == Rgb{0, 0, 0} || expected == Rgb{255, 255, 255}) return expected == shot;
  // Widening puts a level's own bits on top, so shifting the shot's channel right gives the level
  // back: 5-bit level 21 is shown as 173, and 173 >> 3 is 21.
  return NearestLevel(expected.r, 5) == shot.r >> 3 && NearestLevel(expected.g, 6) == shot.g >> 2 &&
         NearestLevel(expected.b, 5) == shot.b >> 3;
}

long CountDifferences(const Picture& expected, const Picture& shot, int depth) {
  long n = 0;
  // One index serves both pictures, so they must have the same size; CompareShot ensures it by
  // placing the expected one at the shot's width and height.
  for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
    n += !Shows(expected.pixels[i], shot.pixels[i], depth);
  }
  return n;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int Widened(int level, int bits) {
  int value = 0, have = 0;
  // Repeats the level until at least 8 bits are filled, then drops the surplus low bits. Level 21
  // of 5 bits becomes 1010110101 after two rounds, and >> 2 leaves 173. The highest level always
  // gives 255. bits must be at least 1, or the loop would not end.
  while (have < 8) {
    value = (value << bits) | level;
    have += bits;
  }
  return value >> (have - 8);
}

display::headless::Press PressFor(char key) {
  if (key == '+') return display::headless::Modifier();
  return display::headless::Char(key == '_' ? ' ' : key == '~' ? '\x1B' : key);
}

std::optional<ShotArgs> ParseShotArgs(int argc, char** argv, bool allow_depth) {
  // After the program's name and the command, options come as name and value pairs, so an odd
  // number left over is a usage error. An option given twice keeps its last value.
  if (argc < 2 || (argc - 2) % 2 != 0) return std::nullopt;
  ShotArgs args;
  args.command = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--keys") {
      args.keys = value;
    } else if (name == "--adapter") {
      const auto adapter = display::ParseAdapter(value);
      if (!adapter) return std::nullopt;
      args.adapter = *adapter;
    } else if (name == "--out") {
      args.out = value;
    } else if (name == "--shot") {
      args.shot = value;
    } else if (name == "--report-dir") {
      args.report_dir = value;
    } else if (name == "--scale") {
      if (!ParsePair(value, args.scale.x, args.scale.y)) return std::nullopt;
    } else if (name == "--depth" && allow_depth) {
      // Text that is not a number reads as 0 and is refused by the next line.
      args.depth = std::atoi(value.c_str());
      if (args.depth != 16 && args.depth != 24) return std::nullopt;
    } else if (name == "--cursor") {
      if (value != "lit") return std::nullopt;
      args.cursor_lit = true;
    } else if (name == "--area") {
      if (!ParsePair(value, args.area_w, args.area_h)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return args;
}

int Fail(const std::string& tool, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", tool.c_str(), message.c_str());
  return 2;
}

Picture Placed(const Picture& picture, Rgb border, int w, int h, display::Scale scale) {
  Picture out(w, h, border);
  const int pw = picture.width * scale.x, ph = picture.height * scale.y;
  // With w 641 and pw 640, x0 is 0 and the spare column falls on the right. A picture larger than
  // the area gets a negative offset and is cropped on both sides.
  const int x0 = (w - pw) / 2, y0 = (h - ph) / 2;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int px = x - x0, py = y - y0;
      // The range is tested before dividing: -1 / 2 is 0 in C++, so a border pixel just left of
      // the picture would otherwise take the colour of column 0.
      if (px >= 0 && px < pw && py >= 0 && py < ph) {
        out.Set(x, y, picture.At(px / scale.x, py / scale.y));
      }
    }
  }
  return out;
}

int WriteExpected(const std::string& tool, const ShotArgs& args, const display::Machine& machine) {
  Picture picture = display::Render(machine, BlinkPhase{});
  // ParsePair accepts only two positive numbers, so a positive width means the height was given
  // too.
  if (args.area_w > 0) {
    const display::Scale scale =
        args.scale.x > 0
            ? args.scale
            : display::ChooseScale(args.area_w, args.area_h, picture.width, picture.height);
    picture = Placed(picture, display::BorderColor(machine), args.area_w, args.area_h, scale);
  }
  std::string error;
  if (!display::WritePng(picture, args.out, &error)) return Fail(tool, error);
  return 0;
}

namespace {

// Prints how the screenshot differs from the expected picture (and writes both pictures with
// --report-dir); the exit code 1.
int Report(const std::string& tool, const ShotArgs& args, const Picture& expected,
           const Picture& shot, long differences, const std::string& against) {
  std::fprintf(stderr, "%s: %ld of %d x %d pixels differ from %s (scale %dx%d, keys \"%s\")\n",
               tool.c_str(), differences, shot.width, shot.height, against.c_str(), args.scale.x,
               args.scale.y, args.keys.c_str());
  std::fprintf(stderr, "  %-12s %-8s %-8s\n", "x,y", "expected", "observed");
  int shown = 0;
  // Both loops test the count, so the list ends at 12 pixels in reading order, while the total
  // printed above covers the whole picture.
  for (int y = 0; y < shot.height && shown < 12; ++y) {
    for (int x = 0; x < shot.width && shown < 12; ++x) {
      if (!Shows(expected.At(x, y), shot.At(x, y), args.depth)) {
        std::fprintf(stderr, "  %4d,%-7d %-8s %-8s\n", x, y, Hex(expected.At(x, y)).c_str(),
                     Hex(shot.At(x, y)).c_str());
        ++shown;
      }
    }
  }
  if (!args.report_dir.empty()) {
    display::WritePng(expected, args.report_dir + "/expected.png");
    if (EndsWith(args.shot, ".png")) {
      std::fprintf(stderr, "  pictures: %s/expected.png and %s\n", args.report_dir.c_str(),
                   args.shot.c_str());
    } else {
      display::WritePng(shot, args.report_dir + "/observed.png");
      std::fprintf(stderr, "  pictures: %s/expected.png and observed.png\n",
                   args.report_dir.c_str());
    }
  }
  return 1;
}

}  // namespace

int CompareShot(const std::string& tool, const ShotArgs& args, const display::Machine& machine,
                const Picture& shot) {
  // Where the keys lead to a golden screen, the screenshot must first be that screen as the
  // tests draw it themselves (golden_reference.h), so that a fault of the renderer, which the
  // headless run's picture below shares, shows too. Every golden screen waits with border 0.
  // A golden screen with a cursor may have been caught in either phase of its blink.
  if (const std::optional<std::string> golden = GoldenAfter(args.adapter, args.keys)) {
    Picture nearest;
    long fewest = -1;
    const bool blinks = GoldenCursorShows(*golden);
    for (const bool cursor_lit : {true, false}) {
      // Without a cursor the dark picture would be the same as the lit one, so one comparison is
      // enough.
      if (!cursor_lit && !blinks) break;
      Picture expected = Placed(GoldenPicture(*golden, cursor_lit), Rgb{0, 0, 0}, shot.width,
                                shot.height, args.scale);
      const long differences = CountDifferences(expected, shot, args.depth);
      // When a lit cursor is asked for, the dark picture serves only to recognise a shot worth
      // retaking. It never becomes the nearest, so a real mismatch is reported against the lit
      // picture.
      if (!cursor_lit && args.cursor_lit) {
        if (differences == 0) {
          std::fprintf(stderr, "%s: the screenshot caught the cursor dark\n", tool.c_str());
          return kCursorDark;
        }
        break;
      }
      if (fewest < 0 || differences < fewest) {
        fewest = differences;
        nearest = std::move(expected);
      }
    }
    // An exact match does not end the check: the shot must still equal the renderer's picture
    // below before 0 is returned.
    if (fewest != 0) {
      return Report(tool, args, nearest, shot, fewest, "the golden screen " + *golden);
    }
  }
  const Rgb border = display::BorderColor(machine);

  // The screenshot may have caught either phase of the blinking cursor and characters.
  std::vector<BlinkPhase> phases = {BlinkPhase{true, true}};
  if (display::UsesBlink(machine)) {
    phases = {{true, true}, {true, false}, {false, true}, {false, false}};
    // Keeps the second value true, the cursor's, while the first, the characters', may be either.
    if (args.cursor_lit) phases = {{true, true}, {false, true}};
  }
  Picture best;
  long best_differences = -1;
  for (const BlinkPhase& phase : phases) {
    const Picture expected =
        Placed(display::Render(machine, phase), border, shot.width, shot.height, args.scale);
    const long differences = CountDifferences(expected, shot, args.depth);
    if (differences == 0) return 0;
    if (best_differences < 0 || differences < best_differences) {
      best_differences = differences;
      best = expected;
    }
  }

  // Reached only when every phase differed; phases is never empty, so best holds the closest
  // picture.
  return Report(tool, args, best, shot, best_differences, "the renderer's picture");
}

}  // namespace e2e
