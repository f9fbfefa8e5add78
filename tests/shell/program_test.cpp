// The whole program on the headless front-end: the menu screen, the key rules of the menu loop,
// the farewell and the cursor shape it shows, the exit code, and repeated runs in one process.
#include "shell/program.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "alignment/alignment.h"
#include "display/chord.h"
#include "display/host.h"
#include "display/keys.h"
#include "display/machine.h"
#include "display/services.h"
#include "shell/flags.h"
#include "support/expected_screens.h"
#include "support/run.h"

namespace {

using display::Adapter;
using display::Machine;
using display::headless::Batch;
using display::headless::Char;
using display::headless::Extended;
using display::headless::Modifier;
using display::headless::Press;
using display::headless::Result;
using display::headless::Snapshot;
using support::BlankRowText;
using support::CompareRows;

const Press kEsc = Char('\x1B');

Result RunWith(std::vector<Batch> script, const std::vector<Press>& typed_before_start = {},
               Adapter adapter = Adapter::kCga) {
  return display::headless::RunScript(adapter, std::move(script), telskar::RunProgram,
                                      typed_before_start);
}

std::string Describe(const Press& press) {
  if (!press.buffered) return "a modifier";
  if (press.key.character != 0) return "character " + std::to_string(press.key.character);
  return "extended " + std::to_string(press.key.scan);
}

// The characters of the keys still in the buffer, oldest first.
std::string PendingCharacters(const Machine& machine) {
  std::string text;
  for (int i = 0; i < machine.pending_keys(); ++i) {
    text += static_cast<char>(machine.PeekKey(i)->character);
  }
  return text;
}

// The menu panel in rows 1-24 over a cleared screen: columns 79-80 and row 25 blank.
std::vector<std::string> MenuScreen() {
  std::vector<std::string> rows;
  for (const std::string& row : support::kMenuRows) rows.push_back(row + "  ");
  rows.push_back(BlankRowText());
  return rows;
}

const Snapshot* FirstPoll(const Result& result) {
  for (const Snapshot& s : result.snapshots) {
    if (s.kind == Snapshot::Kind::kPoll) return &s;
  }
  return nullptr;
}

const Snapshot* LastPoll(const Result& result) {
  const Snapshot* last = nullptr;
  for (const Snapshot& s : result.snapshots) {
    if (s.kind == Snapshot::Kind::kPoll) last = &s;
  }
  return last;
}

TEST(Program, ShowsTheMenuOverAClearedScreenWithTheCursorHidden) {
  const Result result = RunWith({{{Char('q')}}});
  ASSERT_EQ(result.exit_code, 0) << result.message;
  const Snapshot* menu = FirstPoll(result);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(CompareRows(menu->machine, 1, MenuScreen()), "");
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(menu->machine.AttributeAt(row, column), 0x07) << row << "," << column;
    }
  }
  EXPECT_EQ(menu->machine.mode, display::Mode::kText);
  EXPECT_FALSE(menu->machine.cursor.visible);
  EXPECT_EQ(menu->machine.cursor.row, 24);
  EXPECT_EQ(menu->machine.cursor.column, 79);
}

// After a quit key one further pending key is discarded; the rest stay in the buffer.
TEST(Program, QuitKeysInEitherCaseEndTheRunAndOneMorePendingKeyIsDiscarded) {
  for (const char key : {'q', 'Q', 'd', 'D', '\x1B'}) {
    SCOPED_TRACE("key " + std::to_string(key));
    const Result result = RunWith({{{Char(key), Char('x'), Char('y'), Char('z')}}});
    ASSERT_EQ(result.exit_code, 0) << result.message;
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.batches_left, 0U);
    EXPECT_EQ(PendingCharacters(result.final_machine), "yz");
  }
}

TEST(Program, AQuitKeyAloneLeavesTheBufferEmpty) {
  const Result result = RunWith({{{kEsc}}});
  ASSERT_EQ(result.exit_code, 0) << result.message;
  EXPECT_EQ(result.final_machine.pending_keys(), 0);
}

