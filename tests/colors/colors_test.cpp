// The colour chart on the headless front-end: its finished screen cell by cell against a screen
// built here from the chart's tables, its keys and its return state; and the colour names.
#include "colors/colors.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/cp437.h"
#include "display/host.h"
#include "display/keys.h"
#include "display/services.h"
#include "shell/panels.h"
#include "shell/program.h"
#include "support/run.h"

namespace {

namespace hl = display::headless;
using display::Adapter;
using display::Machine;

// The tables the expected screen is built from.

// The colour names, each with where it lands as a row label in row 6 + number.
struct NameEntry {
  std::int16_t number;
  std::string_view text;
  int length;
  int label_first, label_last;  // columns of the row label
  int blanks_first, blanks;     // the zone step's blanks after it, up to column 14
};
constexpr NameEntry kNames[] = {
    {0, " Black ", 7, 4, 10, 11, 4},      {1, " Blue ", 6, 4, 9, 10, 5},
    {2, " Green ", 7, 4, 10, 11, 4},      {3, " Cyan ", 6, 4, 9, 10, 5},
    {4, " Red ", 5, 4, 8, 9, 6},          {5, " Purple ", 8, 4, 11, 12, 3},
    {6, " Brown ", 7, 4, 10, 11, 4},      {7, " White ", 7, 4, 10, 11, 4},
    {8, " Grey ", 6, 4, 9, 10, 5},        {9, " LtBlue ", 8, 4, 11, 12, 3},
    {10, " LtGreen ", 9, 4, 12, 13, 2},   {11, " LtCyan ", 8, 4, 11, 12, 3},
    {12, " LtRed ", 7, 4, 10, 11, 4},     {13, " LtPurple ", 10, 4, 13, 14, 1},
    {14, " LtYellow ", 10, 4, 13, 14, 1}, {15, " LtWhite ", 9, 4, 12, 13, 2},
};

// The fixed pieces of every colour row, each in the row colour on its background.
struct Span {
  int first, last;
  std::string_view text;
  int background;
};
constexpr Span kRowSpans[] = {
    {1, 3, "\xBA  ", 4},    {15, 20, "  on  ", 4},     {21, 27, " Black ", 0},
    {28, 33, " Blue ", 1},  {34, 40, " Green ", 2},    {41, 46, " Cyan ", 3},
    {47, 51, " Red ", 4},   {52, 59, " Purple ", 5},   {60, 66, " Brown ", 6},
    {67, 73, " White ", 7}, {74, 80, "      \xBA", 7},
};

constexpr std::string_view kTitle =
    "  All 128 Pairs of CGA Displayable Foreground and Background Colors  ";
constexpr std::string_view kPrompt = " press any key to quit.... ";
const std::string kFrameRow = "\xBA" + std::string(78, ' ') + "\xBA";

bool IsMonochrome(Adapter adapter) {
  return !display::IsColor(adapter);
}

// The attribute byte that SetColor gives for fg on bg. A monochrome EGA keeps a background only
// for the reverse pairs, black (0 or its bright 8) on light grey; every other pair loses it.
std::uint8_t AttributeFor(Adapter adapter, int fg, int bg) {
  int background = bg % 8;
  const bool reverse = fg % 8 == 0 && background == 7;
  if (adapter == Adapter::kEgaMono && !reverse) background = 0;
  return static_cast<std::uint8_t>((fg > 15 ? 128 : 0) + 16 * background + fg % 16);
}

// Screens.

struct Cell {
  std::uint8_t character = 0;
  std::uint8_t attribute = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class Screen {
 public:
  // Writes text from (row, first); every cell written at least once counts as specified.
  void Put(int row, int first, std::string_view text, std::uint8_t attribute) {
    for (std::size_t k = 0; k < text.size(); ++k) {
      const int column = first + static_cast<int>(k);
      ASSERT_TRUE(row >= 1 && row <= 25 && column >= 1 && column <= 80)
          << "the expected screen runs off at row " << row << ", column " << column;
      cells_[Index(row, column)] = Cell{static_cast<std::uint8_t>(text[k]), attribute};
      set_[Index(row, column)] = true;
    }
  }
  // A buffer write: the character only; the attribute stays.
  void Poke(int row, int column, std::uint8_t character) {
    ASSERT_TRUE(set_[Index(row, column)]) << "poke into an unspecified cell";
    cells_[Index(row, column)].character = character;
  }
  const Cell& At(int row, int column) const { return cells_[Index(row, column)]; }
  bool IsSet(int row, int column) const { return set_[Index(row, column)]; }

  static Screen Of(const Machine& m) {
    Screen s;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        s.cells_[Index(row, column)] = Cell{m.CharAt(row, column), m.AttributeAt(row, column)};
        s.set_[Index(row, column)] = true;
      }
    }
    return s;
  }

