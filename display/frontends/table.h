// The front-ends the PC's screen can be shown on, in one table: the option that forces each, its
// help, the options only it takes, whether it can run here, and how to open it. The command's
// option parsing, its automatic choice, --help, the manual page's check and the tests read it.
#pragma once

#include <span>
#include <string_view>

#include "display/frontend.h"

namespace display {

// An option that only one front-end reads, such as the window's --fullscreen.
struct FrontendOption {
  std::string_view name;      // "--fullscreen"
  std::string_view argument;  // what --help calls its value ("MODE"); empty for a flag
  std::string_view choices;   // the values for the synopsis ("auto|off"); empty for a flag
  std::string_view help;      // one line for --help
  // Records the option in the request (value is empty for a flag); false if value is not valid.
  bool (*apply)(std::string_view value, FrontendRequest& request);
};

// How a built front-end is reached: both come from the front-end's own folder.
struct FrontendHooks {
  // Whether it can run here, cheaply and silently; null: always worth a try (Open says why not).
  bool (*probe)() = nullptr;
  // Opens it for the request, or says in one line why it cannot.
  OpenedFrontend (*open)(const FrontendRequest& request) = nullptr;
};

struct FrontendRow {
  std::string_view name;    // "window", as in "this build has no window front-end"
  std::string_view option;  // the option that forces it: "--window"
  std::string_view help;    // one line for --help
  std::string_view
      chosen_when;              // for --help's default: "a window when a graphical display answers"
  std::string_view unanswered;  // why the automatic choice passed it over, when its probe says no
  std::span<const FrontendOption> options;
  FrontendHooks hooks;  // all null when this build does not have it

  bool built() const { return hooks.open != nullptr; }
};

// Every front-end, built or not, in the order the automatic choice tries them.
std::span<const FrontendRow> Frontends();

// The hooks of the front-end called name if this build has it, else nulls. Generated from the
// front-ends that register themselves in CMake (telskar_register_frontend).
FrontendHooks BuiltFrontend(std::string_view name);
// The names of the front-ends this build has, in no particular order.
std::span<const std::string_view> BuiltFrontendNames();

}  // namespace display
