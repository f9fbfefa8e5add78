#include "display/frontends/table.h"

#include <array>

namespace display {
namespace {

bool SetFullscreen(std::string_view /*value*/, FrontendRequest& request) {
  request.fullscreen = true;
  return true;
}

constexpr FrontendOption kWindowOptions[] = {
    {"--fullscreen", "", "", "start the window in full screen (Alt+Enter toggles)", SetFullscreen},
};

// A new front-end gets its row here and registers its hooks in its folder's CMakeLists.txt.
constexpr std::array kTable = {
    FrontendRow{"window",
                "--window",
                "show the PC's screen in a window",
                "a window when a graphical display answers",
                "no graphical display answers",
                kWindowOptions,
                {}},
    FrontendRow{"terminal", "--terminal", "show it in this terminal", "the terminal", "", {}, {}},
};

}  // namespace

std::span<const FrontendRow> Frontends() {
  static const auto rows = [] {
    auto built = kTable;
    for (FrontendRow& row : built) row.hooks = BuiltFrontend(row.name);
    return built;
  }();
  return rows;
}

}  // namespace display
