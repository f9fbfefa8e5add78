/*
 * Puts the early presses into a fresh machine, runs the program against the scripted front-end,
 * and then collects the results from both.
 */
#include "support/run_script.h"

#include <utility>

namespace display::headless {

Result RunScript(Adapter adapter, std::vector<Batch> script, const std::function<void()>& program,
                 std::vector<Press> typed_before_start) {
  Machine machine(adapter, /*graphics_shown=*/true);
  for (const Press& press : typed_before_start) {
    // A press that is not buffered reaches the machine without its key.
    if (press.buffered) {
      machine.PressKey(press.key);
    } else {
      machine.PressWithoutKey();
    }
  }
  Headless frontend(std::move(script));
  Result result;
  result.exit_code = Run(machine, frontend, program, &result.message);
  result.snapshots = frontend.snapshots();
  // Must follow Run, so that the copy shows the machine as the run left it.
  result.final_machine = machine;
  result.end_ms = frontend.NowMs();
  result.batches_left = frontend.batches_left();
  return result;
}

}  // namespace display::headless
