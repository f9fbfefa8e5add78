// Random journeys through the whole program: key scripts made from a seed, and a model of the
// program and its headless keyboard that says, for a script, which screen each snapshot must
// show, which keys must then be pending, and how the run must end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/machine.h"
#include "screens.h"
#include "support/run.h"

namespace reliability {

struct Journey {
  std::vector<display::headless::Press> typed_before_start;
  std::vector<display::headless::Batch> script;
};

// A reproducible journey: menu letters in both cases, Esc, D, Q, F-keys, Alt+letters, other
// characters, modifier presses, bursts of up to 20 keys, gaps from none to past the notice's
// 30 seconds. Most end with a quit key; some run out of keys.
Journey MakeJourney(std::uint32_t seed);

struct ExpectedSnapshot {
  display::headless::Snapshot::Kind kind;
  Screen screen;
  bool notice_dots = false;  // for the menu: the notice came just before it
  std::vector<display::Key> pending;
};

struct Prediction {
  std::vector<ExpectedSnapshot> snapshots;
  int exit_code = 0;
  int notice_timeouts = 0;  // notices that ended after their 30 seconds, not by a key
};

// What the program must do with the journey on the adapter (graphics shown on colour ones).
Prediction Predict(display::Adapter adapter, const Journey& journey);

// A readable account of a journey, for a failure message.
std::string Describe(const Journey& journey);

}  // namespace reliability
