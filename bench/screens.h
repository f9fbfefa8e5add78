// The screens the benchmarks measure, taken from a headless run of the real program with the
// benchmarks' own key script: the menu, the colour panel, the chart, the alignment pattern, and
// every screen shown on the way, in order, as a terminal or a window would be shown them.
#pragma once

#include <string>
#include <vector>

#include "display/machine.h"

namespace bench {

struct Shown {
  std::string name;  // what the screen is ("menu", "color-panel", "chart", ...)
  display::Machine machine;
};

// The run the terminal driver makes: the menu, "c", a key, a key (the menu again), "q". Each
// screen that the program showed, in order, named by what the driver waits for.
std::vector<Shown> ColorRoundScreens();

// The machine as it stands at the first wait of the named kind: "menu" (the first poll at the
// menu), "chart" (the colour chart), "alignment-panel" (the alignment test's panel, in the
// graphics mode), "pattern" (the alignment pattern).
display::Machine ScreenNamed(const std::string& name);

// The screen the program shows once it has taken each of the keys in turn (each a batch of its
// own, typed as text), on the given adapter: what a window or terminal shows after them. A
// front-end without pixels (`graphics_shown` false) refuses the graphics mode.
display::Machine ScreenAfter(display::Adapter adapter, const std::vector<std::string>& keys,
                             bool graphics_shown = true);

}  // namespace bench
