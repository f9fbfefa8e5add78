// Hostile keys on the headless front-end: 100,000 random bytes made into presses (NUL starting
// an extended key, 0xFF a bare modifier, every other byte a character) arrive at every moment the
// program looks at the keyboard, in bursts of up to 10,000 at once: at the menu, in each wait,
// and while the program draws (what arrives then is taken in at the start of the next wait).
// No crash, no hang, never over 15 keys pending, the heap not growing with the flood, every
// screen shown one the program specifies, and once the flood ends a few Esc presses walk the
// program out to the farewell with exit 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "display/frontend.h"
#include "display/host.h"
#include "display/services.h"
#include "heap_counter.h"
#include "journey.h"
#include "screens.h"
#include "shell/program.h"
#include "support/adapters.h"
#include "support/run.h"
#if TELSKAR_RELIABILITY_DECODER
#include "display/frontends/terminal/input_decoder.h"
#endif

namespace {

using display::Adapter;
using display::Machine;
using display::Moment;
using display::headless::Press;
using reliability::Screen;

constexpr std::size_t kFloodBytes = 100000;
constexpr int kEscapes = 8;  // more than any screen needs to reach the farewell
// Far more keyboard looks than a flood of kFloodBytes can cause: past it the program hangs.
constexpr std::uint64_t kMaxLooks = 20'000'000;
// What a run may hold on the heap beyond what it started with, whatever the flood.
constexpr std::size_t kHeapBoundBytes = 1 << 20;

// The screens each wait may show, learnt from one clean run that visits them all.
reliability::Catalogue CleanCatalogue(Adapter adapter) {
  using display::headless::Batch;
  using display::headless::Char;
  reliability::Journey clean;
  for (char c : std::string("cxxaxxq")) clean.script.push_back(Batch{{Char(c)}, 10});
  const reliability::Prediction expected = reliability::Predict(adapter, clean);
  const auto run = display::headless::RunScript(adapter, clean.script, telskar::RunProgram);
  reliability::Catalogue catalogue;
  EXPECT_EQ(run.snapshots.size(), expected.snapshots.size());
  for (std::size_t i = 0; i < run.snapshots.size() && i < expected.snapshots.size(); ++i) {
    const Screen screen = expected.snapshots[i].screen;
    EXPECT_EQ(reliability::CheckScreen(screen, run.snapshots[i].machine,
                                       expected.snapshots[i].notice_dots),
              "");
    if (screen != Screen::kMenu) catalogue.Check(screen, run.snapshots[i].machine);
  }
  return catalogue;
}

// A keyboard under a flood, from the flood_from_wait-th wait on (0: from the start).
class Flood : public display::Frontend {
 public:
  Flood(reliability::Catalogue& catalogue, std::vector<Press> prefix, int flood_from_wait,
        std::mt19937& rng, std::size_t budget_bytes, bool through_decoder)
      : through_decoder_(through_decoder),
        catalogue_(catalogue),
        prefix_(std::move(prefix)),
        flood_from_wait_(flood_from_wait),
        rng_(rng),
        budget_bytes_(budget_bytes) {}

  void Show(const Machine& m, Moment moment) override {
    if (moment == Moment::kWait) {
      ++waits_;
      heap_high_ = std::max(heap_high_, reliability::LiveHeapBytes());
      Screen found = Screen::kRanOut;
      for (Screen s : reliability::kWaitScreens) {
        if (reliability::CheckScreen(s, m).empty() && catalogue_.Check(s, m).empty()) found = s;
      }
      if (found == Screen::kRanOut) Fault("a wait shows no screen the program specifies");
      last_wait_ = found;
      ++waits_checked_;
    } else if (m.generation != shown_generation_) {
      // Only the menu polls, and only its finished panel is shown while it does.
      if (std::string e = reliability::CheckScreen(Screen::kMenu, m, last_wait_ == Screen::kNotice);
          !e.empty()) {
        Fault("the menu: " + e);
      }
      ++menus_checked_;
    }
    shown_generation_ = m.generation;
  }

  void TakeInput(Machine& m) override {
    if (++looks_ > kMaxLooks) throw display::RunEnd{98, "the program never stopped looking"};
    // Now and then, as the count is not free: what the run holds on the heap at its highest.
    if (looks_ % 512 == 0) heap_high_ = std::max(heap_high_, reliability::LiveHeapBytes());
    if (Flooding()) {
      FloodChunk(m);
    }
    for (const Press& p : arrived_) Deliver(m, p);
    arrived_.clear();
    if (m.pending_keys() > 15) Fault(std::to_string(m.pending_keys()) + " keys pending");
  }

