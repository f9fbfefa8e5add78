// Runs a piece of the program on a fresh emulated PC with the headless front-end, so that a
// test can look at the machine while it runs and at every screen it waited on afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "display/machine.h"
#include "support/run_script.h"

namespace alignment_test {

using display::headless::Batch;
using display::headless::Snapshot;

struct Outcome {
  int exit_code = 0;
  std::string message;
  std::vector<Snapshot> snapshots;
  std::int64_t end_ms = 0;
  std::size_t batches_left = 0;
  std::vector<const Snapshot*> Waits() const;
};

// The flag values that the program's start-up assigns; a test that runs a test procedure
// directly sets them first.
void SetFlags();

// Runs body on machine (which body may read and change) with frontend as the front-end.
Outcome RunOn(display::Machine& machine, display::headless::Headless& frontend,
              const std::function<void()>& body);
// The same on a fresh machine with the given adapter and key script.
Outcome RunOn(display::Adapter adapter, std::vector<Batch> script,
              const std::function<void()>& body);

// A whole text screen as 25 rows of 80 characters (code page 437 bytes).
std::vector<std::string> TextRows(const display::Machine& machine);
// Rows 1-25 blank but for the given texts, each at (row, column).
struct Placed {
  int row;
  int column;
  std::string text;
};
std::vector<std::string> ScreenWith(const std::vector<Placed>& texts);
// Equal screens, or both printed side by side with the differing rows marked.
::testing::AssertionResult SameText(const std::vector<std::string>& expected,
                                    const std::vector<std::string>& observed);

}  // namespace alignment_test
