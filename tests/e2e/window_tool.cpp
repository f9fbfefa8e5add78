// The window end-to-end tests' eye: runs the program headless with the keys a test typed into
// the window, renders the screen it then shows, and compares that picture pixel by pixel with a
// screenshot of the window's drawable after undoing the scale the window's title states.
//
//   window_tool expect  --keys K [--adapter A] --out FILE.png [--area WxH --scale XxY]
//   window_tool compare --keys K [--adapter A] --shot SHOT.ppm --scale XxY [--report-dir DIR]
//
// K is the keys typed, one character each ("_" stands for the space bar, "+" for a press of
// Shift, Ctrl or Alt alone, "~" for Esc). compare exits 0 when
// the screenshot is the expected picture in one of its blink phases, 1 when it is not (with the
// differences on stderr), 2 on a usage or file error.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "display/renderer.h"
#include "shell/program.h"
#include "support/png.h"
#include "support/run.h"

namespace {

using display::BlinkPhase;
using display::Picture;
using display::Rgb;

struct Args {
  std::string command;
  std::string keys;
  display::Adapter adapter = display::Adapter::kCga;
  std::string out;
  std::string shot;
  std::string report_dir;
  display::Scale scale{0, 0};
  int area_w = 0;
  int area_h = 0;
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "window_tool: %s\n", message.c_str());
  return 2;
}

bool ParsePair(const std::string& text, int& a, int& b) {
  return std::sscanf(text.c_str(), "%dx%d", &a, &b) == 2 && a > 0 && b > 0;
}

std::optional<Args> Parse(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  Args args;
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
    } else if (name == "--area") {
      if (!ParsePair(value, args.area_w, args.area_h)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if ((argc - 2) % 2 != 0) return std::nullopt;
  return args;
}

// The machine as the program leaves it once the typed keys are used up and it waits for more.
display::Machine ExpectedMachine(const Args& args) {
  std::vector<display::headless::Batch> script;
  for (char c : args.keys) {
    if (c == '+') {
      script.push_back({{display::headless::Modifier()}, 0});
    } else {
      script.push_back({{display::headless::Char(c == '_' ? ' ' : c == '~' ? '\x1B' : c)}, 0});
    }
  }
  display::headless::Result result =
      display::headless::RunScript(args.adapter, std::move(script), telskar::RunProgram);
  return result.final_machine;
}

// The window's drawable as the tests expect it: the picture scaled by the given factors,
// centred (an odd pixel to the right and the bottom), in the border colour. Worked out here,
// not by the renderer's own placement, so that a wrong placement shows.
Picture Expected(const Picture& picture, Rgb border, int w, int h, display::Scale scale) {
  Picture out(w, h, border);
  const int pw = picture.width * scale.x, ph = picture.height * scale.y;
  const int x0 = (w - pw) / 2, y0 = (h - ph) / 2;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int px = x - x0, py = y - y0;
      if (px >= 0 && px < pw && py >= 0 && py < ph) {
        out.Set(x, y, picture.At(px / scale.x, py / scale.y));
      }
    }
  }
  return out;
}

std::optional<Picture> ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string magic;
  in >> magic;
  if (magic != "P6") return std::nullopt;
  int values[3];
  for (int& v : values) {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    in >> v;
  }
  if (!in || values[2] != 255 || values[0] <= 0 || values[1] <= 0) return std::nullopt;
  in.get();  // the one whitespace byte before the pixels
  Picture p(values[0], values[1]);
  std::vector<char> bytes(static_cast<std::size_t>(p.width) * p.height * 3);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return std::nullopt;
  for (std::size_t i = 0; i < p.pixels.size(); ++i) {
    p.pixels[i] =
        Rgb{static_cast<std::uint8_t>(bytes[3 * i]), static_cast<std::uint8_t>(bytes[3 * i + 1]),
            static_cast<std::uint8_t>(bytes[3 * i + 2])};
  }
  return p;
}

std::string Hex(Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

long CountDifferences(const Picture& a, const Picture& b) {
  long n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) n += !(a.pixels[i] == b.pixels[i]);
  return n;
}

int Expect(const Args& args) {
  if (args.out.empty()) return Fail("expect needs --out");
  const display::Machine machine = ExpectedMachine(args);
  Picture picture = display::Render(machine, BlinkPhase{});
  if (args.area_w > 0) {
    const display::Scale scale =
        args.scale.x > 0
            ? args.scale
            : display::ChooseScale(args.area_w, args.area_h, picture.width, picture.height);
    picture = Expected(picture, display::BorderColor(machine), args.area_w, args.area_h, scale);
  }
  std::string error;
  if (!display::WritePng(picture, args.out, &error)) return Fail(error);
  return 0;
}

int Compare(const Args& args) {
  if (args.shot.empty() || args.scale.x <= 0) return Fail("compare needs --shot and --scale");
  const std::optional<Picture> shot = ReadPpm(args.shot);
  if (!shot) return Fail("cannot read the screenshot " + args.shot + " (binary PPM expected)");
  const display::Machine machine = ExpectedMachine(args);
  const Rgb border = display::BorderColor(machine);

  // The screenshot may have caught either phase of the blinking cursor and characters.
  std::vector<BlinkPhase> phases = {BlinkPhase{true, true}};
  if (display::UsesBlink(machine)) {
    phases = {{true, true}, {true, false}, {false, true}, {false, false}};
  }
  Picture best;
  long best_differences = -1;
  for (const BlinkPhase& phase : phases) {
    const Picture expected =
        Expected(display::Render(machine, phase), border, shot->width, shot->height, args.scale);
    const long differences = CountDifferences(expected, *shot);
    if (differences == 0) return 0;
    if (best_differences < 0 || differences < best_differences) {
      best_differences = differences;
      best = expected;
    }
  }

  std::fprintf(stderr, "window_tool: %ld of %d x %d pixels differ (scale %dx%d, keys \"%s\")\n",
               best_differences, shot->width, shot->height, args.scale.x, args.scale.y,
               args.keys.c_str());
  std::fprintf(stderr, "  %-12s %-8s %-8s\n", "x,y", "expected", "observed");
  int shown = 0;
  for (int y = 0; y < shot->height && shown < 12; ++y) {
    for (int x = 0; x < shot->width && shown < 12; ++x) {
      if (!(best.At(x, y) == shot->At(x, y))) {
        std::fprintf(stderr, "  %4d,%-7d %-8s %-8s\n", x, y, Hex(best.At(x, y)).c_str(),
                     Hex(shot->At(x, y)).c_str());
        ++shown;
      }
    }
  }
  if (!args.report_dir.empty()) {
    display::WritePng(best, args.report_dir + "/expected.png");
    display::WritePng(*shot, args.report_dir + "/observed.png");
    std::fprintf(stderr, "  pictures: %s/expected.png and observed.png\n", args.report_dir.c_str());
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Args> args = Parse(argc, argv);
  if (!args) {
    return Fail(
        "usage: window_tool expect|compare --keys K [--adapter A] [--out F.png] [--shot F.ppm "
        "--scale XxY] [--area WxH] [--report-dir DIR]");
  }
  if (args->command == "expect") return Expect(*args);
  if (args->command == "compare") return Compare(*args);
  return Fail("unknown command " + args->command);
}
