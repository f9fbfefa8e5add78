// Running the program, or a piece of it, on an emulated PC with the headless front-end, and what
// a test or a tool needs to look at afterwards: every screen it waited on, the machine, the clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "display/frontends/headless/headless.h"
#include "display/host.h"
#include "display/machine.h"

namespace support {

using display::headless::Batch;
using display::headless::Snapshot;

// A run of a piece of code as the program, on a machine the test holds.
struct Outcome {
  int exit_code = 0;
  std::string message;
  std::vector<Snapshot> snapshots;
  std::int64_t end_ms = 0;
  std::size_t batches_left = 0;
  // Only the screens of WaitForKey, in order.
  std::vector<const Snapshot*> Waits() const { return display::headless::WaitsOf(snapshots); }
};

// Runs body on machine with frontend; machine then stands as the end of the run left it.
Outcome RunOn(display::Machine& machine, display::headless::Headless& frontend,
              const std::function<void()>& body);
// The same on a fresh machine with the given adapter and key script.
Outcome RunOn(display::Adapter adapter, std::vector<Batch> script,
              const std::function<void()>& body);
// Runs body on machine with the key script; machine then holds the state as body left it,
// before the end of the run gave back the start-up mode (unless body ended the run itself).
Outcome RunKeepingState(display::Machine& machine, const std::function<void()>& body,
                        std::vector<Batch> script = {});

}  // namespace support

namespace display::headless {

// A whole run of a program on a fresh machine, and the machine as the run left it.
struct Result : support::Outcome {
  Machine final_machine;
};

// Runs program with the script's presses; typed_before_start are in the keyboard buffer already.
Result RunScript(Adapter adapter, std::vector<Batch> script, const std::function<void()>& program,
                 const std::vector<Press>& typed_before_start = {});

}  // namespace display::headless
