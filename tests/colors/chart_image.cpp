// Draws the colour chart's finished screen (as it stands at its last wait) into a PNG, so that a
// person can look at it: colors_chart_image ADAPTER OUT.png
#include <cstdio>
#include <string>
#include <vector>

#include "colors/colors.h"
#include "support/png.h"
#include "support/run.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s cga|ega|vga|mda|ega-mono OUT.png\n", argv[0]);
    return 2;
  }
  const auto adapter = display::ParseAdapter(argv[1]);
  if (!adapter) {
    std::fprintf(stderr, "unknown adapter: %s\n", argv[1]);
    return 2;
  }
  namespace hl = display::headless;
  const hl::Result result =
      hl::RunScript(*adapter, {{hl::Typed("x")}, {hl::Typed("y")}}, telskar::RunColorChart);
  const std::vector<const hl::Snapshot*> waits = result.Waits();
  const hl::Snapshot* last_wait = waits.empty() ? nullptr : waits.back();
  if (result.exit_code != 0 || last_wait == nullptr) {
    std::fprintf(stderr, "the chart did not run to its end: %s\n", result.message.c_str());
    return 1;
  }
  std::string error;
  if (!display::WriteScreenPng(last_wait->machine, argv[2], &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
