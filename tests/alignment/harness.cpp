/*
 * Runs a piece of the program on the headless front-end and gathers what it showed into an
 * Outcome. Tests call SetFlags when the body does not set the flags itself, then RunOn, and
 * compare TextRows of a machine with ScreenWith through SameText.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>

#include "display/host.h"
#include "display/services.h"
#include "shell/flags.h"

namespace alignment_test {

// The pointers refer to this Outcome's own snapshots, so it must outlive them.
std::vector<const Snapshot*> Outcome::Waits() const {
  std::vector<const Snapshot*> waits;
  for (const Snapshot& s : snapshots) {
    if (s.kind == Snapshot::Kind::kWait) waits.push_back(&s);
  }
  return waits;
}

void SetFlags() {
  telskar::FALSE = 0;
  // The same -1 that RunProgram computes as ~0.
  telskar::TRUE = -1;
}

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
  // Machine and front-end end with this call; a test that inspects them afterwards uses the other
  // overload.
  display::Machine machine(adapter, /*graphics_shown=*/true);
  display::headless::Headless frontend(std::move(script));
  return RunOn(machine, frontend, body);
}

std::vector<std::string> TextRows(const display::Machine& machine) {
  std::vector<std::string> rows;
  for (int row = 1; row <= display::kRows; ++row) {
    std::string text;
    for (int column = 1; column <= display::kColumns; ++column) {
      text += static_cast<char>(machine.CharAt(row, column));
    }
    rows.push_back(text);
  }
  return rows;
}

std::vector<std::string> ScreenWith(const std::vector<Placed>& texts) {
  std::vector<std::string> rows(display::kRows, std::string(display::kColumns, ' '));
  // Later texts overwrite earlier ones. A text running past the last column lengthens its row, so
  // the comparison with a real screen fails instead of hiding the overrun.
  for (const Placed& p : texts) rows[p.row - 1].replace(p.column - 1, p.text.size(), p.text);
  return rows;
}

::testing::AssertionResult SameText(const std::vector<std::string>& expected,
                                    const std::vector<std::string>& observed) {
  if (expected == observed) return ::testing::AssertionSuccess();
  std::ostringstream out;
  out << "screens differ (row: expected | observed, * where they differ)\n";
  // Runs to the longer list; a missing row prints as empty.
  for (std::size_t i = 0; i < expected.size() || i < observed.size(); ++i) {
    const std::string e = i < expected.size() ? expected[i] : "";
    const std::string o = i < observed.size() ? observed[i] : "";
    out << (e == o ? ' ' : '*') << (i + 1 < 10 ? " " : "") << i + 1 << ": |" << e << "| |" << o
        << "|\n";
  }
  return ::testing::AssertionFailure() << out.str();
}

}  // namespace alignment_test
