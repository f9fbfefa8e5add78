// A whole run of a program on a fresh machine and the headless front-end, and what a test or a
// tool needs to look at afterwards: every screen it waited on, the last machine, the clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "display/frontends/headless/headless.h"
#include "display/host.h"
#include "display/machine.h"

namespace display::headless {

struct Result {
  int exit_code = 0;
  std::string message;
  std::vector<Snapshot> snapshots;
  Machine final_machine;
  std::int64_t end_ms = 0;
  std::size_t batches_left = 0;
};

// Runs program with the script's presses; typed_before_start are in the keyboard buffer already.
Result RunScript(Adapter adapter, std::vector<Batch> script, const std::function<void()>& program,
                 std::vector<Press> typed_before_start = {});

}  // namespace display::headless