 private:
  static std::size_t Index(int row, int column) {
    return static_cast<std::size_t>(row - 1) * 80 + static_cast<std::size_t>(column - 1);
  }
  std::array<Cell, 2000> cells_{};
  std::array<bool, 2000> set_{};
};

std::string Describe(const Cell& cell) {
  char hex[32];
  std::snprintf(hex, sizeof hex, " (%3d) attr 0x%02X", cell.character, cell.attribute);
  return "'" + display::Cp437ToUtf8(std::string(1, static_cast<char>(cell.character))) + "'" + hex;
}

// Every differing cell, expected beside observed; empty when the screens agree.
std::string CompareScreens(const Screen& expected, const Screen& observed) {
  std::string report;
  int differing = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (expected.At(row, column) == observed.At(row, column)) continue;
      if (++differing <= 60) {
        char where[32];
        std::snprintf(where, sizeof where, "row %2d col %2d: ", row, column);
        report += std::string(where) + "expected " + Describe(expected.At(row, column)) +
                  "  observed " + Describe(observed.At(row, column)) + "\n";
      }
    }
  }
  if (differing > 60) report += "... " + std::to_string(differing - 60) + " more cells differ\n";
  return report;
}

// The chart as it stands after its last buffer write, built from the finished-screen table,
// the row layout for every row colour and the buffer writes.
Screen ExpectedChart(Adapter adapter) {
  Screen s;
  const std::uint8_t normal = AttributeFor(adapter, 7, 0);
  const std::string border(78, '\xCD');

  s.Put(1, 1, "\xC9", normal);  // the cell keeps what the clear and the panel left: 7 on 0
  s.Put(1, 2, border, normal);
  s.Put(1, 80, "\xBB", normal);
  for (int row : {2, 4, 5, 22, 23, 24}) s.Put(row, 1, kFrameRow, normal);
  s.Put(3, 1, "\xBA    ", normal);
  s.Put(3, 6, kTitle, AttributeFor(adapter, 0, 15));
  s.Put(3, 75, "     \xBA", normal);

  for (const NameEntry& name : kNames) {
    const int fg = name.number;
    const int row = 6 + fg;
    EXPECT_EQ(name.text.size(), static_cast<std::size_t>(name.length)) << name.text;
    EXPECT_EQ(name.label_last, name.label_first + name.length - 1) << name.text;
    EXPECT_EQ(name.blanks_first + name.blanks - 1, 14) << name.text;
    s.Put(row, name.label_first, name.text, AttributeFor(adapter, fg, 4));
    s.Put(row, name.blanks_first, std::string(static_cast<std::size_t>(name.blanks), ' '),
          AttributeFor(adapter, fg, 4));
    for (const Span& span : kRowSpans) {
      EXPECT_EQ(static_cast<std::size_t>(span.last - span.first + 1), span.text.size());
      s.Put(row, span.first, span.text, AttributeFor(adapter, fg, span.background));
    }
  }

  s.Put(25, 1, "\xC8", normal);
  s.Put(25, 2, std::string(48, '\xCD'), normal);
  s.Put(25, 50, kPrompt, normal);
  s.Put(25, 77, std::string(3, '\xCD'), normal);
  s.Put(25, 80, "\xBC", normal);

  if (IsMonochrome(adapter)) {
    s.Poke(3, 25, 'M');
    s.Poke(3, 26, 'D');
    s.Poke(3, 27, 'A');
  }
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      EXPECT_TRUE(s.IsSet(row, column))
          << "the tables leave row " << row << ", column " << column << " unspecified";
    }
  }
  return s;
}

