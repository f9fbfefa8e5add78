// The end-to-end tools' own drawing of the golden screens (tests/e2e/golden_reference.h): which
// golden screen a row of keys leads to, and the renderer's picture of the headless run held to
// that drawing on every screen of the colour journey.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "display/renderer.h"
#include "golden_reference.h"
#include "shell/program.h"
#include "support/run.h"

namespace {

TEST(GoldenAfterKeys, FollowsTheMenuAndEachScreensKey) {
  struct Case {
    display::Adapter adapter;
    std::string keys;
    std::optional<std::string> golden;
  };
  const Case cases[] = {
      {display::Adapter::kCga, "", "menu"},
      {display::Adapter::kCga, "a", "bits:alignment_panel"},
      {display::Adapter::kVga, "A+", "bits:pattern"},
      {display::Adapter::kCga, "a__", "menu"},
      {display::Adapter::kEga, "c", "color_panel"},
      {display::Adapter::kCga, "c_", "chart"},
      {display::Adapter::kCga, "x_+c", "color_panel"},  // keys that choose nothing at the menu
      {display::Adapter::kCga, "c__a", "bits:alignment_panel"},
      {display::Adapter::kCga, "c__q", std::nullopt},  // the farewell
      {display::Adapter::kCga, "~", std::nullopt},
      {display::Adapter::kCga, "[ac]", std::nullopt},  // typed together: not followed
      {display::Adapter::kMda, "", "menu_mda"},
      {display::Adapter::kMda, "a", "notice"},
      {display::Adapter::kEgaMono, "a_", "menu_over_notice"},
      {display::Adapter::kMda, "a_c", "color_panel_mda"},
      {display::Adapter::kMda, "a_c_", std::nullopt},  // the monochrome chart is not drawn here
      {display::Adapter::kMda, "a_c__", "menu_mda"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(e2e::GoldenAfter(c.adapter, c.keys), c.golden) << "keys \"" << c.keys << "\"";
  }
}

// The screen after each key, as the program's headless run shows it (the last screen of time 0).
display::Machine ScreenAfter(display::Adapter adapter, const std::string& keys) {
  std::vector<display::headless::Batch> script;
  for (const char c : keys) script.push_back({{display::headless::Char(c == '_' ? ' ' : c)}, 0});
  script.push_back({{}, 1});
  const display::headless::Result result =
      display::headless::RunScript(adapter, std::move(script), telskar::RunProgram);
  display::Machine screen = result.final_machine;
  for (const display::headless::Snapshot& snapshot : result.snapshots) {
    if (snapshot.time_ms == 0) screen = snapshot.machine;
  }
  return screen;
}

TEST(GoldenPicture, TheRenderersPictureOfEachJourneyScreen) {
  struct Case {
    display::Adapter adapter;
    std::string keys;
  };
  const Case cases[] = {{display::Adapter::kCga, ""},      {display::Adapter::kCga, "a"},
                        {display::Adapter::kCga, "a_"},    {display::Adapter::kCga, "a__c"},
                        {display::Adapter::kCga, "a__c_"}, {display::Adapter::kMda, ""},
                        {display::Adapter::kMda, "a"},     {display::Adapter::kMda, "a_"},
                        {display::Adapter::kMda, "a_c"}};
  for (const Case& c : cases) {
    const std::optional<std::string> golden = e2e::GoldenAfter(c.adapter, c.keys);
    ASSERT_TRUE(golden);
    const display::Picture want = e2e::GoldenPicture(*golden);
    const display::Picture got =
        display::Render(ScreenAfter(c.adapter, c.keys), display::BlinkPhase{});
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    long differing = 0;
    for (std::size_t i = 0; i < want.pixels.size(); ++i) {
      differing += !(want.pixels[i] == got.pixels[i]);
    }
    EXPECT_EQ(differing, 0) << "pixels of the renderer's picture after \"" << c.keys
                            << "\" that are not the golden " << *golden;
  }
}

TEST(GoldenPicture, BrownIsBrown) {
  // The " Brown " cell of row 6 begins with a blank in column 60: all background, colour 6.
  const display::Picture chart = e2e::GoldenPicture("chart");
  const display::Rgb at = chart.At(8 * 59, 8 * 5);
  EXPECT_EQ((display::Rgb{0xAA, 0x55, 0x00}), at);
}

}  // namespace