// Each key is followed by q, m and n in the same batch, and a second batch holds one more q.
// A key that does nothing lets that q quit (m discarded, n left pending, the second batch
// unused); a key that started a test would have its q and the rest discarded; a quit key
// would leave q, m and n (less one) pending.
TEST(Program, OtherKeysExtendedKeysAndModifiersDoNothing) {
  const std::vector<Press> keys = {
      Char('x'),      Char('b'),    Char('1'), Char(' '), Char('\r'),
      Char('\x03'),   Char('\x1A'), Char('{'), Char('@'), Char('`'),
      Extended(0x3B),  // F1
      Extended(0x2E),  // Alt+C
      Extended(0x1E),  // Alt+A
      Extended(0x10),  // Alt+Q
      Extended(0x20),  // Alt+D
      Extended(0x48),  // Up
      Extended(0x41),  // F7, whose scan code is the byte of "A"
      Extended(0x63),  // Ctrl+F6, whose scan code is the byte of "c"
      Extended(0x51),  // Page Down, whose scan code is the byte of "Q"
      Modifier(),
  };
  for (const Press& key : keys) {
    SCOPED_TRACE(Describe(key));
    const Result result = RunWith({{{key, Char('q'), Char('m'), Char('n')}}, {{Char('q')}}});
    ASSERT_EQ(result.exit_code, 0) << result.message;
    EXPECT_EQ(result.batches_left, 1U);
    EXPECT_EQ(PendingCharacters(result.final_machine), "n");
  }
}

// Each test key arrives with three quit keys behind it; two modifier presses follow (enough to
// end the two waits of a test that waits) and then q, x, y. The three quit keys must all be
// thrown away (one by the loop, the rest by the menu panel's drain), so the run reaches the last
// batch, where q quits, x goes as the one key after a quit key and y stays.
TEST(Program, KeysPendingAfterATestAreDiscardedAndTheMenuComesBack) {
  for (const char key : {'c', 'C', 'a', 'A'}) {
    SCOPED_TRACE(std::string("key ") + key);
    const Result result = RunWith({{{Char(key), Char('q'), Char('d'), kEsc}},
                                   {{Modifier()}},
                                   {{Modifier()}},
                                   {{Char('q'), Char('x'), Char('y')}}});
    ASSERT_EQ(result.exit_code, 0) << result.message;
    EXPECT_EQ(result.batches_left, 0U);
    EXPECT_EQ(PendingCharacters(result.final_machine), "y");
    // The menu drawn again after the test, over whatever the test left.
    const Snapshot* menu = LastPoll(result);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(CompareRows(menu->machine, 1, MenuScreen()), "");
    EXPECT_EQ(menu->machine.pending_keys(), 0);
  }
}

TEST(Program, AKeyPressedAfterATestsKeysSelectsAgain) {
  // Back at the menu after a test, a fresh q (in its own batch, after the menu is drawn) quits.
  const Result result = RunWith({{{Char('c')}},
                                 {{Modifier()}},
                                 {{Modifier()}},
                                 {{Char('a')}},
                                 {{Modifier()}},
                                 {{Modifier()}},
                                 {{Char('d')}}});
  ASSERT_EQ(result.exit_code, 0) << result.message;
  EXPECT_EQ(result.batches_left, 0U);
  EXPECT_EQ(result.final_machine.pending_keys(), 0);
}

TEST(Program, KeysTypedBeforeStartAreDrainedAndSelectNothing) {
  const Result result =
      RunWith({{{Char('q'), Char('z')}}}, {Char('q'), Char('d'), kEsc, Char('c'), Char('a')});
  ASSERT_EQ(result.exit_code, 0) << result.message;
  EXPECT_EQ(result.batches_left, 0U);
  EXPECT_EQ(result.final_machine.pending_keys(), 0);
  const Snapshot* menu = FirstPoll(result);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->machine.pending_keys(), 0);
  EXPECT_EQ(CompareRows(menu->machine, 1, MenuScreen()), "");
}

std::vector<std::string> FarewellScreen() {
  std::vector<std::string> rows(25, BlankRowText());
  rows[2] = std::string(19, ' ') + "Thank you for trying TELSKAR" + std::string(33, ' ');
  return rows;
}

