// The two waits of the alignment test and the keys they leave: a press ends a wait only once
// the wait has begun, a modifier press ends one and leaves nothing, and PollKey takes away
// the oldest pending key.
#include "display/keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "alignment/alignment.h"
#include "shell/flags.h"
#include "support/flags.h"
#include "support/run.h"
#include "support/screen_text.h"

namespace alignment_test {

using support::Outcome;
using support::RunOn;
using support::SameText;
using support::ScreenWith;
using support::SetFlags;
using support::Snapshot;
using support::TextRows;
namespace {

using display::Adapter;
using display::Key;
using display::Machine;
using display::headless::Char;
using display::headless::Headless;
using display::headless::Modifier;
using display::headless::Press;

std::vector<char> PendingKeys(const Machine& machine) {
  std::vector<char> keys;
  keys.reserve(machine.pending_keys());
  for (int i = 0; i < machine.pending_keys(); ++i) {
    keys.push_back(static_cast<char>(machine.PeekKey(i)->character));
  }
  return keys;
}

// A key typed while the pattern is being drawn: it reaches the machine after the panel's wait
// has ended and before the pattern's wait begins.
class PressWhileDrawing : public Headless {
 public:
  using Headless::Headless;
  void Show(const Machine& machine, display::Moment moment) override {
    if (moment == display::Moment::kWait) ++waits_;
    Headless::Show(machine, moment);
  }
  void TakeInput(Machine& machine) override {
    if (waits_ == 2 && !pressed_) {
      // The pattern is on the screen, drawn in full, before the wait looks at the keyboard.
      drawn_before_press_ = machine.mode == display::Mode::kGraphics && machine.Pixel(0, 0) &&
                            machine.Pixel(639, 199);
      machine.PressKey(display::keys::CharacterKey('d'));
      pressed_ = true;
    }
    Headless::TakeInput(machine);
  }
  bool drawn_before_press() const { return drawn_before_press_; }

 private:
  int waits_ = 0;
  bool pressed_ = false;
  bool drawn_before_press_ = false;
};

TEST(AlignmentKeys, KeyPressedWhileDrawingDoesNotEndThePatternWait) {
  Machine machine(Adapter::kCga);
  PressWhileDrawing frontend({{{Char('x')}, 100}, {{Char('z')}, 700}});
  const Outcome outcome = RunOn(machine, frontend, [] {
    SetFlags();
    telskar::RunAlignmentTest();
  });
  ASSERT_EQ(outcome.exit_code, 0) << outcome.message;
  EXPECT_TRUE(frontend.drawn_before_press());
  const std::vector<const Snapshot*> waits = outcome.Waits();
  ASSERT_EQ(waits.size(), 2U);
  EXPECT_EQ(waits[0]->time_ms, 0);
  EXPECT_EQ(waits[1]->time_ms, 100);
  // Only the press that came 700 ms into the wait ended it.
  EXPECT_EQ(outcome.end_ms, 800);
  // PollKey took the panel's key; the early one and the one that ended the pattern remain.
  EXPECT_EQ(PendingKeys(machine), (std::vector<char>{'d', 'z'}));
}

TEST(AlignmentKeys, KeyPendingBeforeTheTestDoesNotEndThePanelWait) {
  Machine machine(Adapter::kCga);
  machine.PressKey(display::keys::CharacterKey('p'));
  Headless frontend({{{Char('x')}, 500}, {{Char('y')}, 200}});
  const Outcome outcome = RunOn(machine, frontend, [] {
    SetFlags();
    telskar::RunAlignmentTest();
  });
  ASSERT_EQ(outcome.exit_code, 0) << outcome.message;
  const std::vector<const Snapshot*> waits = outcome.Waits();
  ASSERT_EQ(waits.size(), 2U);
  EXPECT_EQ(waits[1]->time_ms, 500);
  EXPECT_EQ(outcome.end_ms, 700);
  EXPECT_EQ(PendingKeys(machine), (std::vector<char>{'x', 'y'}));
}

// Whatever ends the two waits, PollKey takes the oldest pending key, and a modifier press
// leaves none.
TEST(AlignmentKeys, ModifierPressesEndWaitsAndLeaveNothing) {
  struct Case {
    const char* name;
    Press panel;
    Press pattern;
    std::vector<char> left;
  };
  const Case cases[] = {
      {"key, key", Char('x'), Char('y'), {'y'}},
      {"modifier, key", Modifier(), Char('y'), {}},
      {"key, modifier", Char('x'), Modifier(), {}},
      {"modifier, modifier", Modifier(), Modifier(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine(Adapter::kCga);
    Headless frontend({{{c.panel}, 100}, {{c.pattern}, 200}});
    std::int16_t graphics_ok = 0;
    const Outcome outcome = RunOn(machine, frontend, [&] {
      SetFlags();
      telskar::RunAlignmentTest();
      graphics_ok = telskar::GraphicsOk;
    });
    ASSERT_EQ(outcome.exit_code, 0) << outcome.message;
    EXPECT_EQ(outcome.batches_left, 0U);
    const std::vector<const Snapshot*> waits = outcome.Waits();
    ASSERT_EQ(waits.size(), 2U);
    EXPECT_EQ(waits[0]->time_ms, 0);
    EXPECT_EQ(waits[1]->time_ms, 100);
    EXPECT_EQ(outcome.end_ms, 300);
    EXPECT_EQ(PendingKeys(machine), c.left);
    EXPECT_EQ(graphics_ok, -1);
    // Back in the text mode, on a blank screen.
    EXPECT_EQ(machine.mode, display::Mode::kText);
    EXPECT_TRUE(SameText(ScreenWith({}), TextRows(machine)));
  }
}

}  // namespace
}  // namespace alignment_test
