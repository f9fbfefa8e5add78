// Where the display refuses the graphics mode the test shows a notice instead, waits up to
// 30 seconds, and returns; and from the first run on every failing operation shows it again.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "alignment/alignment.h"
#include "display/services.h"
#include "shell/flags.h"
#include "support/adapters.h"
#include "support/flags.h"
#include "support/run.h"
#include "support/screen_text.h"

namespace alignment_test {

using support::Batch;
using support::Outcome;
using support::Placed;
using support::RunOn;
using support::SameText;
using support::ScreenWith;
using support::SetFlags;
using support::Snapshot;
using support::TextRows;
namespace {

using display::Adapter;
using display::Machine;
using display::headless::Char;
using display::headless::Headless;

const char kSorry[] = "Sorry, I can't deal with your video system.";
const char kCantPut[] = "I can't put it into  CGA  mode.";
const char kPressAnyKey[] = "....press any key....";

std::vector<Placed> NoticeTexts() {
  return {{10, 1, kSorry}, {11, 1, kCantPut}, {23, 60, kPressAnyKey}};
}

std::vector<Placed> With(std::vector<Placed> texts, const Placed& more) {
  texts.push_back(more);
  return texts;
}

void ExpectAllAttributes(const Machine& machine, std::uint8_t attribute) {
  for (int row = 1; row <= display::kRows; ++row) {
    for (int column = 1; column <= display::kColumns; ++column) {
      ASSERT_EQ(machine.AttributeAt(row, column), attribute)
          << "row " << row << ", column " << column;
    }
  }
}

class RefusingDisplay : public testing::TestWithParam<Adapter> {};

TEST_P(RefusingDisplay, ShowsOnlyTheNoticeUntilAKey) {
  Machine machine(GetParam());
  Headless frontend({{{Char('k')}, 2000}});
  std::int16_t graphics_ok = 0;
  const Outcome outcome = RunOn(machine, frontend, [&] {
    SetFlags();
    telskar::RunAlignmentTest();
    graphics_ok = telskar::GraphicsOk;
  });
  ASSERT_EQ(outcome.exit_code, 0) << outcome.message;
  const std::vector<const Snapshot*> waits = outcome.Waits();
  ASSERT_EQ(waits.size(), 1U);
  const Machine& notice = waits[0]->machine;
  EXPECT_EQ(notice.mode, display::Mode::kText);
  EXPECT_TRUE(SameText(ScreenWith(NoticeTexts()), TextRows(notice)));
  ExpectAllAttributes(notice, 0x07);
  // "....press any key...." ends in column 80; the cursor waits for a wrap it never makes.
  EXPECT_EQ(notice.cursor.row, 23);
  EXPECT_EQ(notice.cursor.column, 81);
  // The key ended the wait 2 s in and stays pending; the notice stays on the screen.
  EXPECT_EQ(outcome.end_ms, 2000);
  EXPECT_EQ(graphics_ok, 0);
  ASSERT_EQ(machine.pending_keys(), 1);
  EXPECT_EQ(machine.PeekKey(0)->character, 'k');
  EXPECT_EQ(machine.mode, display::Mode::kText);
  EXPECT_TRUE(SameText(ScreenWith(NoticeTexts()), TextRows(machine)));
}

TEST_P(RefusingDisplay, WaitsAtMostThirtySeconds) {
  struct Case {
    std::vector<Batch> script;
    std::int64_t end_ms;
    std::size_t batches_left;
  };
  const Case cases[] = {
      {{}, 30000, 0},
      {{{{Char('k')}, 12000}}, 12000, 0},
      {{{{Char('k')}, 29999}}, 29999, 0},
      {{{{Char('k')}, 30001}}, 30000, 1},
      {{{{Char('k')}, 90000}}, 30000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end_ms);
    const Outcome outcome = RunOn(GetParam(), c.script, [] {
      SetFlags();
      telskar::RunAlignmentTest();
    });
    ASSERT_EQ(outcome.exit_code, 0) << outcome.message;
    ASSERT_EQ(outcome.Waits().size(), 1U);
    EXPECT_EQ(outcome.Waits()[0]->time_ms, 0);
    EXPECT_EQ(outcome.end_ms, c.end_ms);
    EXPECT_EQ(outcome.batches_left, c.batches_left);
  }
}

TEST_P(RefusingDisplay, ShowsTheNoticeAgainOnTheNextRun) {
  Machine machine(GetParam());
  Headless frontend({{{Char('k')}}, {{Char('l')}}});
  const Outcome outcome = RunOn(machine, frontend, [] {
    SetFlags();
    telskar::RunAlignmentTest();
    ClearScreen();
    PrintText("between the runs", Ending::kNothing);
    telskar::RunAlignmentTest();
  });
  ASSERT_EQ(outcome.exit_code, 0) << outcome.message;
  const std::vector<const Snapshot*> waits = outcome.Waits();
  ASSERT_EQ(waits.size(), 2U);
  EXPECT_TRUE(SameText(ScreenWith(NoticeTexts()), TextRows(waits[0]->machine)));
  EXPECT_TRUE(SameText(ScreenWith(NoticeTexts()), TextRows(waits[1]->machine)));
  EXPECT_EQ(machine.pending_keys(), 2);
}

INSTANTIATE_TEST_SUITE_P(MonochromeAdapters, RefusingDisplay,
                         testing::Values(Adapter::kMda, Adapter::kEgaMono),
                         support::AdapterTestName);

// From the first run of the test on, any failing operation shows the notice, and the program
// goes on with its next step; on a colour display too, after a successful run.
class ArmedTrap : public testing::TestWithParam<Adapter> {};

TEST_P(ArmedTrap, LaterFailuresShowTheNoticeAndTheRunGoesOn) {
  struct Case {
    const char* name;
    std::function<void()> failing;
  };
  const Case cases[] = {
      {"Locate(0, 1)", [] { Locate(0, 1); }},
      {"Locate(1, 81)", [] { Locate(1, 81); }},
      {"Locate with start line 32", [] { Locate(1, 1, 1, 32, 7); }},
      {"SetColor(32, 0)", [] { SetColor(32, 0); }},
      {"SetColor(7, 16)", [] { SetColor(7, 16); }},
      {"WaitForKey(-1)", [] { WaitForKey(-1); }},
      {"PokeTextCell to segment 0xA000", [] { PokeTextCell(0xA000, 0, 65); }},
      {"SetGraphicsMode on a refusing display", [] { SetGraphicsMode(); }},
  };
  const bool refuses = !display::IsColor(GetParam());
  for (const Case& c : cases) {
    // A second SetGraphicsMode only fails where the display refuses it.
    if (!refuses && std::string(c.name).starts_with("SetGraphicsMode")) continue;
    SCOPED_TRACE(c.name);
    Machine machine(GetParam());
    std::vector<Batch> script = {{{Char('j')}}, {{Char('k')}}, {{Char('l')}}};
    if (refuses) script.pop_back();
    Headless frontend(script);
    std::int16_t graphics_ok_after_run = 0;
    std::int16_t graphics_ok_after_failure = 0;
    const Outcome outcome = RunOn(machine, frontend, [&] {
      SetFlags();
      telskar::RunAlignmentTest();
      graphics_ok_after_run = telskar::GraphicsOk;
      ClearScreen();
      Locate(5, 5);
      PrintText("before the failure", Ending::kNothing);
      c.failing();
      graphics_ok_after_failure = telskar::GraphicsOk;
      Locate(3, 3);
      PrintText("next step", Ending::kNothing);
    });
    ASSERT_EQ(outcome.exit_code, 0) << outcome.message;
    EXPECT_EQ(outcome.batches_left, 0U);
    EXPECT_EQ(graphics_ok_after_run, refuses ? 0 : -1);
    EXPECT_EQ(graphics_ok_after_failure, 0);
    const std::vector<const Snapshot*> waits = outcome.Waits();
    ASSERT_EQ(waits.size(), refuses ? 2U : 3U);
    // The failure's notice cleared what was there before it.
    EXPECT_TRUE(SameText(ScreenWith(NoticeTexts()), TextRows(waits.back()->machine)));
    EXPECT_TRUE(SameText(ScreenWith(With(NoticeTexts(), {3, 3, "next step"})), TextRows(machine)));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryAdapter, ArmedTrap, testing::ValuesIn(support::kEveryAdapter),
                         support::AdapterTestName);

// Before the test has run no trap is armed: a failure ends the run with a message.
TEST(ArmedTrapBeforeTheFirstRun, FailureEndsTheRun) {
  const Outcome outcome = RunOn(Adapter::kMda, {}, [] {
    SetFlags();
    Locate(0, 1);
    PrintText("never printed", Ending::kNothing);
  });
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_FALSE(outcome.message.empty());
  EXPECT_TRUE(outcome.Waits().empty());
}

}  // namespace
}  // namespace alignment_test