// The end of a run: the farewell stays on the screen, the cursor at row 6, column 1, and the
// display services give the cursor back the shape it had at start-up.
TEST(Program, EndsOnTheFarewellWithTheStartUpCursorShapeRestored) {
  struct Case {
    Adapter adapter;
    int start_line, stop_line;
  };
  for (const Case& c : {Case{Adapter::kCga, 6, 7}, Case{Adapter::kMda, 11, 12}}) {
    SCOPED_TRACE(std::string(display::AdapterName(c.adapter)));
    const Result result = RunWith({{{Char('q')}}}, {}, c.adapter);
    ASSERT_EQ(result.exit_code, 0) << result.message;
    EXPECT_EQ(result.message, "");
    ASSERT_FALSE(result.snapshots.empty());
    const Snapshot& end = result.snapshots.back();
    ASSERT_EQ(end.kind, Snapshot::Kind::kEnd);
    EXPECT_EQ(CompareRows(end.machine, 1, FarewellScreen()), "");
    EXPECT_EQ(end.machine.mode, display::Mode::kText);
    EXPECT_EQ(end.machine.cursor.row, 6);
    EXPECT_EQ(end.machine.cursor.column, 1);
    EXPECT_TRUE(end.machine.cursor.visible);
    EXPECT_EQ(end.machine.cursor.start_line, c.start_line);
    EXPECT_EQ(end.machine.cursor.stop_line, c.stop_line);
    EXPECT_EQ(telskar::CursorStart, c.start_line);
    EXPECT_EQ(telskar::CursorStop, c.start_line);
  }
}

// A front-end whose user leaves at a screen of its own (a terminal's size notice, say) at the
// first look at the keys, with the menu up: the run ends as the user asked.
class LeavesAtOwnScreen : public display::headless::Headless {
 public:
  void TakeInput(Machine& machine) override {
    Headless::TakeInput(machine);
    throw display::RunEnd{0, "", /*leave=*/true};
  }
};

TEST(Program, LeavingAtAFrontEndsOwnScreenEndsOnTheFarewellAsAQuitKeyDoes) {
  Machine machine(Adapter::kCga);
  LeavesAtOwnScreen frontend;
  std::string message;
  const int exit_code =
      display::Run(machine, frontend, telskar::RunProgram, &message, telskar::ShowFarewell);
  ASSERT_EQ(exit_code, 0) << message;
  EXPECT_EQ(message, "");
  ASSERT_FALSE(frontend.snapshots().empty());
  const Snapshot& end = frontend.snapshots().back();
  ASSERT_EQ(end.kind, Snapshot::Kind::kEnd);
  EXPECT_EQ(CompareRows(end.machine, 1, FarewellScreen()), "");
  EXPECT_EQ(end.machine.cursor.row, 6);
  EXPECT_EQ(end.machine.cursor.column, 1);
  EXPECT_TRUE(end.machine.cursor.visible);
}

// Runs the program on a CGA machine whose byte 0x0461 holds start_byte (and 0x0460 stop_byte)
// when the program reads it; returns the exit code.
int RunWithCursorBytes(std::uint8_t start_byte, std::uint8_t stop_byte) {
  Machine machine(Adapter::kCga);
  display::headless::Headless frontend({{{Char('q')}}});
  std::string message;
  // Set before the run, as the BIOS left them; hiding the cursor at the start only adds bit 5.
  machine.bios_data[0x61] = start_byte;
  machine.bios_data[0x60] = stop_byte;
  const int exit_code = display::Run(machine, frontend, telskar::RunProgram, &message);
  EXPECT_EQ(message, "");
  return exit_code;
}

