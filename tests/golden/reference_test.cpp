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
      {display::Adapter::kCga, "cXC", "menu"},  // a chord is one press: Shift+C ends the chart
      {display::Adapter::kCga, "c__q", "farewell"},
      {display::Adapter::kVga, "~", "farewell"},
      {display::Adapter::kCga, "[qc]", "farewell"},  // the key after a quit is taken away
      {display::Adapter::kCga, "q_", std::nullopt},  // keys after the end: not followed
      // Keys typed together: the menu takes them in turn, and a key already pending when a wait
      // begins does not end it.
      {display::Adapter::kCga, "[ac]", "bits:alignment_panel"},
      {display::Adapter::kCga, "[xc]", "color_panel"},
      {display::Adapter::kCga, "[c_]", "color_panel"},
      {display::Adapter::kCga, "[c_]_", "chart"},
      {display::Adapter::kCga, "[c_]__", "menu"},
      {display::Adapter::kCga, "c[_c]", "chart"},  // the panel's key taken, the C left pending
      {display::Adapter::kCga, "c[_c]_", "menu"},  // ... and drained by the menu
      {display::Adapter::kCga, "c[+c]_a", "bits:alignment_panel"},
      {display::Adapter::kCga, "[xxxxxxxxxxxxxxxx]", std::nullopt},  // more than the buffer
      {display::Adapter::kCga, "[]", std::nullopt},
      {display::Adapter::kMda, "", "menu_mda"},
      {display::Adapter::kMda, "a", "notice"},
      {display::Adapter::kEgaMono, "a_", "menu_over_notice"},
      {display::Adapter::kMda, "a_c", "color_panel_mda"},
      {display::Adapter::kMda, "a_c_", "chart_mda"},
      {display::Adapter::kEgaMono, "c_", "chart_ega_mono"},
      {display::Adapter::kMda, "a_c__", "menu_mda"},
      {display::Adapter::kMda, "a_q", "farewell_mda"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(e2e::GoldenAfter(c.adapter, c.keys), c.golden) << "keys \"" << c.keys << "\"";
  }
}

