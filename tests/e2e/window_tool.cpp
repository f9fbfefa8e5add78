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
#include "shot_check.h"
#include "support/run.h"

namespace {

using display::Picture;
using display::Rgb;

constexpr const char* kTool = "window_tool";

// The machine as the program leaves it once the typed keys are used up and it waits for more.
display::Machine ExpectedMachine(const e2e::ShotArgs& args) {
  std::vector<display::headless::Batch> script;
  bool together = false;  // inside [ ]: keys that arrive at once, as one batch
  for (char c : args.keys) {
    if (c == '[' || c == ']') {
      together = c == '[';
      if (together) script.push_back({});
      continue;
    }
    const display::headless::Press press = e2e::PressFor(c);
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
        channel[c] = static_cast<std::uint8_t>(
            e2e::Widened(static_cast<int>((value & masks[c]) >> shift), bits));
      }
      p.Set(x, y, Rgb{channel[0], channel[1], channel[2]});
    }
  }
  return p;
}

int Expect(const e2e::ShotArgs& args) {
  if (args.out.empty()) return e2e::Fail(kTool, "expect needs --out");
  return e2e::WriteExpected(kTool, args, ExpectedMachine(args));
}

int Compare(const e2e::ShotArgs& args) {
  if (args.shot.empty() || args.scale.x <= 0) {
    return e2e::Fail(kTool, "compare needs --shot and --scale");
  }
  const bool dump = args.shot.size() > 4 && args.shot.substr(args.shot.size() - 4) == ".xwd";
  const std::optional<Picture> shot = dump ? ReadXwd(args.shot) : ReadPpm(args.shot);
  if (!shot) {
    return e2e::Fail(
        kTool, "cannot read the screenshot " + args.shot + " (binary PPM or true-colour xwd)");
  }
  return e2e::CompareShot(kTool, args, ExpectedMachine(args), *shot);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<e2e::ShotArgs> args = e2e::ParseShotArgs(argc, argv, /*allow_depth=*/true);
  if (!args) {
    return e2e::Fail(
        kTool,
        "usage: window_tool expect|compare --keys K [--adapter A] [--out F.png] [--shot F.ppm "
        "--scale XxY] [--depth 16] [--area WxH] [--report-dir DIR]");
  }
  if (args->command == "expect") return Expect(*args);
  if (args->command == "compare") return Compare(*args);
  return e2e::Fail(kTool, "unknown command " + args->command);
}