  void AwaitInput(std::int64_t deadline_ms, Moment moment) override {
    ++now_ms_;
    if (!prefix_.empty() && !Flooding() && bytes_fed_ == 0) {
      arrived_.push_back(prefix_.front());
      prefix_.erase(prefix_.begin());
      return;
    }
    if (Flooding()) return;  // the next TakeInput brings the next burst
    if (bytes_fed_ < budget_bytes_) return;
    if (escapes_ < kEscapes) {
      ++escapes_;
      arrived_.push_back(display::headless::Char('\x1B'));
      return;
    }
    if (moment == Moment::kPoll || deadline_ms == display::kNoDeadline) {
      throw display::RunEnd{display::headless::kScriptRanOut, "the Esc presses ran out"};
    }
    now_ms_ = deadline_ms;
  }

  std::int64_t NowMs() override { return now_ms_; }

  void Finish(const Machine& m, int exit_code) override {
    exit_code_ = exit_code;
    if (exit_code == 0) {
      if (std::string e = reliability::CheckScreen(Screen::kFarewell, m); !e.empty()) {
        Fault("the farewell: " + e);
      }
    }
  }

  std::string fault() const { return fault_; }
  int exit_code() const { return exit_code_; }
  std::size_t bytes_fed() const { return bytes_fed_; }
  std::uint64_t presses_fed() const { return presses_fed_; }
  int waits_checked() const { return waits_checked_; }
  int menus_checked() const { return menus_checked_; }
  std::size_t heap_high() const { return heap_high_; }

 private:
  bool Flooding() const { return waits_ >= flood_from_wait_ && bytes_fed_ < budget_bytes_; }

  void Fault(const std::string& what) {
    if (fault_.empty()) {
      fault_ = what + " (after " + std::to_string(bytes_fed_) + " bytes)";
    }
  }

  void Deliver(Machine& m, const Press& p) {
    ++presses_fed_;
    if (p.buffered) {
      m.PressKey(p.key);
    } else {
      m.PressWithoutKey();
    }
  }

  // One burst. Dense stretches bring none, a few, up to 20, or now and then 10,000 bytes at
  // once; sparse ones mostly nothing, so that the menu goes quiet and acts on what comes.
  void FloodChunk(Machine& m) {
    if (bytes_fed_ >= stretch_end_) {
      dense_ = rng_() % 2 == 0;
      stretch_end_ = bytes_fed_ + 2000;
    }
    const auto pick = static_cast<unsigned>(rng_() % 100);
    std::size_t bytes = 0;
    if (dense_) {
      bytes = pick < 40 ? 0 : pick < 85 ? 1 + rng_() % 3 : pick < 98 ? 4 + rng_() % 17 : 10000;
    } else {
      bytes = pick < 85 ? 0 : 1;
    }
    bytes = std::min(bytes, budget_bytes_ - bytes_fed_);
#if TELSKAR_RELIABILITY_DECODER
    if (through_decoder_) {
      // As a terminal would send them: half random bytes, half escape-sequence material.
      static const std::string kSequenceBytes =
          "\x1b\x1b[[O0123456789;~ABCDPQRSZ\x03\xc3\xe2\x80\x96";
      std::string chunk(bytes, '\0');
      for (char& c : chunk) {
        c = rng_() % 2 ? static_cast<char>(rng_()) : kSequenceBytes[rng_() % kSequenceBytes.size()];
      }
      bytes_fed_ += bytes;
      events_.clear();
      decoder_.Feed(chunk, now_ms_, events_);
      decoder_.Expire(now_ms_, events_);
      for (const auto& e : events_) {
        Deliver(m, e.kind == display::terminal::KeyEvent::Kind::kBreak
                       ? display::headless::Modifier()
                       : Press{true, e.key});
      }
      return;
    }
#endif
    while (bytes > 0) {
      const auto byte = static_cast<std::uint8_t>(rng_());
      --bytes;
      ++bytes_fed_;
      if (byte == 0 && bytes > 0) {
        --bytes;
        ++bytes_fed_;
        Deliver(m, display::headless::Extended(static_cast<std::uint8_t>(rng_())));
      } else if (byte == 0xFF) {
        Deliver(m, display::headless::Modifier());
      } else {
        Deliver(m, display::headless::Char(static_cast<char>(byte)));
      }
    }
  }

