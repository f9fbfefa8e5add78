// The browser end-to-end tests' eye: runs the program headless with the presses a test gave
// the page, renders the screen it then shows, and compares that picture pixel by pixel with
// Chromium's screenshot of the page (a PNG), laid out at the factors the test states.
//
//   browser_tool expect  --keys K [--adapter A] --area WxH --scale XxY --out FILE.png
//   browser_tool compare --keys K [--adapter A] --shot SHOT.png --scale XxY [--report-dir DIR]
//                        [--cursor lit]
//
// K is the presses, one character each ("_" stands for the space bar, "+" for a press of Shift,
// Ctrl or Alt alone, "~" for Esc). compare exits 0 when the screenshot is the expected picture
// in one of its blink phases (with --cursor lit, one with the cursor lit: 3 when it is the
// screen with the cursor dark), 1 when it is not (with the differences on stderr), 2 on a usage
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
#include "display/renderer.h"
#include "shell/program.h"
#include "shot_check.h"

namespace {

using display::Picture;
using display::Rgb;

constexpr const char* kTool = "browser_tool";

// Hands the program one press each time it waits, as a person at the page does after looking
// at the screen; once the presses are used up, the next wait ends the run, and the machine then
// holds what the page shows while it waits (or the farewell, after a quit key). Unlike the
// headless front-end it lets no time pass, so a timed wait (the notice's) is still on screen.
class Presses : public display::Frontend {
 public:
  explicit Presses(std::string keys) : keys_(std::move(keys)) {}
  void Show(const display::Machine& /*machine*/, display::Moment /*moment*/) override {}
  void TakeInput(display::Machine& machine) override {
    if (!arrived_) return;
    display::headless::Deliver(machine, e2e::PressFor(*arrived_));
    arrived_.reset();
  }
  void AwaitInput(std::int64_t /*deadline_ms*/, display::Moment /*moment*/) override {
    if (next_ == keys_.size()) throw display::RunEnd{kUsedUp, ""};
    arrived_ = keys_[next_++];
  }
  std::int64_t NowMs() override { return 0; }
  void Finish(const display::Machine& /*machine*/, int /*exit_code*/) override {}

  static constexpr int kUsedUp = 99;

 private:
  std::string keys_;
  std::size_t next_ = 0;
  std::optional<char> arrived_;
};

display::Machine ExpectedMachine(const e2e::ShotArgs& args) {
  display::Machine machine(args.adapter, /*graphics_shown=*/true);
  Presses presses(args.keys);
  display::Run(machine, presses, telskar::RunProgram);
  return machine;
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

int Expect(const e2e::ShotArgs& args) {
  if (args.out.empty() || args.area_w <= 0 || args.scale.x <= 0) {
    return e2e::Fail(kTool, "expect needs --out, --area and --scale");
  }
  return e2e::WriteExpected(kTool, args, ExpectedMachine(args));
}

int Compare(const e2e::ShotArgs& args) {
  if (args.shot.empty() || args.scale.x <= 0) {
    return e2e::Fail(kTool, "compare needs --shot and --scale");
  }
  const std::optional<Picture> shot = ReadPng(args.shot);
  if (!shot) {
    return e2e::Fail(kTool,
                     "cannot read the screenshot " + args.shot + " (8-bit RGB(A) PNG expected)");
  }
  return e2e::CompareShot(kTool, args, ExpectedMachine(args), *shot);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<e2e::ShotArgs> args = e2e::ParseShotArgs(argc, argv, /*allow_depth=*/false);
  if (!args) {
    return e2e::Fail(
        kTool,
        "usage: browser_tool expect|compare --keys K [--adapter A] [--out F.png --area WxH] "
        "[--shot F.png] --scale XxY [--report-dir DIR] [--cursor lit]");
  }
  if (args->command == "expect") return Expect(*args);
  if (args->command == "compare") return Compare(*args);
  return e2e::Fail(kTool, "unknown command " + args->command);
}