// The screen after the keys (keys in [ ] typed together), as the program's headless run shows
// it: the last screen of time 0, or the machine at the end where the keys quit.
display::Machine ScreenAfter(display::Adapter adapter, const std::string& keys) {
  std::vector<display::headless::Batch> script;
  bool together = false;
  for (const char c : keys) {
    if (c == '[' || c == ']') {
      together = c == '[';
      if (together) script.push_back({});
      continue;
    }
    const display::headless::Press press = c == '+'   ? display::headless::Modifier()
                                           : c == '~' ? display::headless::Char('\x1B')
                                                      : display::headless::Char(c == '_' ? ' ' : c);
    if (!together) script.push_back({});
    script.back().presses.push_back(press);
  }
  script.push_back({{}, 1});
  const display::headless::Result result =
      display::headless::RunScript(adapter, std::move(script), telskar::RunProgram);
  if (result.exit_code == 0) return result.final_machine;  // quit: the farewell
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
  const Case cases[] = {
      {display::Adapter::kCga, ""},       {display::Adapter::kCga, "a"},
      {display::Adapter::kCga, "a_"},     {display::Adapter::kCga, "a__c"},
      {display::Adapter::kCga, "a__c_"},  {display::Adapter::kCga, "[c_]_"},
      {display::Adapter::kCga, "c__q"},   {display::Adapter::kMda, ""},
      {display::Adapter::kMda, "a"},      {display::Adapter::kMda, "a_"},
      {display::Adapter::kMda, "a_c"},    {display::Adapter::kMda, "a_c_"},
      {display::Adapter::kEgaMono, "c_"}, {display::Adapter::kMda, "q"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> golden = e2e::GoldenAfter(c.adapter, c.keys);
    ASSERT_TRUE(golden) << c.keys;
    const display::Machine machine = ScreenAfter(c.adapter, c.keys);
    // Both phases of the cursor's blink, where it shows (the farewell's).
    for (const bool cursor_lit : {true, false}) {
      const display::Picture want = e2e::GoldenPicture(*golden, cursor_lit);
      const display::Picture got = display::Render(machine, display::BlinkPhase{true, cursor_lit});
      ASSERT_EQ(got.width, want.width);
      ASSERT_EQ(got.height, want.height);
      long differing = 0;
      for (std::size_t i = 0; i < want.pixels.size(); ++i) {
        differing += !(want.pixels[i] == got.pixels[i]);
      }
      EXPECT_EQ(differing, 0) << "pixels of the renderer's picture after \"" << c.keys
                              << "\" that are not the golden " << *golden
                              << (cursor_lit ? ", cursor lit" : ", cursor dark");
    }
    EXPECT_EQ(e2e::GoldenCursorShows(*golden), golden->rfind("farewell", 0) == 0) << *golden;
  }
}

TEST(GoldenPicture, BrownIsBrown) {
  // The " Brown " cell of row 6 begins with a blank in column 60: all background, colour 6.
  const display::Picture chart = e2e::GoldenPicture("chart");
  const display::Rgb at = chart.At(8 * 59, 8 * 5);
  EXPECT_EQ((display::Rgb{0xAA, 0x55, 0x00}), at);
}

// The monochrome monitor's looks on the chart, at literal levels: 18B830 normal, 70FF80 bright.
TEST(GoldenPicture, TheMonochromeChartsLooks) {
  const display::Picture chart = e2e::GoldenPicture("chart_mda");
  const display::Rgb normal{0x18, 0xB8, 0x30}, bright{0x70, 0xFF, 0x80}, dark{0, 0, 0};
  // The top-left pixel of a cell (row, column), line `line` of its 14.
  const auto at = [&](int row, int column, int line = 0) {
    return chart.At(9 * (column - 1), 14 * (row - 1) + line);
  };
  EXPECT_EQ(normal, at(3, 6));        // the title, 70h: reverse, its blank all lit ground
  EXPECT_EQ(normal, at(7, 21, 13));   // blue on black, 01h: underlined, at the normal level
  EXPECT_EQ(dark, at(7, 21, 12));     // ... on its last line only
  EXPECT_EQ(bright, at(15, 21, 13));  // light blue on black, 09h: underlined, bright
  EXPECT_EQ(bright, at(15, 67, 13));  // light blue on light grey, 79h: underlined, not reverse
  EXPECT_EQ(dark, at(8, 21, 13));     // green on black, 02h: no underline
  // Grey on black, 08h, is blank: the whole " Black " cell of row 14 dark.
  long lit = 0;
  for (int y = 14 * 13; y < 14 * 14; ++y) {
    for (int x = 9 * 20; x < 9 * 27; ++x) lit += !(chart.At(x, y) == dark);
  }
  EXPECT_EQ(lit, 0);
  // M, D, A where the colour display's title says CGA: the mono buffer's own letters.
  EXPECT_NE(e2e::GoldenPicture("chart_mda").pixels, e2e::GoldenPicture("chart_ega_mono").pixels);
}

// The farewell's cursor: lines 6-7 of row 6, column 1, in the cell's light grey, and only in the
// lit phase.
TEST(GoldenPicture, TheFarewellsCursor) {
  const display::Picture lit = e2e::GoldenPicture("farewell", true);
  const display::Picture dark = e2e::GoldenPicture("farewell", false);
  const display::Rgb grey{0xAA, 0xAA, 0xAA}, black{0, 0, 0};
  for (int x = 0; x < 8; ++x) {
    for (int line = 0; line < 8; ++line) {
      EXPECT_EQ(line >= 6 ? grey : black, lit.At(x, 40 + line)) << x << "," << line;
      EXPECT_EQ(black, dark.At(x, 40 + line)) << x << "," << line;
    }
  }
  // On the monochrome display lines 11-12 of the 14, across all nine pixels of the cell.
  const display::Picture mono = e2e::GoldenPicture("farewell_mda", true);
  EXPECT_EQ((display::Rgb{0x18, 0xB8, 0x30}), mono.At(8, 14 * 5 + 11));
  EXPECT_EQ(black, mono.At(8, 14 * 5 + 13));
}

}  // namespace