// Runs.

// One run of the chart by itself, with the machine as RunColorChart left it.
struct ChartRun {
  int exit_code = -1;
  std::string message;
  std::vector<hl::Snapshot> snapshots;
  std::vector<const hl::Snapshot*> waits;
  std::optional<Machine> on_return;
};

ChartRun RunChartAlone(Adapter adapter, std::vector<hl::Batch> script) {
  Machine machine(adapter);
  hl::Headless frontend(std::move(script));
  ChartRun run;
  run.exit_code = display::Run(
      machine, frontend,
      [&] {
        telskar::RunColorChart();
        run.on_return = machine;
      },
      &run.message);
  run.snapshots = frontend.snapshots();
  for (const hl::Snapshot& snapshot : run.snapshots) {
    if (snapshot.kind == hl::Snapshot::Kind::kWait) run.waits.push_back(&snapshot);
  }
  return run;
}

std::vector<hl::Batch> TwoKeys() {
  return {{hl::Typed("x")}, {hl::Typed("y")}};
}

struct AdapterCase {
  Adapter adapter;
  std::string_view title_letters;  // row 3, columns 25-27
};
constexpr AdapterCase kAdapters[] = {
    {Adapter::kCga, "CGA"}, {Adapter::kEga, "CGA"},     {Adapter::kVga, "CGA"},
    {Adapter::kMda, "MDA"}, {Adapter::kEgaMono, "MDA"},
};

TEST(ColorChart, FinishedScreenMatchesTheTablesCellByCell) {
  for (const AdapterCase& c : kAdapters) {
    SCOPED_TRACE(std::string("adapter ") + std::string(display::AdapterName(c.adapter)));
    const ChartRun run = RunChartAlone(c.adapter, TwoKeys());
    ASSERT_EQ(run.exit_code, 0) << run.message;
    ASSERT_EQ(run.waits.size(), 2U) << "the chart waits on its panel and on the chart";
    const Machine& shown = run.waits.back()->machine;
    const std::string diff = CompareScreens(ExpectedChart(c.adapter), Screen::Of(shown));
    EXPECT_TRUE(diff.empty()) << "cells that differ:\n" << diff;

    // The same facts in their own words, so a failure names them plainly.
    std::string letters;
    for (int column = 25; column <= 27; ++column) {
      letters += static_cast<char>(shown.CharAt(3, column));
    }
    EXPECT_EQ(letters, c.title_letters);
    EXPECT_EQ(shown.RowText(1), "╔" + display::Cp437ToUtf8(std::string(78, '\xCD')) + "╗")
        << "the top border must stay in row 1: nothing may scroll";
    for (int row : {1, 25}) {
      for (int column : {1, 80}) {
        EXPECT_EQ(shown.AttributeAt(row, column), 0x07) << "corner " << row << "," << column;
      }
    }
  }
}

TEST(ColorChart, EgaMonoKeepsBackgroundsOnlyForReversePairs) {
  const ChartRun run = RunChartAlone(Adapter::kEgaMono, TwoKeys());
  ASSERT_EQ(run.exit_code, 0) << run.message;
  const Machine& shown = run.waits.back()->machine;
  // Spot checks of the rule: the title and black on light grey stay reverse; a coloured
  // background under any other foreground is gone, light grey on light grey included.
  struct Probe {
    int row, column;
    std::uint8_t attribute;
    const char* what;
  };
  const Probe probes[] = {
      {3, 6, 0x70, "title, black on bright white"},
      {6, 67, 0x70, "black on light grey cell"},
      {14, 70, 0x78, "dark grey on light grey cell"},
      {6, 1, 0x00, "row start, black on red"},
      {10, 48, 0x04, "red on red cell"},
      {13, 80, 0x07, "light grey on light grey row end"},
      {21, 30, 0x0F, "bright white on blue cell"},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(shown.AttributeAt(p.row, p.column), p.attribute) << p.what;
  }
}

