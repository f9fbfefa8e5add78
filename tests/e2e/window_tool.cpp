// The window end-to-end tests' eye: runs the program headless with the keys a test typed into
// the window, renders the screen it then shows, and compares that picture pixel by pixel with a
// screenshot of the window's drawable after undoing the scale the window's title states.
//
//   window_tool expect  --keys K [--adapter A] --out FILE.png [--area WxH --scale XxY]
//   window_tool compare --keys K [--adapter A] --shot SHOT --scale XxY [--depth 16]
//                       [--report-dir DIR]
//
// SHOT is a binary PPM, or an X window dump (xwd) read here: ImageMagick's reading of a 16-bit
// dump shifts its colours (black comes out as #080008), which would hide what the window shows.
// --depth 16: the screenshot is of a 16-bit display (5 bits of red and blue, 6 of green): each
// expected colour is the nearest that display has, compared by the bits the display holds, and
// black and white must be exact.
// K is the keys typed, one character each ("_" stands for the space bar, "+" for a press of
// Shift, Ctrl or Alt alone, "~" for Esc; keys in [ ] arrive together). compare exits 0 when
// the screenshot is the expected picture in one of its blink phases, 1 when it is not (with the
// differences on stderr), 2 on a usage or file error.
#include <bit>
#include <cstdint>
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
  int depth = 24;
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
    } else if (name == "--depth") {
      args.depth = std::atoi(value.c_str());
      if (args.depth != 16 && args.depth != 24) return std::nullopt;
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
  bool together = false;  // inside [ ]: keys that arrive at once, as one batch
  for (char c : args.keys) {
    if (c == '[' || c == ']') {
      together = c == '[';
      if (together) script.push_back({});
      continue;
    }
    const display::headless::Press press = c == '+' ? display::headless::Modifier()
                                                    : display::headless::Char(c == '_'   ? ' '
                                                                              : c == '~' ? '\x1B'
                                                                                         : c);
    if (together) {
      script.back().presses.push_back(press);
    } else {
      script.push_back({{press}, 0});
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

// A channel of `bits` bits as a display widens it to 8: the bits repeated.
int Widened(int level, int bits) {
  int value = 0, have = 0;
  while (have < 8) {
    value = (value << bits) | level;
    have += bits;
  }
  return value >> (have - 8);
}

// An X window dump of a true-colour window (ZPixmap, 16, 24 or 32 bits a pixel), each channel
// widened to 8 bits as the display does (its bits repeated).
std::optional<Picture> ReadXwd(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> data{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  const auto card32 = [&](std::size_t at) {
    return std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 |
           std::uint32_t{data[at + 2]} << 8 | std::uint32_t{data[at + 3]};
  };
  constexpr std::size_t kHeaderFields = 25;
  if (data.size() < kHeaderFields * 4) return std::nullopt;
  const std::uint32_t header_size = card32(0), version = card32(4), format = card32(8);
  const int width = static_cast<int>(card32(16)), height = static_cast<int>(card32(20));
  const std::uint32_t byte_order = card32(28), bits_per_pixel = card32(44);
  const std::uint32_t bytes_per_line = card32(48), colours = card32(76);
  const std::uint32_t masks[3] = {card32(56), card32(60), card32(64)};
  constexpr std::uint32_t kZPixmap = 2, kColourSize = 12;
  const std::size_t pixels_at = header_size + std::size_t{colours} * kColourSize;
  const std::uint32_t bytes = bits_per_pixel / 8;
  if (version != 7 || format != kZPixmap || width <= 0 || height <= 0 ||
      (bits_per_pixel != 16 && bits_per_pixel != 24 && bits_per_pixel != 32) ||
      pixels_at + std::size_t{bytes_per_line} * height > data.size()) {
    return std::nullopt;
  }
  Picture p(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = pixels_at + std::size_t{bytes_per_line} * y + std::size_t{bytes} * x;
      std::uint32_t value = 0;
      for (std::uint32_t i = 0; i < bytes; ++i) {
        const std::uint32_t byte = byte_order == 0 ? data[at + bytes - 1 - i] : data[at + i];
        value = value << 8 | byte;
      }
      std::uint8_t channel[3];
      for (int c = 0; c < 3; ++c) {
        const int bits = std::popcount(masks[c]), shift = std::countr_zero(masks[c]);
        if (bits == 0 || bits > 8) return std::nullopt;
        channel[c] =
            static_cast<std::uint8_t>(Widened(static_cast<int>((value & masks[c]) >> shift), bits));
      }
      p.Set(x, y, Rgb{channel[0], channel[1], channel[2]});
    }
  }
  return p;
}

std::string Hex(Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

// The level of a `bits`-bit channel that shows nearest the 8-bit value.
int NearestLevel(int value, int bits) {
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
  if (expected == Rgb{0, 0, 0} || expected == Rgb{255, 255, 255}) return expected == shot;
  return NearestLevel(expected.r, 5) == shot.r >> 3 && NearestLevel(expected.g, 6) == shot.g >> 2 &&
         NearestLevel(expected.b, 5) == shot.b >> 3;
}

long CountDifferences(const Picture& expected, const Picture& shot, int depth) {
  long n = 0;
  for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
    n += !Shows(expected.pixels[i], shot.pixels[i], depth);
  }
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
  const bool dump = args.shot.size() > 4 && args.shot.substr(args.shot.size() - 4) == ".xwd";
  const std::optional<Picture> shot = dump ? ReadXwd(args.shot) : ReadPpm(args.shot);
  if (!shot) {
    return Fail("cannot read the screenshot " + args.shot + " (binary PPM or true-colour xwd)");
  }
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
    const long differences = CountDifferences(expected, *shot, args.depth);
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
      if (!Shows(best.At(x, y), shot->At(x, y), args.depth)) {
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
        "--scale XxY] [--depth 16] [--area WxH] [--report-dir DIR]");
  }
  if (args->command == "expect") return Expect(*args);
  if (args->command == "compare") return Compare(*args);
  return Fail("unknown command " + args->command);
}
