// The browser end-to-end tests' eye: runs the program headless with the presses a test gave
// the page, renders the screen it then shows, and compares that picture pixel by pixel with
// Chromium's screenshot of the page (a PNG), laid out at the factors the test states.
//
//   browser_tool expect  --keys K [--adapter A] --area WxH --scale XxY --out FILE.png
//   browser_tool compare --keys K [--adapter A] --shot SHOT.png --scale XxY [--report-dir DIR]
//
// K is the presses, one character each ("_" stands for the space bar, "+" for a press of Shift,
// Ctrl or Alt alone, "~" for Esc). compare exits 0 when the screenshot is the expected picture
// in one of its blink phases, 1 when it is not (with the differences on stderr), 2 on a usage
// or file error.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/host.h"
#include "display/keys.h"
#include "display/renderer.h"
#include "shell/program.h"
#include "support/png.h"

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
  std::fprintf(stderr, "browser_tool: %s\n", message.c_str());
  return 2;
}

bool ParsePair(const std::string& text, int& a, int& b) {
  return std::sscanf(text.c_str(), "%dx%d", &a, &b) == 2 && a > 0 && b > 0;
}

std::optional<Args> Parse(int argc, char** argv) {
  if (argc < 2 || (argc - 2) % 2 != 0) return std::nullopt;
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
  return args;
}

// Hands the program one press each time it waits, as a person at the page does after looking
// at the screen; once the presses are used up, the next wait ends the run, and the machine then
// holds what the page shows while it waits (or the farewell, after a quit key). Unlike the
// headless front-end it lets no time pass, so a timed wait (the notice's) is still on screen.
class Presses : public display::Frontend {
 public:
  explicit Presses(std::string keys) : keys_(std::move(keys)) {}
  void Show(const display::Machine&, display::Moment) override {}
  void TakeInput(display::Machine& machine) override {
    if (!arrived_) return;
    const char c = *arrived_;
    arrived_.reset();
    if (c == '+') {
      machine.PressWithoutKey();
    } else {
      const char typed = c == '_' ? ' ' : c == '~' ? '\x1B' : c;
      machine.PressKey(display::keys::CharacterKey(static_cast<std::uint8_t>(typed)));
    }
  }
  void AwaitInput(std::int64_t, display::Moment) override {
    if (next_ == keys_.size()) throw display::RunEnd{kUsedUp, ""};
    arrived_ = keys_[next_++];
  }
  std::int64_t NowMs() override { return 0; }
  void Finish(const display::Machine&, int) override {}

  static constexpr int kUsedUp = 99;

 private:
  std::string keys_;
  std::size_t next_ = 0;
  std::optional<char> arrived_;
};

display::Machine ExpectedMachine(const Args& args) {
  display::Machine machine(args.adapter, /*graphics_shown=*/true);
  Presses presses(args.keys);
  display::Run(machine, presses, telskar::RunProgram);
  return machine;
}

// The page's canvas as the tests expect it: the picture scaled by the given factors, centred
// (an odd pixel to the right and the bottom), in the border colour. Worked out here, not by the
// renderer's own placement, so that a wrong placement shows.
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

std::uint32_t BigEndian(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// An 8-bit RGB or RGBA PNG, as Chromium writes its screenshots (alpha dropped).
std::optional<Picture> ReadPng(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  static constexpr std::uint8_t kMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || !std::equal(kMagic, kMagic + 8, bytes.begin())) return std::nullopt;
  int width = 0, height = 0, channels = 0;
  std::vector<std::uint8_t> packed;
  for (std::size_t pos = 8; pos + 12 <= bytes.size();) {
    const std::uint32_t length = BigEndian(&bytes[pos]);
    if (pos + 12 + length > bytes.size()) return std::nullopt;
    const std::string type(bytes.begin() + static_cast<long>(pos) + 4,
                           bytes.begin() + static_cast<long>(pos) + 8);
    const std::uint8_t* data = &bytes[pos + 8];
    if (type == "IHDR") {
      width = static_cast<int>(BigEndian(data));
      height = static_cast<int>(BigEndian(data + 4));
      if (data[8] != 8 || data[12] != 0 || (data[9] != 2 && data[9] != 6)) return std::nullopt;
      channels = data[9] == 2 ? 3 : 4;
    } else if (type == "IDAT") {
      packed.insert(packed.end(), data, data + length);
    }
    pos += 12 + length;
  }
  if (width <= 0 || height <= 0) return std::nullopt;
  const std::size_t stride = static_cast<std::size_t>(width) * channels;
  std::vector<std::uint8_t> raw((stride + 1) * static_cast<std::size_t>(height));
  uLongf raw_size = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &raw_size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
      raw_size != raw.size()) {
    return std::nullopt;
  }
  // Undo each row's filter against the row above (the first row's "above" is zeros).
  std::vector<std::uint8_t> previous(stride, 0), row(stride);
  Picture picture(width, height);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* line = &raw[static_cast<std::size_t>(y) * (stride + 1)];
    const std::uint8_t filter = line[0];
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= static_cast<std::size_t>(channels) ? row[i - channels] : 0;
      const int b = previous[i];
      const int c = i >= static_cast<std::size_t>(channels) ? previous[i - channels] : 0;
      int predictor = 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          predictor = a;
          break;
        case 2:
          predictor = b;
          break;
        case 3:
          predictor = (a + b) / 2;
          break;
        case 4: {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default:
          return std::nullopt;
      }
      row[i] = static_cast<std::uint8_t>(line[1 + i] + predictor);
    }
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* px = &row[static_cast<std::size_t>(x) * channels];
      picture.Set(x, y, Rgb{px[0], px[1], px[2]});
    }
    std::swap(previous, row);
  }
  return picture;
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
  if (args.out.empty() || args.area_w <= 0 || args.scale.x <= 0) {
    return Fail("expect needs --out, --area and --scale");
  }
  const display::Machine machine = ExpectedMachine(args);
  const Picture picture =
      Expected(display::Render(machine, BlinkPhase{}), display::BorderColor(machine), args.area_w,
               args.area_h, args.scale);
  std::string error;
  if (!display::WritePng(picture, args.out, &error)) return Fail(error);
  return 0;
}

int Compare(const Args& args) {
  if (args.shot.empty() || args.scale.x <= 0) return Fail("compare needs --shot and --scale");
  const std::optional<Picture> shot = ReadPng(args.shot);
  if (!shot)
    return Fail("cannot read the screenshot " + args.shot + " (8-bit RGB(A) PNG expected)");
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

  std::fprintf(stderr, "browser_tool: %ld of %d x %d pixels differ (scale %dx%d, keys \"%s\")\n",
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
    std::fprintf(stderr, "  pictures: %s/expected.png and %s\n", args.report_dir.c_str(),
                 args.shot.c_str());
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Args> args = Parse(argc, argv);
  if (!args) {
    return Fail(
        "usage: browser_tool expect|compare --keys K [--adapter A] [--out F.png --area WxH] "
        "[--shot F.png] --scale XxY [--report-dir DIR]");
  }
  if (args->command == "expect") return Expect(*args);
  if (args->command == "compare") return Compare(*args);
  return Fail("unknown command " + args->command);
}