// 7 on 0 with border 0, the cursor hidden: the colours the chart must leave behind it. The
// title's bright background reaches the border setting; it must not stay there.
void ExpectPlainColours(const Machine& m) {
  EXPECT_FALSE(m.cursor.visible);
  EXPECT_EQ(m.foreground, 7);
  EXPECT_EQ(m.background, 0);
  EXPECT_EQ(m.border, 0);
  EXPECT_EQ(m.attribute, 0x07);
  EXPECT_EQ(m.border_register, 0);
}

TEST(ColorChart, LastWaitHasCursorAtPromptEndAndPlainColours) {
  for (const AdapterCase& c : kAdapters) {
    SCOPED_TRACE(std::string("adapter ") + std::string(display::AdapterName(c.adapter)));
    const ChartRun run = RunChartAlone(c.adapter, TwoKeys());
    ASSERT_EQ(run.waits.size(), 2U) << run.message;
    const Machine& shown = run.waits.back()->machine;
    EXPECT_EQ(shown.cursor.row, 25);
    EXPECT_EQ(shown.cursor.column, 77);
    ExpectPlainColours(shown);
  }
}

TEST(ColorChart, ReturnsWithAClearedScreenIn7On0AndBorder0) {
  for (const AdapterCase& c : kAdapters) {
    SCOPED_TRACE(std::string("adapter ") + std::string(display::AdapterName(c.adapter)));
    const ChartRun run = RunChartAlone(c.adapter, TwoKeys());
    ASSERT_TRUE(run.on_return.has_value()) << run.message;
    const Machine& m = *run.on_return;
    Screen blank;
    for (int row = 1; row <= 25; ++row) blank.Put(row, 1, std::string(80, ' '), 0x07);
    const std::string diff = CompareScreens(blank, Screen::Of(m));
    EXPECT_TRUE(diff.empty()) << "cells that differ:\n" << diff;
    EXPECT_EQ(m.mode, display::Mode::kText);
    EXPECT_EQ(m.cursor.row, 1);
    EXPECT_EQ(m.cursor.column, 1);
    ExpectPlainColours(m);
  }
}

std::string KeyName(const std::optional<display::Key>& key) {
  if (!key) return "none";
  return "char " + std::to_string(key->character) + " scan " + std::to_string(key->scan);
}

