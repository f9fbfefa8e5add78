// telskar: picks the emulated adapter and the front-end, then runs the program on them. The
// program takes no command line of its own; these options only configure the emulated PC.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "display/host.h"
#include "display/machine.h"
#include "shell/program.h"
#if TELSKAR_HAVE_TERMINAL
#include "display/frontends/terminal/terminal.h"
#endif
#if TELSKAR_HAVE_WINDOW
#include "display/frontends/window/window.h"
#endif

namespace {

constexpr std::string_view kUsage =
    "Usage: telskar [--window | --terminal] [--adapter cga|ega|vga|mda|ega-mono] [--fullscreen]\n"
    "               [--graphics auto|sixel|kitty|off]\n"
    "       telskar --help | --version\n"
    "\n"
    "A monitor adjustment utility: an alignment pattern and a chart of all 128 colour pairs,\n"
    "on an emulated PC display.\n"
    "\n"
    "Options:\n"
    "  --window          show the PC's screen in a window\n"
    "  --terminal        show it in this terminal\n"
    "                    (default: a window when a graphical display answers, else the terminal)\n"
    "  --adapter NAME    the emulated display adapter: cga (default), ega, vga, mda, ega-mono\n"
    "  --fullscreen      start the window in full screen (Alt+Enter toggles)\n"
    "  --graphics MODE   how the terminal shows the alignment pattern: auto (default: ask the\n"
    "                    terminal), sixel, kitty, or off (never ask, show the notice)\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Keys at the menu: A alignment pattern, C colour chart, Q (or D, or Esc) quit.\n"
    "Any key leaves a panel, the pattern or the chart.\n";

enum class Choice { kAuto, kWindow, kTerminal };

struct Options {
  Choice choice = Choice::kAuto;
  display::FrontendRequest request;
};

int Usage(const std::string& message) {
  std::fprintf(stderr, "telskar: %s (try 'telskar --help')\n", message.c_str());
  return 2;
}

[[maybe_unused]] display::OpenedFrontend Unavailable(const display::FrontendRequest& request,
                                                     std::string error) {
  return display::OpenedFrontend{nullptr, false, request.adapter, std::move(error)};
}

display::OpenedFrontend Open(Choice choice, const display::FrontendRequest& request) {
#if TELSKAR_HAVE_WINDOW
  if (choice == Choice::kWindow || (choice == Choice::kAuto && display::window::DisplayAnswers())) {
    return display::window::Open(request);
  }
#else
  if (choice == Choice::kWindow) return Unavailable(request, "this build has no window front-end");
#endif
#if TELSKAR_HAVE_TERMINAL
  return display::terminal::Open(request);
#else
  if (choice == Choice::kTerminal) {
    return Unavailable(request, "this build has no terminal front-end");
  }
  return Unavailable(request, TELSKAR_HAVE_WINDOW
                                  ? "no graphical display answers, and this build has no "
                                    "terminal front-end"
                                  : "no front-end is available in this build (neither the "
                                    "terminal nor the window)");
#endif
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("telskar %s\n", TELSKAR_VERSION);
      return 0;
    }
    if (arg == "--window" || arg == "--terminal") {
      const Choice choice = arg == "--window" ? Choice::kWindow : Choice::kTerminal;
      if (options.choice != Choice::kAuto && options.choice != choice) {
        return Usage("--window and --terminal exclude each other");
      }
      options.choice = choice;
    } else if (arg == "--fullscreen") {
      options.request.fullscreen = true;
    } else if (arg == "--graphics" || arg.starts_with("--graphics=")) {
      std::string_view name;
      if (arg == "--graphics") {
        if (i + 1 >= argc) return Usage("--graphics needs a mode: auto, sixel, kitty or off");
        name = argv[++i];
      } else {
        name = arg.substr(std::strlen("--graphics="));
      }
      using display::PixelGraphics;
      if (name == "auto") {
        options.request.graphics = PixelGraphics::kAuto;
      } else if (name == "sixel") {
        options.request.graphics = PixelGraphics::kSixel;
      } else if (name == "kitty") {
        options.request.graphics = PixelGraphics::kKitty;
      } else if (name == "off") {
        options.request.graphics = PixelGraphics::kOff;
      } else {
        return Usage("unknown graphics mode '" + std::string(name) +
                     "': use auto, sixel, kitty or off");
      }
    } else if (arg == "--adapter" || arg.starts_with("--adapter=")) {
      std::string_view name;
      if (arg == "--adapter") {
        if (i + 1 >= argc) return Usage("--adapter needs a name: cga, ega, vga, mda or ega-mono");
        name = argv[++i];
      } else {
        name = arg.substr(std::strlen("--adapter="));
      }
      const auto adapter = display::ParseAdapter(name);
      if (!adapter) {
        return Usage("unknown adapter '" + std::string(name) +
                     "': use cga, ega, vga, mda or ega-mono");
      }
      options.request.adapter = *adapter;
    } else {
      return Usage("unknown option '" + std::string(arg) + "'");
    }
  }

  display::OpenedFrontend opened = Open(options.choice, options.request);
  if (!opened.frontend) {
    std::fprintf(stderr, "telskar: %s\n", opened.error.c_str());
    return 1;
  }
  display::Machine machine(opened.adapter, opened.shows_graphics);
  std::string report;
  const int exit_code = display::Run(machine, *opened.frontend, telskar::RunProgram, &report);
  opened.frontend.reset();
  if (!report.empty()) std::fprintf(stderr, "telskar: %s\n", report.c_str());
  return exit_code;
}
