// The keyboard: the 15-key buffer, PollKey's strings, and what ends a WaitForKey.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/host.h"
#include "display/machine.h"
#include "display/services.h"
#include "support/run.h"

namespace {

using display::Key;
using display::Machine;
using display::headless::Batch;
using display::headless::Char;
using display::headless::Extended;
using display::headless::Modifier;
using support::RunKeepingState;

TEST(KeyBuffer, HoldsFifteenKeysInOrderAndDropsTheRest) {
  Machine m;
  for (int i = 0; i < 17; ++i) {
    EXPECT_EQ(m.PressKey(Key{static_cast<std::uint8_t>('a' + i), 0}), i < 15) << i;
  }
  EXPECT_EQ(m.pending_keys(), 15);
  EXPECT_TRUE(m.bell);
  EXPECT_EQ(m.press_count(), 17U);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(m.TakeKey()->character, 'a' + i);
  EXPECT_FALSE(m.TakeKey().has_value());
}

TEST(PollKey, NeverWaitsAndGivesOneOrTwoCharacters) {
  Machine m;
  m.PressKey(Key{'c', 0x2E});
  m.PressKey(Key{0, 0x2E});  // Alt+C
  m.PressKey(Key{27, 0x01});
  std::vector<std::string> got;
  RunKeepingState(m,
                  [&] {
                    for (int i = 0; i < 4; ++i) got.push_back(std::string(PollKey().text()));
                  },
                  {Batch{{Char('x')}, 0}});
  ASSERT_EQ(got.size(), 4U);
  EXPECT_EQ(got[0], "c");
  EXPECT_EQ(got[1], std::string("\0\x2E", 2));
  EXPECT_EQ(got[2], "\x1B");
  // The fourth poll found the buffer empty; a poll may idle briefly, but it returns what came
  // in meanwhile or nothing, never waiting for a key.
  EXPECT_TRUE(got[3].empty() || got[3] == "x");
}

TEST(PollKey, GivesEachKindOfKeyAsItsCharacters) {
  // A key is one character, or code 0 and the scan code; it fits in two bytes.
  static_assert(sizeof(PolledKey) <= 2);
  struct Case {
    Key key;
    std::string text;
    bool reads_as_c;  // compares equal to the menu's "C"
  };
  const Case cases[] = {
      {Key{'C', 0x2E}, "C", true},
      {Key{'c', 0x2E}, "c", false},
      {Key{0, 0x2E}, std::string("\0\x2E", 2), false},  // Alt+C
      {Key{0, 0x43}, std::string("\0C", 2), false},     // F9: its scan code is the byte "C"
      {Key{0, 0x03}, std::string("\0\x03", 2), false},  // Ctrl+2: the character 0
      {Key{0xE9, 0}, "\xE9", false},                    // typed with Alt and the keypad
      {Key{27, 0x01}, "\x1B", false},                   // Esc is a character
  };
  for (const Case& c : cases) {
    Machine m;
    m.PressKey(c.key);
    PolledKey first, second;
    RunKeepingState(m, [&] {
      first = PollKey();
      second = PollKey();
    });
    EXPECT_EQ(std::string(first.text()), c.text) << int{c.key.scan};
    EXPECT_EQ(first.size(), c.text.size()) << int{c.key.scan};
    EXPECT_FALSE(first.empty()) << int{c.key.scan};
    EXPECT_EQ(first == "C", c.reads_as_c) << int{c.key.scan};
    EXPECT_TRUE(second.empty());
    EXPECT_TRUE(second == "");
  }
}

TEST(PollKey, AnEmptyBufferGivesTheEmptyString) {
  Machine m;
  std::vector<std::string> got;
  // Polls that come straight after drawing do not idle, so no script is needed for them.
  const support::Outcome out = RunKeepingState(m, [&] {
    got.push_back(std::string(PollKey().text()));
    ClearScreen();
    got.push_back(std::string(PollKey().text()));
  });
  EXPECT_EQ(out.exit_code, 0) << out.message;
  EXPECT_EQ(got, (std::vector<std::string>{"", ""}));
}

TEST(WaitForKey, EndsAtTheNextPressAndLeavesTheKeyPending) {
  Machine m;
  std::string after;
  RunKeepingState(m,
                  [&] {
                    WaitForKey(0);
                    after = PollKey().text();
                  },
                  {Batch{{Char('k')}, 1500}});
  EXPECT_EQ(after, "k");
}

TEST(WaitForKey, AKeyAlreadyPendingDoesNotEndIt) {
  Machine m;
  m.PressKey(Key{'p', 0x19});
  std::vector<std::string> got;
  const support::Outcome out = RunKeepingState(
      m,
      [&] {
        WaitForKey(0);  // 'p' is pending; only the scripted press after 2 s ends the wait
        got.push_back(std::string(PollKey().text()));
        got.push_back(std::string(PollKey().text()));
      },
      {Batch{{Char('n')}, 2000}});
  EXPECT_EQ(got, (std::vector<std::string>{"p", "n"}));
  ASSERT_FALSE(out.snapshots.empty());
  EXPECT_EQ(out.end_ms, 2000);
}

TEST(WaitForKey, AModifierPressEndsItAndLeavesNothing) {
  Machine m;
  std::string after = "unset";
  RunKeepingState(m,
                  [&] {
                    WaitForKey(0);
                    after = PollKey().text();
                  },
                  {Batch{{Modifier()}, 10}});
  EXPECT_EQ(after, "");
}

TEST(WaitForKey, ATimedWaitEndsAtItsTimeOrAtAnEarlierPress) {
  struct Case {
    std::vector<Batch> script;
    std::int64_t ends_at_ms;
  };
  const Case cases[] = {
      {{}, 30000},                                // nobody presses: 30 s
      {{Batch{{Char('a')}, 12000}}, 12000},       // a key after 12 s
      {{Batch{{Extended(0x3B)}, 29999}}, 29999},  // F1 just before the time is up
      {{Batch{{Char('a')}, 30001}}, 30000},       // too late: the wait ended first
  };
  for (const Case& c : cases) {
    Machine m;
    std::int64_t ended = -1;
    display::headless::Headless frontend(c.script);
    display::Run(m, frontend, [&] {
      WaitForKey(30);
      ended = frontend.NowMs();
    });
    EXPECT_EQ(ended, c.ends_at_ms);
  }
}

TEST(WaitForKey, NegativeSecondsFail) {
  Machine m;
  const support::Outcome out = RunKeepingState(m, [] { WaitForKey(-1); });
  EXPECT_EQ(out.exit_code, 1);
}

TEST(WaitForKey, ShowsTheScreenItWaitsOn) {
  Machine m;
  const support::Outcome out = RunKeepingState(m,
                                               [] {
                                                 PrintText("hello", Ending::kNothing);
                                                 WaitForKey(0);
                                               },
                                               {Batch{{Char(' ')}, 0}});
  ASSERT_GE(out.snapshots.size(), 1U);
  EXPECT_EQ(out.snapshots.front().kind, display::headless::Snapshot::Kind::kWait);
  EXPECT_EQ(out.snapshots.front().machine.RowText(1).substr(0, 5), "hello");
}

// A front-end that notes every sleep the display operations ask of it. A poll's sleep ends with
// nothing arrived (as after a resize); a wait's ends with a key, so every wait is one press.
class SleepRecorder : public display::Frontend {
 public:
  struct Sleep {
    display::Moment moment;
    std::int64_t deadline_ms;
  };
  std::vector<Sleep> sleeps;
  int takes = 0;  // the times input was taken in