TEST(ColorChart, KeyThatEndsTheChartIsStillPendingOnReturn) {
  const auto f1 =
      display::keys::SpecialKey(display::keys::Special::kF1, display::keys::Modifier::kNone);
  ASSERT_TRUE(f1.has_value());
  struct Case {
    const char* what;
    std::vector<hl::Batch> script;
    std::vector<display::Key> pending;  // on return, oldest first
  };
  const std::vector<Case> cases = {
      {"ordinary key", TwoKeys(), {display::keys::CharacterKey('y')}},
      {"Esc", {{hl::Typed("x")}, {{hl::Char('\x1B')}}}, {display::keys::CharacterKey(27)}},
      {"menu letter", {{hl::Typed("x")}, {hl::Typed("c")}}, {display::keys::CharacterKey('c')}},
      {"extended key", {{hl::Typed("x")}, {{hl::Extended(f1->scan)}}}, {*f1}},
      // Shift alone ends the wait but leaves nothing in the buffer.
      {"modifier", {{hl::Typed("x")}, {{hl::Modifier()}}}, {}},
      // Two keys end the panel: one is taken, the other stays, and being already pending it
      // does not end the chart; the next press does.
      {"two keys on the panel",
       {{hl::Typed("xz")}, {hl::Typed("y")}},
       {display::keys::CharacterKey('z'), display::keys::CharacterKey('y')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChartRun run = RunChartAlone(Adapter::kCga, c.script);
    ASSERT_TRUE(run.on_return.has_value()) << run.exit_code << " " << run.message;
    EXPECT_EQ(run.waits.size(), 2U);
    const Machine& m = *run.on_return;
    ASSERT_EQ(m.pending_keys(), static_cast<int>(c.pending.size()));
    for (std::size_t k = 0; k < c.pending.size(); ++k) {
      EXPECT_EQ(KeyName(m.PeekKey(static_cast<int>(k))), KeyName(c.pending[k])) << "key " << k;
    }
  }
}

TEST(ColorChart, FirstWaitShowsTheColourPanelOnAClearedScreen) {
  for (const AdapterCase& c : kAdapters) {
    SCOPED_TRACE(std::string("adapter ") + std::string(display::AdapterName(c.adapter)));
    const ChartRun run = RunChartAlone(c.adapter, TwoKeys());
    ASSERT_EQ(run.waits.size(), 2U) << run.message;
    const Machine& shown = run.waits.front()->machine;
    Screen expected;
    for (int row = 1; row <= 25; ++row) expected.Put(row, 1, std::string(80, ' '), 0x07);
    for (int row = 1; row <= 24; ++row) {
      expected.Put(row, 1, telskar::ColorPanel[static_cast<std::size_t>(row - 1)], 0x07);
    }
    const std::string diff = CompareScreens(expected, Screen::Of(shown));
    EXPECT_TRUE(diff.empty()) << "cells that differ:\n" << diff;
    EXPECT_EQ(shown.cursor.row, 24);
    EXPECT_EQ(shown.cursor.column, 79);
  }
}

// The chart from the menu.

TEST(ColorChartFromMenu, KeyThatEndedTheChartSelectsNothing) {
  struct Case {
    const char* what;
    hl::Press key;
  };
  const Case cases[] = {
      {"q", hl::Char('q')},      {"Q", hl::Char('Q')}, {"d", hl::Char('d')},
      {"Esc", hl::Char('\x1B')}, {"c", hl::Char('c')}, {"a", hl::Char('a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // "c" at the menu, a key for the panel, the key that ends the chart, then "q" at the menu.
    const hl::Result result = hl::RunScript(
        Adapter::kCga, {{hl::Typed("c")}, {hl::Typed("x")}, {{c.key}}, {hl::Typed("q")}},
        telskar::RunProgram);
    EXPECT_EQ(result.exit_code, 0) << result.message;
    EXPECT_EQ(result.batches_left, 0U) << "the key that ended the chart acted as a menu choice";
    int waits = 0;
    std::size_t last_wait = 0;
    for (std::size_t k = 0; k < result.snapshots.size(); ++k) {
      if (result.snapshots[k].kind == hl::Snapshot::Kind::kWait) {
        ++waits;
        last_wait = k;
      }
    }
    EXPECT_EQ(waits, 2) << "only the chart's two waits: no second chart, no alignment test";
    // After the chart the menu is shown again, over the cleared screen, before "q" arrives.
    bool menu_shown = false;
    for (std::size_t k = last_wait + 1; k < result.snapshots.size() && !menu_shown; ++k) {
      const Machine& m = result.snapshots[k].machine;
      if (result.snapshots[k].kind != hl::Snapshot::Kind::kPoll) continue;
      bool all_rows = true;
      for (int row = 1; row <= 24; ++row) {
        const std::string_view panel_row = telskar::MenuPanel[static_cast<std::size_t>(row - 1)];
        std::string shown;
        for (int column = 1; column <= 78; ++column) {
          shown += static_cast<char>(m.CharAt(row, column));
        }
        if (shown != panel_row) all_rows = false;
      }
      menu_shown = all_rows && m.RowText(25) == std::string(80, ' ');
    }
    EXPECT_TRUE(menu_shown) << "the menu panel never showed after the chart";
  }
}

// ColorName.

TEST(ColorName, NamesEachColourNumber) {
  for (const NameEntry& name : kNames) {
    std::string_view text = "previous text";
    telskar::ColorName(name.number, text);
    EXPECT_EQ(text, name.text) << "colour " << name.number;
  }
}

TEST(ColorName, LeavesTheStringAloneOutsideZeroToFifteen) {
  // 256 and 271 share their low byte with 0 and 15: a narrowed comparison would name them.
  const std::int16_t outside[] = {-1, 16, 17, 255, 256, 271, -256, -241, 32767, -32768};
  for (std::int16_t n : outside) {
    std::string_view text = "previous text";
    telskar::ColorName(n, text);
    EXPECT_EQ(text, "previous text") << "number " << n;
    std::string_view empty;
    telskar::ColorName(n, empty);
    EXPECT_EQ(empty, "") << "number " << n;
  }
}

}  // namespace