TEST(Program, SavesBothScanLinesFromTheStartLineByteCutToFiveBits) {
  struct Case {
    std::uint8_t byte;
    int line;
  };
  const Case cases[] = {{0x20, 0}, {0x26, 6}, {0x07, 7}, {0x0B, 11}, {0xFF, 31}, {0xE1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("byte " + std::to_string(c.byte));
    // The stop-line byte holds something else: it must not be read.
    ASSERT_EQ(RunWithCursorBytes(c.byte, 0x0D), 0);
    EXPECT_EQ(telskar::CursorStart, c.line);
    EXPECT_EQ(telskar::CursorStop, c.line);
  }
}

// The farewell up to EndProgram, which gives the cursor its start-up shape back: the screen
// blank but for the farewell line, the cursor shown one scan line tall at the saved start line.
TEST(Farewell, ShowsTheLineAndTheCursorAtTheSavedStartLineBeforeTheEnd) {
  for (const std::int16_t line : {std::int16_t{0}, std::int16_t{6}, std::int16_t{31}}) {
    SCOPED_TRACE("start line " + std::to_string(line));
    Machine machine(Adapter::kCga);
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) machine.SetCell(row, column, '#', 0x4F);
    }
    display::headless::Headless frontend;
    Machine seen = machine;
    std::string message;
    const int exit_code = display::Run(
        machine, frontend,
        [&] {
          SetColor(7, 0);
          telskar::CursorStart = line;
          telskar::CursorStop = line;
          telskar::ShowFarewell();
          seen = machine;
        },
        &message);
    ASSERT_EQ(exit_code, 0) << message;
    EXPECT_EQ(CompareRows(seen, 1, FarewellScreen()), "");
    EXPECT_EQ(seen.AttributeAt(1, 1), 0x07);
    EXPECT_EQ(seen.AttributeAt(25, 80), 0x07);
    EXPECT_TRUE(seen.cursor.visible);
    EXPECT_EQ(seen.cursor.start_line, line);
    EXPECT_EQ(seen.cursor.stop_line, line);
    EXPECT_EQ(seen.cursor.row, 6);
    EXPECT_EQ(seen.cursor.column, 1);
    // The BIOS's record of the shape matches what is shown.
    EXPECT_EQ(seen.bios_data[0x61], line);
  }
}

TEST(Farewell, FromTheGraphicsScreenReturnsToTheTextMode) {
  Machine machine(Adapter::kCga);
  display::headless::Headless frontend;
  Machine seen = machine;
  const int exit_code = display::Run(machine, frontend, [&] {
    SetGraphicsMode();
    DrawLine(0, 0, 639, 199);
    telskar::CursorStart = 6;
    telskar::CursorStop = 6;
    telskar::ShowFarewell();
    seen = machine;
  });
  ASSERT_EQ(exit_code, 0);
  EXPECT_EQ(seen.mode, display::Mode::kText);
  EXPECT_EQ(CompareRows(seen, 1, FarewellScreen()), "");
}

// Each run starts from the values of a freshly loaded program, whatever an earlier run or
// anything else left in the program-wide variables.
TEST(Program, RunsAgainInTheSameProcessFromFreshVariables) {
  const Result first = RunWith({{{Char('x')}}, {{Char('q')}}});
  ASSERT_EQ(first.exit_code, 0) << first.message;
  EXPECT_EQ(first.batches_left, 0U);
  EXPECT_EQ(telskar::Done, -1);
  EXPECT_EQ(telskar::TRUE, -1);
  EXPECT_EQ(telskar::FALSE, 0);

  // Left over as if from an earlier run: with Done still TRUE the menu would be skipped.
  telskar::GraphicsOk = -1;
  telskar::CursorStart = 3;
  const Result second = RunWith({{{Char('x')}}, {{Char('d')}}});
  ASSERT_EQ(second.exit_code, 0) << second.message;
  EXPECT_EQ(second.batches_left, 0U);
  EXPECT_EQ(telskar::GraphicsOk, 0);
  EXPECT_EQ(telskar::CursorStart, 6);
  EXPECT_EQ(CompareRows(second.snapshots.back().machine, 1, FarewellScreen()), "");
}

TEST(Program, TrueIsTheComplementOfFalse) {
  telskar::TRUE = 5;
  telskar::FALSE = 9;
  const Result result = RunWith({{{Char('q')}}});
  ASSERT_EQ(result.exit_code, 0) << result.message;
  EXPECT_EQ(telskar::FALSE, 0);
  EXPECT_EQ(telskar::TRUE, -1);
}

}  // namespace

// Keys as a keyboard reports them, each make and break in a batch of its own 100 ms after the
// program next waits or idles: a chord is one press, at the key's make, and a lone modifier is
// a press at its release.
std::vector<Batch> OneByOne(const std::vector<Press>& presses) {
  std::vector<Batch> batches;
  batches.reserve(presses.size());
  for (const Press& press : presses) batches.push_back(Batch{{press}, 100});
  return batches;
}

std::vector<Batch> Joined(std::vector<std::vector<Batch>> parts) {
  std::vector<Batch> script;
  for (auto& part : parts) script.insert(script.end(), part.begin(), part.end());
  return script;
}

