// telskar_screenshots: runs the program on the headless front-end with a fixed key script and
// writes PNG pictures of its screens, pixel for pixel as the window shows them, for the README.
// Usage: telskar_screenshots DIR   (writes DIR/menu.png, DIR/alignment.png, DIR/colors.png,
// DIR/notice.png)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "display/machine.h"
#include "display/renderer.h"
#include "shell/program.h"
#include "support/png.h"
#include "support/run.h"

namespace {

using display::headless::Batch;
using display::headless::Snapshot;
using display::headless::Typed;

// The pictures show the window's area around the screen: the 640 x 200 picture doubled in
// height (the nearest whole factors come to 4:3 at this size), the 720 x 350 one as it is, each
// with a band of the border colour around it.
constexpr int kBandPx = 16;

struct Shot {
  const char* file;
  const display::Machine* machine;
};

bool Write(const std::string& dir, const Shot& shot) {
  const display::Picture screen = display::Render(*shot.machine, display::BlinkPhase{});
  const int height_factor = screen.height == 200 ? 2 : 1;
  const display::Picture area =
      display::Compose(screen, display::BorderColor(*shot.machine), screen.width + 2 * kBandPx,
                       screen.height * height_factor + 2 * kBandPx);
  std::string error;
  const std::string path = dir + "/" + shot.file;
  if (!display::WritePng(area, path, &error)) {
    std::fprintf(stderr, "telskar_screenshots: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

// The run's WaitForKey screens, in order; fails unless there are `count` of them.
std::vector<const Snapshot*> Waits(const display::headless::Result& result, std::size_t count,
                                   const char* what) {
  std::vector<const Snapshot*> waits = result.Waits();
  if (waits.size() != count || result.exit_code != 0) {
    std::fprintf(stderr,
                 "telskar_screenshots: the %s run waited %zu times (expected %zu), exit %d\n", what,
                 waits.size(), count, result.exit_code);
    return {};
  }
  return waits;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: telskar_screenshots DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "telskar_screenshots: %s: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }

  // C: the colour panel, any key: the chart, any key; A: the alignment panel, any key: the
  // pattern, any key; Q.
  const auto colour = display::headless::RunScript(
      display::Adapter::kCga,
      {Batch{Typed("c")}, Batch{Typed(" ")}, Batch{Typed(" ")}, Batch{Typed("a")},
       Batch{Typed(" ")}, Batch{Typed(" ")}, Batch{Typed("q")}},
      telskar::RunProgram);
  const auto colour_waits = Waits(colour, 4, "colour");
  // On a monochrome adapter A shows the notice that stands in for the pattern.
  const auto mono = display::headless::RunScript(
      display::Adapter::kMda, {Batch{Typed("a")}, Batch{Typed(" ")}, Batch{Typed("q")}},
      telskar::RunProgram);
  const auto mono_waits = Waits(mono, 1, "monochrome");
  if (colour_waits.empty() || mono_waits.empty()) return 1;

  // The menu: the last screen before the first wait, which the menu's polling loop showed.
  const display::Machine* menu = nullptr;
  for (const auto& snapshot : colour.snapshots) {
    if (&snapshot == colour_waits[0]) break;
    menu = &snapshot.machine;
  }
  if (menu == nullptr) {
    std::fprintf(stderr, "telskar_screenshots: no menu screen before the first wait\n");
    return 1;
  }

  bool ok = true;
  for (const Shot& shot : {Shot{"menu.png", menu}, Shot{"colors.png", &colour_waits[1]->machine},
                           Shot{"alignment.png", &colour_waits[3]->machine},
                           Shot{"notice.png", &mono_waits[0]->machine}}) {
    ok = Write(dir, shot) && ok;
  }
  return ok ? 0 : 1;
}
