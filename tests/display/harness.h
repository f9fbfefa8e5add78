// Runs a piece of code as the program on a machine with the headless front-end, so that each
// display operation can be tried alone and the machine looked at afterwards.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/font.h"
#include "display/host.h"
#include "display/machine.h"
#include "display/services.h"
#include "support/run_script.h"

namespace telskar_test {

struct Outcome {
  int exit_code = 0;
  std::string message;
  std::vector<display::headless::Snapshot> snapshots;
  std::int64_t end_ms = 0;
};

// Runs body on machine. Afterwards machine holds the state as body left it, before the end of
// the run gives back the start-up mode; a body that ends the run itself leaves the final state.
inline Outcome RunOn(display::Machine& machine, const std::function<void()>& body,
                     std::vector<display::headless::Batch> script = {}) {
  display::headless::Headless frontend(std::move(script));
  Outcome outcome;
  std::optional<display::Machine> as_left;
  outcome.exit_code = display::Run(
      machine, frontend,
      [&] {
        body();
        as_left = machine;
      },
      &outcome.message);
  if (as_left) machine = *as_left;
  outcome.snapshots = frontend.snapshots();
  outcome.end_ms = frontend.NowMs();
  return outcome;
}

// The characters of a row of the shown text buffer, as raw code page 437 bytes.
inline std::string RowBytes(const display::Machine& m, int row) {
  std::string s;
  for (int c = 1; c <= display::kColumns; ++c) s += static_cast<char>(m.CharAt(row, c));
  return s;
}

}  // namespace telskar_test