TEST(Program, AChordAtAPanelIsOnePressAndTheTestScreenIsShown) {
  struct Case {
    const char* modifier;
    const char* key;
  };
  const Case cases[] = {
      {"ShiftLeft", "KeyX"},     {"ShiftRight", "KeyC"}, {"ControlLeft", "KeyC"},
      {"AltLeft", "KeyX"},       {"MetaLeft", "KeyA"},   {"ContextMenu", "KeyQ"},
      {"ControlRight", "Pause"},
  };
  for (const char menu_key : {'a', 'c'}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(1, menu_key) + ": " + c.modifier + "+" + c.key);
      // The panel; the chord (modifier down, key down and up, modifier up); a space ends the
      // test screen; q quits.
      const Result result = RunWith(Joined({{Batch{{Char(menu_key)}, 0}},
                                            OneByOne(display::headless::Chord(c.modifier, c.key)),
                                            OneByOne({Char(' '), Char('q')})}));
      ASSERT_EQ(result.exit_code, 0) << result.message;
      EXPECT_EQ(result.batches_left, 0U);
      const auto waits = result.Waits();
      ASSERT_EQ(waits.size(), 2U);
      // The panel ends when the key goes down, the second of the chord's edges: 200 ms on.
      EXPECT_EQ(waits[1]->time_ms - waits[0]->time_ms, 200);
    }
  }
}

TEST(Program, AChordThatEndsATestScreenDoesNotActAtTheMenu) {
  // Shift+C, Shift+A and Ctrl+A at the colour chart: the C or A ends the chart and is the key the
  // menu loop takes away; the menu starts no test. Then q quits.
  const std::pair<const char*, const char*> chords[] = {
      {"ShiftLeft", "KeyC"}, {"ShiftRight", "KeyA"}, {"ControlLeft", "KeyA"}};
  for (const auto& [modifier, key] : chords) {
    SCOPED_TRACE(std::string(modifier) + "+" + key);
    const Result result =
        RunWith(Joined({OneByOne({Char('c'), Char(' ')}),
                        OneByOne(display::headless::Chord(modifier, key)), OneByOne({Char('q')})}));
    ASSERT_EQ(result.exit_code, 0) << result.message;
    EXPECT_EQ(result.batches_left, 0U);
    EXPECT_EQ(result.Waits().size(), 2U);
    const Snapshot* menu = LastPoll(result);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(CompareRows(menu->machine, 1, MenuScreen()), "");
  }
}

TEST(Program, ALoneModifierEndsAWaitAtItsReleaseAndDoesNothingAtTheMenu) {
  for (const char* modifier : {"ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft",
                               "AltRight", "MetaLeft", "MetaRight", "ContextMenu"}) {
    SCOPED_TRACE(modifier);
    const std::vector<Press> lone = display::headless::Lone(modifier);
    // At the menu (nothing), then at the colour panel and the chart (one press each, at the
    // release), then q.
    const Result result = RunWith(Joined({OneByOne(lone), OneByOne({Char('c')}), OneByOne(lone),
                                          OneByOne(lone), OneByOne({Char('q')})}));
    ASSERT_EQ(result.exit_code, 0) << result.message;
    EXPECT_EQ(result.batches_left, 0U);
    const auto waits = result.Waits();
    ASSERT_EQ(waits.size(), 2U);
    // The chart is drawn at the panel's release, 200 ms after the panel.
    EXPECT_EQ(waits[1]->time_ms - waits[0]->time_ms, 200);
  }
}

TEST(Program, AReleaseWhosePressWasNotSeenIsNothing) {
  // The Enter that started the program comes up at the menu, a Shift that went down before the
  // start comes up at the colour panel: neither is a press; the space then ends the panel.
  const display::ScanKey enter = display::keys::KeyByCode("Enter")->Scan();
  const display::ScanKey shift = display::keys::KeyByCode("ShiftLeft")->Scan();
  const Result result = RunWith(
      Joined({OneByOne({display::headless::Break(enter), Char('c'), display::headless::Break(shift),
                        Char(' '), Char(' '), Char('q')})}));
  ASSERT_EQ(result.exit_code, 0) << result.message;
  EXPECT_EQ(result.batches_left, 0U);
  const auto waits = result.Waits();
  ASSERT_EQ(waits.size(), 2U);
  EXPECT_EQ(waits[1]->time_ms - waits[0]->time_ms, 200);
}