  void Show(const Machine& /*machine*/, display::Moment /*moment*/) override {}
  void TakeInput(Machine& machine) override {
    ++takes;
    if (press_) machine.PressKey(Key{' ', 0x39});
    press_ = false;
  }
  void AwaitInput(std::int64_t deadline_ms, display::Moment moment) override {
    sleeps.push_back(Sleep{moment, deadline_ms});
    press_ = moment == display::Moment::kWait;
  }
  std::int64_t NowMs() override { return 0; }
  void Finish(const Machine& /*machine*/, int /*exit_code*/) override {}

 private:
  bool press_ = false;
};

TEST(PollKey, OnlyTheThirdQuietPollInARowSleepsAndThenUntilSomethingComes) {
  // The steps: p a poll that finds nothing, d drawing, w a wait that a key ends, k a poll that
  // finds that key. Each poll that sleeps is marked S in the answer, one that returns at once -.
  struct Case {
    const char* steps;
    const char* sleeps;
  };
  const Case cases[] = {
      {"ppppp", "--SSS"},     // a loop settles on its third quiet poll, and stays settled
      {"ppdppp", "----S"},    // drawing starts the count again
      {"pdpdpdp", "----"},    // a loop that keeps drawing never sleeps
      {"ppwkppp", "-----S"},  // so does a wait that ended (the menu's discard, then its drain)
      {"pppdppp", "--S--S"},  // drawing unsettles a loop until it is quiet again
  };
  for (const Case& c : cases) {
    Machine m;
    SleepRecorder frontend;
    std::string got;
    display::Run(m, frontend, [&] {
      for (const char* step = c.steps; *step != '\0'; ++step) {
        if (*step == 'd') {
          PrintText("x", Ending::kNothing);
        } else if (*step == 'w') {
          WaitForKey(0);
        } else {
          const std::size_t before = frontend.sleeps.size();
          const int takes_before = frontend.takes;
          const PolledKey key = PollKey();
          EXPECT_EQ(key.empty(), *step == 'p') << c.steps;
          // Whether it slept or not, a poll takes the input in once.
          EXPECT_EQ(frontend.takes - takes_before, 1) << c.steps;
          const bool slept = frontend.sleeps.size() > before;
          if (slept) EXPECT_EQ(frontend.sleeps.back().moment, display::Moment::kPoll);
          got += slept ? 'S' : '-';
        }
      }
    });
    EXPECT_EQ(got, c.sleeps) << c.steps;
    for (const SleepRecorder::Sleep& sleep : frontend.sleeps) {
      // No timer: an idle poll sleeps until something comes, however long, as does WaitForKey(0).
      EXPECT_EQ(sleep.deadline_ms, display::kNoDeadline) << c.steps;
    }
  }
}

TEST(PollKey, APollingLoopShowsOnlyTheScreenItSettlesOn) {
  // A test clears the screen and returns; the menu drains the keys, draws its panel and polls.
  // The cleared screen in between is never shown: only the panel the loop polls over.
  Machine m;
  const support::Outcome out = RunKeepingState(m,
                                               [&] {
                                                 PrintText("chart", Ending::kNothing);
                                                 ClearScreen();
                                                 while (!PollKey().empty()) {
                                                 }
                                                 PrintText("menu", Ending::kNothing);
                                                 for (;;) {
                                                   if (PollKey() == "q") break;
                                                 }
                                               },
                                               {Batch{{Char('q')}, 40}});
  EXPECT_EQ(out.exit_code, 0) << out.message;
  std::vector<std::string> shown;
  for (const auto& snapshot : out.snapshots) {
    if (snapshot.kind == display::headless::Snapshot::Kind::kPoll) {
      shown.push_back(snapshot.machine.RowText(1).substr(0, 5));
    }
  }
  EXPECT_EQ(shown, std::vector<std::string>{"menu "});
  EXPECT_EQ(out.end_ms, 40);
}

}  // namespace
