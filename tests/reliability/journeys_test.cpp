// Random journeys through the whole program on the headless front-end, on every adapter: at
// each snapshot the screen the program specifies for where it stands (the menu panel exact
// whenever the menu polls, row 1 the top border of whatever panel or chart is shown, nothing
// scrolled), exactly the keys the rules leave pending (never over 15), and every quit ending
// with exit code 0 and the farewell.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <sstream>

#include "journey.h"
#include "screens.h"
#include "shell/program.h"
#include "support/adapters.h"
#include "support/run.h"

namespace {

using display::Adapter;
using display::headless::Snapshot;
using reliability::Screen;

constexpr int kJourneysPerAdapter = 2000;  // 10,000 over the five adapters

const char* KindName(Snapshot::Kind kind) {
  switch (kind) {
    case Snapshot::Kind::kWait:
      return "wait";
    case Snapshot::Kind::kPoll:
      return "poll";
    case Snapshot::Kind::kEnd:
      return "end";
  }
  return "?";
}

std::string Keys(const std::vector<display::Key>& keys) {
  std::ostringstream out;
  for (const display::Key& k : keys) {
    out << " " << static_cast<int>(k.character) << "/" << static_cast<int>(k.scan);
  }
  return keys.empty() ? " none" : out.str();
}

std::vector<display::Key> Pending(const display::Machine& m) {
  std::vector<display::Key> keys;
  keys.reserve(m.pending_keys());
  for (int i = 0; i < m.pending_keys(); ++i) keys.push_back(*m.PeekKey(i));
  return keys;
}

// Runs one journey and returns "" or the first thing that is not as the rules say.
std::string RunJourney(Adapter adapter, std::uint32_t seed, reliability::Catalogue& catalogue,
                       std::map<Screen, int>& seen, int& snapshots_checked, int& timeouts) {
  const reliability::Journey journey = reliability::MakeJourney(seed);
  const reliability::Prediction expected = reliability::Predict(adapter, journey);
  timeouts += expected.notice_timeouts;
  const display::headless::Result run = display::headless::RunScript(
      adapter, journey.script, telskar::RunProgram, journey.typed_before_start);
  std::ostringstream where;
  where << "adapter " << display::AdapterName(adapter) << ", journey seed " << seed << ":\n"
        << reliability::Describe(journey);
  if (run.exit_code != expected.exit_code) {
    return where.str() + "exit code " + std::to_string(run.exit_code) + " (" + run.message +
           "), expected " + std::to_string(expected.exit_code);
  }
  if (run.snapshots.size() != expected.snapshots.size()) {
    std::ostringstream out;
    out << where.str() << run.snapshots.size() << " snapshots, expected "
        << expected.snapshots.size() << ":\n";
    for (std::size_t i = 0; i < std::max(run.snapshots.size(), expected.snapshots.size()); ++i) {
      out << "  " << i << ": observed "
          << (i < run.snapshots.size() ? KindName(run.snapshots[i].kind) : "-") << ", expected "
          << (i < expected.snapshots.size()
                  ? std::string(KindName(expected.snapshots[i].kind)) + " " +
                        reliability::ScreenName(expected.snapshots[i].screen)
                  : std::string("-"))
          << "\n";
    }
    return out.str();
  }
  for (std::size_t i = 0; i < run.snapshots.size(); ++i) {
    const Snapshot& observed = run.snapshots[i];
    const reliability::ExpectedSnapshot& want = expected.snapshots[i];
    std::ostringstream at;
    at << where.str() << "snapshot " << i << " (" << reliability::ScreenName(want.screen)
       << ", expected at a " << KindName(want.kind) << "): ";
    if (observed.kind != want.kind) return at.str() + "taken at a " + KindName(observed.kind);
    const display::Machine& m = observed.machine;
    if (m.pending_keys() > 15) return at.str() + std::to_string(m.pending_keys()) + " keys pending";
    if (Pending(m) != want.pending) {
      return at.str() + "pending keys" + Keys(Pending(m)) + ", expected" + Keys(want.pending);
    }
    if (std::string e = reliability::CheckScreen(want.screen, m, want.notice_dots); !e.empty()) {
      return at.str() + e;
    }
    if (want.screen != Screen::kMenu && want.screen != Screen::kRanOut) {
      if (std::string e = catalogue.Check(want.screen, m); !e.empty()) return at.str() + e;
    }
    ++seen[want.screen];
    ++snapshots_checked;
  }
  return "";
}

class Journeys : public testing::TestWithParam<Adapter> {};

TEST_P(Journeys, EverySnapshotShowsTheScreenTheProgramSpecifies) {
  const Adapter adapter = GetParam();
  reliability::Catalogue catalogue;
  std::map<Screen, int> seen;
  int snapshots = 0, timeouts = 0;
  for (int i = 0; i < kJourneysPerAdapter; ++i) {
    // Seeds differ per adapter, so the five adapters walk 10,000 different journeys.
    const auto seed = static_cast<std::uint32_t>(static_cast<int>(adapter) * 1000003 + i);
    const std::string fault = RunJourney(adapter, seed, catalogue, seen, snapshots, timeouts);
    if (!fault.empty()) FAIL() << fault;
  }
  std::cout << "journeys on " << display::AdapterName(adapter) << ": " << kJourneysPerAdapter
            << " scripts, " << snapshots << " snapshots checked:";
  for (const auto& [screen, count] : seen) {
    std::cout << " " << reliability::ScreenName(screen) << " " << count;
  }
  std::cout << " (notices ended by their time: " << timeouts << ")\n";
  // Every screen the adapter can show was reached, so each check above had something to check.
  EXPECT_GT(seen[Screen::kMenu], 0);
  EXPECT_GT(seen[Screen::kColorPanel], 0);
  EXPECT_GT(seen[Screen::kChart], 0);
  EXPECT_GT(seen[Screen::kFarewell], 0);
  if (display::IsColor(adapter)) {
    EXPECT_GT(seen[Screen::kAlignmentPanel], 0);
    EXPECT_GT(seen[Screen::kPattern], 0);
  } else {
    EXPECT_GT(seen[Screen::kNotice], 0);
    EXPECT_GT(timeouts, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryAdapter, Journeys, testing::ValuesIn(support::kEveryAdapter),
                         support::AdapterTestName);

}  // namespace
