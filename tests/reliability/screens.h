// The screens the program may show, each as the checks that tell it apart: the menu panel
// exactly as its table gives it, the other panels and the chart by their frame (top border on
// row 1, bottom border where nothing has scrolled), the notice and the farewell exactly. A
// catalogue then holds each screen as first seen, so that every later showing must repeat it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "display/machine.h"

namespace reliability {

enum class Screen {
  kMenu,            // polling, the menu panel over what the last test left
  kColorPanel,      // the colour test's panel, waiting
  kChart,           // the colour chart, waiting
  kAlignmentPanel,  // the alignment test's panel on the graphics screen, waiting
  kPattern,         // the alignment pattern, waiting
  kNotice,          // the notice of a refused graphics mode, waiting
  kFarewell,        // the end of a run through a quit key
  kRanOut,          // the end of a run whose key script ran out
};
const char* ScreenName(Screen screen);

// What is wrong with machine as a showing of screen ("" if nothing). For the menu,
// notice_dots says whether the notice was the last screen before it (its last two dots stay
// beside the panel).
std::string CheckScreen(Screen screen, const display::Machine& machine, bool notice_dots = false);

// The waiting screens, for a screen found where nothing tells which it must be.
inline constexpr Screen kWaitScreens[] = {Screen::kColorPanel, Screen::kChart,
                                          Screen::kAlignmentPanel, Screen::kPattern,
                                          Screen::kNotice};

// Every showing of a screen on an adapter must equal the first one (characters, attributes,
// bitmap, cursor). Returns "" or what differs.
class Catalogue {
 public:
  std::string Check(Screen screen, const display::Machine& machine);

 private:
  std::map<std::pair<display::Adapter, Screen>, std::vector<std::uint8_t>> first_;
};

}  // namespace reliability
