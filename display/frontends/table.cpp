#include "display/frontends/table.h"

#include <array>

namespace display {
namespace {

// A new front-end gets its row here and registers its hooks in its folder's CMakeLists.txt.
#if defined(__EMSCRIPTEN__)
// A web page has one way to show the screen, and no command line to choose another.
constexpr std::array kTable = {
    FrontendRow{"browser", "--browser", "show it on this web page", "the page", "", {}, {}},
};
#else
bool SetFullscreen(std::string_view /*value*/, FrontendRequest& request) {
  request.fullscreen = true;
  return true;
}

constexpr FrontendOption kWindowOptions[] = {
    {"--fullscreen", "", "", "start the window in full screen (Alt+Enter toggles)", SetFullscreen},
};

bool SetGraphics(std::string_view value, FrontendRequest& request) {
  const std::optional<PixelGraphics> graphics = ParseGraphicsOption(value);
  if (graphics) request.graphics = *graphics;
  return graphics.has_value();
}

constexpr FrontendOption kTerminalOptions[] = {
    {"--graphics", "MODE", "auto|sixel|kitty|off",
     "pixels for the pattern: auto (ask it), sixel, kitty, off", SetGraphics},
};

constexpr std::array kTable = {
    FrontendRow{"window",
                "--window",
                "show the PC's screen in a window",
                "a window when a graphical display answers",
                "no graphical display answers",
                kWindowOptions,
                {}},
    FrontendRow{"terminal",
                "--terminal",
                "show it in this terminal",
                "the terminal",
                "",
                kTerminalOptions,
                {}},
};
#endif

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
