// The program on the headless machine, screen by screen through the whole journey on each
// adapter, against the golden screens (tests/golden/), never against the program's own output.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "display/machine.h"
#include "shell/program.h"
#include "support/golden.h"
#include "support/golden_check.h"
#include "support/run.h"

namespace {

using support::golden::Buffer;

// The screen the program shows once it has taken the keys at once ("_" the space bar) and
// waits for the next: the last screen of the virtual clock's time 0.
std::optional<display::Machine> ScreenAfter(display::Adapter adapter, const std::string& keys) {
  // Each key gets a batch of its own, so no two are typed together, and each batch carries the
  // time 0. The keys "a_" thus make three batches: the a, the space, and the empty one added after
  // the loop.
  std::vector<display::headless::Batch> script;
  for (const char c : keys) script.push_back({{display::headless::Char(c == '_' ? ' ' : c)}, 0});
  // This batch presses nothing and carries the time 1, which sets what follows apart from the
  // screens of time 0 that the loop below picks out.
  script.push_back({{}, 1});
  const display::headless::Result result =
      display::headless::RunScript(adapter, std::move(script), telskar::RunProgram);
  // Stays empty when no snapshot has time 0, which the caller must test before it reads the
  // machine.
  std::optional<display::Machine> screen;
  for (const display::headless::Snapshot& snapshot : result.snapshots) {
    // No break here: the screens passed on the way also have time 0, so each match replaces the
    // one before and the last remains.
    if (snapshot.time_ms == 0) screen = snapshot.machine;
  }
  return screen;
}

::testing::AssertionResult SameAsGolden(const display::Machine& m, const std::string& name) {
  // rfind with position 0 can match only at the start of the name. The five characters of the
  // prefix are then cut off, so "bits:pattern" loads "pattern".
  if (name.rfind("bits:", 0) == 0) {
    // The mode comes first, so that a bitmap is never compared while the machine shows text.
    if (m.mode != display::Mode::kGraphics) return ::testing::AssertionFailure() << "text mode";
    const std::vector<std::uint8_t> seen(m.bitmap.begin(), m.bitmap.end());
    return support::golden::SameBits(support::golden::LoadBitmap(name.substr(5)), seen);
  }
  const support::golden::TextScreen golden = support::golden::LoadText(name);
  if (m.mode != display::Mode::kText) return ::testing::AssertionFailure() << "graphics mode";
  // Equal values mean a mismatch: a mono golden on a colour machine gives true == true, a colour
  // golden on a monochrome one false == false.
  if ((golden.buffer == Buffer::kMono) == m.is_color()) {
    return ::testing::AssertionFailure() << "the screen stands in the other text buffer";
  }
  ::testing::AssertionResult cells = support::golden::SameCells(golden, m.text_buffer());
  // Handed on as it is, to keep the message that SameCells put into it.
  if (!cells) return cells;
  const support::golden::Cursor& want = golden.cursor;
  const display::Cursor& got = m.cursor;
  // A golden without a row leaves the position unchecked. One with a row must have a column too,
  // since both are read here or in the message.
  if (want.row && (got.row != *want.row || got.column != *want.column)) {
    return ::testing::AssertionFailure() << "cursor at row " << got.row << ", column " << got.column
                                         << ", not " << *want.row << ", " << *want.column;
  }
  // The line numbers count only for a visible cursor; a hidden one may have any shape.
  if (got.visible != want.visible ||
      (want.visible && (got.start_line != want.start_line || got.stop_line != want.stop_line))) {
    return ::testing::AssertionFailure()
           << "cursor " << (got.visible ? "visible" : "hidden") << " with lines " << got.start_line
           << "-" << got.stop_line << ", not as the golden screen";
  }
  return ::testing::AssertionSuccess();
}

// The keys are the whole row from the program's start, not those added since the step before.
struct Step {
  std::string keys;    // typed from the start
  std::string golden;  // the screen then: NAME.screen, or bits:NAME for NAME.bits
};

struct Journey {
  display::Adapter adapter;
  std::vector<Step> steps;
};

// Menu, alignment test, menu, colour test, menu, farewell; on a monochrome display the notice
// stands for the alignment test, and the menu drawn over it keeps its two dots.
const std::vector<Step> kColourJourney = {
    {"", "menu"},       {"a", "bits:alignment_panel"}, {"a_", "bits:pattern"},
    {"a__", "menu"},    {"a__c", "color_panel"},       {"a__c_", "chart"},
    {"a__c__", "menu"}, {"a__c__q", "farewell"},
};

class GoldenJourney : public ::testing::TestWithParam<Journey> {};

TEST_P(GoldenJourney, EveryScreenIsTheGoldenOne) {
  // Every step runs the program afresh, so a wrong screen in one step leaves no state behind for
  // the next.
  for (const Step& step : GetParam().steps) {
    const std::optional<display::Machine> shown = ScreenAfter(GetParam().adapter, step.keys);
    // ASSERT, because the next line dereferences the optional; a missing screen ends this
    // adapter's test, while a differing one lets the later steps run.
    ASSERT_TRUE(shown) << "no screen after the keys \"" << step.keys << "\"";
    EXPECT_TRUE(SameAsGolden(*shown, step.golden))
        << "after the keys \"" << step.keys << "\", golden " << step.golden;
  }
}

// The three colour adapters share one list of steps. The two monochrome ones have their own, which
// differ in the chart's golden.
INSTANTIATE_TEST_SUITE_P(Adapters, GoldenJourney,
                         ::testing::Values(Journey{display::Adapter::kCga, kColourJourney},
                                           Journey{display::Adapter::kEga, kColourJourney},
                                           Journey{display::Adapter::kVga, kColourJourney},
                                           Journey{display::Adapter::kMda,
                                                   {{"", "menu_mda"},
                                                    {"a", "notice"},
                                                    {"a_", "menu_over_notice"},
                                                    {"a_c", "color_panel_mda"},
                                                    {"a_c_", "chart_mda"},
                                                    {"a_c__", "menu_mda"},
                                                    {"a_c__q", "farewell_mda"}}},
                                           Journey{display::Adapter::kEgaMono,
                                                   {{"", "menu_mda"},
                                                    {"a", "notice"},
                                                    {"a_", "menu_over_notice"},
                                                    {"a_c", "color_panel_mda"},
                                                    {"a_c_", "chart_ega_mono"},
                                                    {"a_c__", "menu_mda"}}}),
                         [](const ::testing::TestParamInfo<Journey>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the hyphen of "ega-mono" has to be replaced. The
                           // std::string around the name makes == compare the text, not pointers.
                           return std::string(display::AdapterName(info.param.adapter)) ==
                                          "ega-mono"
                                      ? std::string("ega_mono")
                                      : std::string(display::AdapterName(info.param.adapter));
                         });

}  // namespace
