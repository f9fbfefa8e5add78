#include "bench/screens.h"

#include <cstdio>
#include <cstdlib>

#include "shell/program.h"
#include "support/run.h"

namespace bench {
namespace {

using display::headless::Batch;
using display::headless::RunScript;
using display::headless::Snapshot;
using display::headless::Typed;

display::headless::Result RunKeys(const std::vector<std::string>& batches) {
  std::vector<Batch> script;
  script.reserve(batches.size());
  for (const std::string& keys : batches) script.push_back(Batch{Typed(keys), 0});
  display::headless::Result result =
      RunScript(display::Adapter::kCga, std::move(script), telskar::RunProgram);
  if (result.exit_code != 0) {
    std::fprintf(stderr, "bench: the headless run ended with %d: %s\n", result.exit_code,
                 result.message.c_str());
    std::exit(2);
  }
  return result;
}

}  // namespace

std::vector<Shown> ColorRoundScreens() {
  const display::headless::Result result = RunKeys({"c", " ", " ", "q"});
  // The order the program shows them in (a poll shows only a screen that has settled, so the
  // blank the chart leaves is never shown). Names follow that order; anything else is a failure.
  static const char* const kNames[] = {"menu", "color-panel", "chart", "menu-again", "farewell"};
  std::vector<Shown> shown;
  for (const Snapshot& snapshot : result.snapshots) {
    if (shown.size() == std::size(kNames)) break;
    shown.push_back(Shown{kNames[shown.size()], snapshot.machine});
  }
  if (shown.size() != std::size(kNames)) {
    std::fprintf(stderr, "bench: the headless run showed %zu screens, expected %zu\n", shown.size(),
                 std::size(kNames));
    std::exit(2);
  }
  return shown;
}

display::Machine ScreenNamed(const std::string& name) {
  if (name == "menu") return RunKeys({"q"}).snapshots.front().machine;
  const display::headless::Result result = RunKeys({name == "chart" ? "c" : "a", " ", " ", "q"});
  int waits = 0;
  // The alignment panel is the first screen waited on after 'a', the pattern the second.
  const int wanted = name == "alignment-panel" ? 1 : 2;
  for (const Snapshot& snapshot : result.snapshots) {
    if (snapshot.kind == Snapshot::Kind::kWait && ++waits == wanted) return snapshot.machine;
  }
  std::fprintf(stderr, "bench: no screen '%s' in the headless run\n", name.c_str());
  std::exit(2);
}

display::Machine ScreenAfter(display::Adapter adapter, const std::vector<std::string>& keys,
                             bool graphics_shown) {
  std::vector<Batch> script;
  script.reserve(keys.size());
  for (const std::string& typed : keys) script.push_back(Batch{Typed(typed), 0});
  display::Machine machine(adapter, graphics_shown);
  display::headless::Headless frontend(std::move(script));
  display::Run(machine, frontend, telskar::RunProgram);
  const std::vector<Snapshot>& snapshots = frontend.snapshots();
  // The keys all come at once (time 0); the screen after them is the last one shown then, not
  // what a timed wait (the notice's) gives way to once the keys have run out.
  const Snapshot* last = nullptr;
  for (const Snapshot& snapshot : snapshots) {
    if (snapshot.time_ms == 0) last = &snapshot;
  }
  if (last == nullptr) {
    std::fprintf(stderr, "bench: the headless run showed no screen\n");
    std::exit(2);
  }
  return last->machine;
}

}  // namespace bench