  bool through_decoder_;
#if TELSKAR_RELIABILITY_DECODER
  display::terminal::InputDecoder decoder_;
  std::vector<display::terminal::KeyEvent> events_;
#endif
  reliability::Catalogue& catalogue_;
  std::vector<Press> prefix_;
  int flood_from_wait_;
  std::mt19937& rng_;
  std::size_t budget_bytes_;
  std::vector<Press> arrived_;
  int waits_ = 0;
  Screen last_wait_ = Screen::kRanOut;
  std::uint64_t shown_generation_ = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t looks_ = 0;
  std::int64_t now_ms_ = 0;
  std::size_t bytes_fed_ = 0;
  std::uint64_t presses_fed_ = 0;
  int escapes_ = 0;
  bool dense_ = true;
  std::size_t stretch_end_ = 0;
  int waits_checked_ = 0;
  int menus_checked_ = 0;
  std::size_t heap_high_ = 0;
  int exit_code_ = -1;
  std::string fault_;
};

struct Target {
  const char* where;
  std::string prefix;  // the keys that bring the program there, one a wait
  int from_wait;
  bool needs_graphics;
  bool needs_refusal;
  bool through_decoder = false;  // the bytes go through the terminal's input decoder first
};

const Target kTargets[] = {
    {"at the menu", "", 0, false, false},
    {"in the colour panel's wait", "c", 1, false, false},
    {"in the colour chart's wait", "cx", 2, false, false},
    {"in the alignment panel's wait", "a", 1, true, false},
    {"in the alignment pattern's wait", "ax", 2, true, false},
    {"in the notice's wait", "a", 1, false, true},
#if TELSKAR_RELIABILITY_DECODER
    {"at the menu, through the terminal's decoder", "", 0, false, false, true},
    {"in the colour chart's wait, through the terminal's decoder", "cx", 2, false, false, true},
    {"in the notice's wait, through the terminal's decoder", "a", 1, false, true, true},
#endif
};

class HostileKeys : public testing::TestWithParam<Adapter> {};

TEST_P(HostileKeys, AFloodAnywhereLeavesTheScreenTheProgramSpecifies) {
  const Adapter adapter = GetParam();
  const bool color = display::IsColor(adapter);
  reliability::Catalogue catalogue = CleanCatalogue(adapter);
  std::mt19937 rng(static_cast<std::uint32_t>(adapter) * 7919U);
  for (const Target& target : kTargets) {
    if ((target.needs_graphics && !color) || (target.needs_refusal && color)) continue;
    SCOPED_TRACE(std::string(display::AdapterName(adapter)) + ", flood " + target.where);
    std::vector<Press> prefix;
    for (char c : target.prefix) prefix.push_back(display::headless::Char(c));
    // The flood may type a quit key itself; then the next run takes the rest of the bytes.
    std::size_t fed = 0;
    std::uint64_t presses = 0;
    int runs = 0, waits = 0, menus = 0;
    std::size_t heap_grown = 0;
    while (fed < kFloodBytes) {
      Flood flood(catalogue, prefix, target.from_wait, rng, kFloodBytes - fed,
                  target.through_decoder);
      const std::size_t heap_before = reliability::LiveHeapBytes();
      Machine machine(adapter, /*graphics_shown=*/true);
      std::string message;
      const int exit_code = display::Run(machine, flood, telskar::RunProgram, &message);
      ++runs;
      if (flood.heap_high() > heap_before) {
        heap_grown = std::max(heap_grown, flood.heap_high() - heap_before);
      }
      // A machine and a program hold a few strings; nothing may pile up with the keys.
      ASSERT_LE(heap_grown, kHeapBoundBytes) << "run " << runs << " after " << fed << " bytes";
      ASSERT_EQ(flood.fault(), "") << "run " << runs;
      ASSERT_EQ(exit_code, 0) << "run " << runs << ": " << message;
      ASSERT_GT(flood.bytes_fed(), 0U) << "run " << runs << " took no bytes";
      fed += flood.bytes_fed();
      presses += flood.presses_fed();
      waits += flood.waits_checked();
      menus += flood.menus_checked();
    }
    std::cout << display::AdapterName(adapter) << ", " << target.where << ": " << fed << " bytes, "
              << presses << " presses, " << runs << " runs, " << waits << " waits and " << menus
              << " menus checked, heap at most " << heap_grown << " bytes above its start\n";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryAdapter, HostileKeys, testing::ValuesIn(support::kEveryAdapter),
                         support::AdapterTestName);

}  // namespace
