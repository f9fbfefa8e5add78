// One whole session on the headless front-end: the menu, the colour test, the alignment test
// (the pattern on a colour adapter, the notice on a monochrome one), the farewell. ctest runs it
// under valgrind memcheck as well, where no error and no leak may be reported.
#include <gtest/gtest.h>

#include "journey.h"
#include "screens.h"
#include "shell/program.h"
#include "support/run.h"

namespace {

using display::Adapter;
using display::headless::Batch;
using display::headless::Char;

class WholeSession : public testing::TestWithParam<Adapter> {};

TEST_P(WholeSession, VisitsEveryScreenAndSaysFarewell) {
  reliability::Journey journey;
  // c: panel, chart; a: panel, pattern (or the notice); a modifier; Esc at the menu quits.
  for (char c : std::string("cxxaxx")) journey.script.push_back(Batch{{Char(c)}, 20});
  journey.script.push_back(Batch{{display::headless::Modifier(), Char('\x1B')}, 20});
  const reliability::Prediction expected = reliability::Predict(GetParam(), journey);
  const auto run = display::headless::RunScript(GetParam(), journey.script, telskar::RunProgram);
  EXPECT_EQ(run.exit_code, 0) << run.message;
  ASSERT_EQ(run.snapshots.size(), expected.snapshots.size());
  for (std::size_t i = 0; i < run.snapshots.size(); ++i) {
    EXPECT_EQ(reliability::CheckScreen(expected.snapshots[i].screen, run.snapshots[i].machine,
                                       expected.snapshots[i].notice_dots),
              "")
        << "snapshot " << i << ", " << reliability::ScreenName(expected.snapshots[i].screen);
  }
  EXPECT_EQ(reliability::CheckScreen(reliability::Screen::kFarewell, run.final_machine), "");
}

INSTANTIATE_TEST_SUITE_P(ColourAndMonochrome, WholeSession,
                         testing::Values(Adapter::kCga, Adapter::kMda),
                         [](const testing::TestParamInfo<Adapter>& param) {
                           return std::string(display::AdapterName(param.param));
                         });

}  // namespace
