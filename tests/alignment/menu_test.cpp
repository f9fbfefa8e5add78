// The alignment test started from the real menu: the keys that end it choose nothing, and on a
// display that refuses the graphics mode the notice shows, then the menu over it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture.h"
#include "shell/panels.h"
#include "shell/program.h"
#include "support/run.h"
#include "support/screen_text.h"

namespace alignment_test {

using support::Batch;
using support::Outcome;
using support::RunOn;
using support::SameText;
using support::ScreenWith;
using support::Snapshot;
using support::TextRows;
namespace {

using display::Adapter;
using display::Machine;
using display::headless::Char;
using display::headless::Modifier;
using display::headless::Press;

const Press kEsc = Char('\x1B');

// The script is the run's only keyboard input, so it has to end with a key that makes the menu
// quit; each test here closes with Esc for that reason.
Outcome RunProgramWith(Adapter adapter, std::vector<Batch> script) {
  return RunOn(adapter, std::move(script), telskar::RunProgram);
}

// Compares only columns 1-78, the width of a panel row. Columns 79-80 are left out because the
// notice's dots can still stand there, and a menu drawn over them must count as the menu.
bool ShowsMenuPanel(const Machine& machine) {
  for (int row = 1; row <= telskar::kPanelRows; ++row) {
    if (TextRows(machine)[row - 1].substr(0, 78) != telskar::MenuPanel[row - 1]) return false;
  }
  return true;
}

// The first screen after the given time that shows the menu panel.
const Snapshot* MenuAfter(const Outcome& outcome, std::int64_t time_ms, std::size_t after) {
  // The search starts one past the given index, so the wait itself can't match. A later snapshot
  // with the same time can, since the time bound is inclusive. The result points into
  // outcome.snapshots and is valid only while outcome lives.
  for (std::size_t i = after + 1; i < outcome.snapshots.size(); ++i) {
    const Snapshot& s = outcome.snapshots[i];
    if (s.time_ms >= time_ms && s.machine.mode == display::Mode::kText &&
        ShowsMenuPanel(s.machine)) {
      return &s;
    }
  }
  return nullptr;
}

// The pointer must come from this outcome's own snapshots, as those from Waits() do; the
// subtraction has no meaning for a copy of a snapshot.
std::size_t IndexOf(const Outcome& outcome, const Snapshot* snapshot) {
  return static_cast<std::size_t>(snapshot - outcome.snapshots.data());
}

// Whichever keys end the panel and the pattern, the menu acts on neither: "q" or Esc would
// end the program before the last batch, "a" would run the test again, "c" the colour chart.
TEST(AlignmentFromMenu, KeysThatEndTheTestChooseNothing) {
  struct Case {
    const char* name;
    Press panel;
    Press pattern;
  };
  // The pairs cover keys the menu would act on, in both cases of the letter, and a modifier, which
  // leaves one key fewer pending than the other pairs.
  const Case cases[] = {
      {"c then q", Char('c'), Char('q')},         {"a then a", Char('a'), Char('A')},
      {"q then d", Char('q'), Char('d')},         {"Esc then Esc", kEsc, kEsc},
      {"modifier then q", Modifier(), Char('q')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each delay counts from the batch before it: the panel key starts the pattern's wait, the
    // pattern key comes 100 ms later, and Esc 5000 ms after that.
    const Outcome outcome = RunProgramWith(
        Adapter::kCga, {{{Char('a')}, 100}, {{c.panel}, 100}, {{c.pattern}, 100}, {{kEsc}, 5000}});
    ASSERT_EQ(outcome.exit_code, 0) << outcome.message;
    EXPECT_EQ(outcome.batches_left, 0U);
    const std::vector<const Snapshot*> waits = outcome.Waits();
    // A leftover "a" that restarted the test would add waits here. ASSERT stops the case before
    // waits[1] is read from a shorter list.
    ASSERT_EQ(waits.size(), 2U);
    EXPECT_TRUE(SamePicture(ExpectedPattern(), Picture::Of(waits[1]->machine), "menu-pattern"));
    // The menu is back before the last key, and nothing else ran in between.
    const Snapshot* menu = MenuAfter(outcome, waits[1]->time_ms, IndexOf(outcome, waits[1]));
    ASSERT_NE(menu, nullptr);
    EXPECT_LT(menu->time_ms, waits[1]->time_ms + 100 + 5000);
    // A leftover "q" or Esc acted on by the menu would end the run about 5 s too early and fail
    // this bound.
    EXPECT_GE(outcome.end_ms, waits[1]->time_ms + 100 + 5000);
    EXPECT_EQ(outcome.snapshots.back().machine.pending_keys(), 0);
  }
}

class MenuOverNotice : public testing::TestWithParam<Adapter> {};

// The menu's 78-column rows, padded to 80, and a blank last row. Only row 23 (index 22) differs:
// the notice's 21-character prompt starts at column 60 and ends at 80, so its last two dots fall
// in columns 79-80, which the menu doesn't overwrite.
std::vector<std::string> MenuOverNoticeScreen() {
  std::vector<std::string> rows;
  for (std::string_view row : telskar::MenuPanel) rows.push_back(std::string(row) + "  ");
  rows.push_back(std::string(80, ' '));
  rows[22].replace(78, 2, "..");
  return rows;
}

TEST_P(MenuOverNotice, LeavesTheLastTwoDots) {
  const Outcome outcome =
      RunProgramWith(GetParam(), {{{Char('a')}, 100}, {{Char('k')}, 2000}, {{kEsc}, 3000}});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.message;
  EXPECT_EQ(outcome.batches_left, 0U);
  const std::vector<const Snapshot*> waits = outcome.Waits();
  ASSERT_EQ(waits.size(), 1U);
  EXPECT_TRUE(SameText(ScreenWith({{10, 1, "Sorry, I can't deal with your video system."},
                                   {11, 1, "I can't put it into  CGA  mode."},
                                   {23, 60, "....press any key...."}}),
                       TextRows(waits[0]->machine)));
  const Snapshot* menu = MenuAfter(outcome, waits[0]->time_ms, IndexOf(outcome, waits[0]));
  ASSERT_NE(menu, nullptr);
  // The menu appears at the very millisecond the key ends the notice.
  EXPECT_EQ(menu->time_ms, waits[0]->time_ms + 2000);
  EXPECT_TRUE(SameText(MenuOverNoticeScreen(), TextRows(menu->machine)));
}

// The 45 s delay outlasts the notice's 30 s limit, so the timeout ends the wait and Esc arrives 15
// s later, at the menu.
TEST_P(MenuOverNotice, NoticeEndsAfterThirtySecondsWithoutAKey) {
  const Outcome outcome = RunProgramWith(GetParam(), {{{Char('a')}, 100}, {{kEsc}, 45000}});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.message;
  const std::vector<const Snapshot*> waits = outcome.Waits();
  ASSERT_EQ(waits.size(), 1U);
  const Snapshot* menu = MenuAfter(outcome, waits[0]->time_ms, IndexOf(outcome, waits[0]));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->time_ms, waits[0]->time_ms + 30000);
  EXPECT_TRUE(SameText(MenuOverNoticeScreen(), TextRows(menu->machine)));
  // Esc was on its way since the notice began; it quits at 45 s after that.
  EXPECT_EQ(outcome.end_ms, waits[0]->time_ms + 45000);
}

// ScreenWith expects blanks around the texts, so the second notice must also have wiped the menu
// that was on the screen.
TEST_P(MenuOverNotice, ChoosingTheTestAgainShowsTheNoticeAgain) {
  const Outcome outcome = RunProgramWith(GetParam(), {{{Char('a')}, 100},
                                                      {{Char('x')}, 100},
                                                      {{Char('A')}, 100},
                                                      {{Char('y')}, 100},
                                                      {{kEsc}, 100}});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.message;
  EXPECT_EQ(outcome.batches_left, 0U);
  const std::vector<const Snapshot*> waits = outcome.Waits();
  ASSERT_EQ(waits.size(), 2U);
  for (const Snapshot* wait : waits) {
    EXPECT_TRUE(SameText(ScreenWith({{10, 1, "Sorry, I can't deal with your video system."},
                                     {11, 1, "I can't put it into  CGA  mode."},
                                     {23, 60, "....press any key...."}}),
                         TextRows(wait->machine)));
  }
  const Snapshot* menu = MenuAfter(outcome, waits[1]->time_ms, IndexOf(outcome, waits[1]));
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(SameText(MenuOverNoticeScreen(), TextRows(menu->machine)));
}

// Every adapter but kMda is named "EgaMono", so a third value in the list below would need its own
// name: the test framework requires unique ones.
std::string MonoName(const testing::TestParamInfo<Adapter>& param) {
  return param.param == Adapter::kMda ? "Mda" : "EgaMono";
}

INSTANTIATE_TEST_SUITE_P(MonochromeAdapters, MenuOverNotice,
                         testing::Values(Adapter::kMda, Adapter::kEgaMono), MonoName);

}  // namespace
}  // namespace alignment_test
