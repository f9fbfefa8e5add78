/*
 * Runs code on an emulated machine against scripted key presses and gathers what the run left.
 * Every path ends in the RunOn that takes a machine and a front-end, which reads the front-end's
 * records only after display::Run has returned.
 */
#include "support/run.h"

#include <optional>
#include <utility>

namespace display::headless {

Result RunScript(Adapter adapter, std::vector<Batch> script, const std::function<void()>& program,
                 const std::vector<Press>& typed_before_start) {
  Machine machine(adapter, /*graphics_shown=*/true);
  for (const Press& press : typed_before_start) Deliver(machine, press);
  Headless frontend(std::move(script));
  // Braces evaluate from left to right, so the machine is copied after the run has changed it.
  return Result{support::RunOn(machine, frontend, program), machine};
}

}  // namespace display::headless

namespace support {

Outcome RunOn(display::Machine& machine, display::headless::Headless& frontend,
              const std::function<void()>& body) {
  Outcome outcome;
  outcome.exit_code = display::Run(machine, frontend, body, &outcome.message);
  outcome.snapshots = frontend.snapshots();
  outcome.end_ms = frontend.NowMs();
  outcome.batches_left = frontend.batches_left();
  return outcome;
}

Outcome RunOn(display::Adapter adapter, std::vector<Batch> script,
              const std::function<void()>& body) {
  display::Machine machine(adapter, /*graphics_shown=*/true);
  display::headless::Headless frontend(std::move(script));
  return RunOn(machine, frontend, body);
}

Outcome RunKeepingState(display::Machine& machine, const std::function<void()>& body,
                        std::vector<Batch> script) {
  display::headless::Headless frontend(std::move(script));
  std::optional<display::Machine> as_left;
  Outcome outcome = RunOn(machine, frontend, [&] {
    body();
    // Copied while the run is still going on, since the end of the run changes the machine again.
    // If body does not return normally, as_left stays empty and the machine keeps its end-of-run
    // state.
    as_left = machine;
  });
  if (as_left) machine = *as_left;
  return outcome;
}

}  // namespace support
