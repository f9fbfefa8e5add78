#include "journey.h"

#include <deque>
#include <random>
#include <sstream>

#include "display/frontend.h"
#include "display/frontends/headless/headless.h"
#include "display/keys.h"

namespace reliability {
namespace {

using display::Key;
using display::kNoDeadline;
using display::headless::Batch;
using display::headless::Press;
using Kind = display::headless::Snapshot::Kind;

constexpr std::size_t kBufferKeys = 15;  // the BIOS keyboard buffer
constexpr std::int64_t kNoticeWaitMs = 30 * 1000;

// The program as its rules give it, on the headless keyboard: a batch arrives when the program
// next waits or idles, delay_ms after it began to; the buffer keeps 15 keys and drops the rest;
// every press, kept, dropped or a bare modifier, ends a wait that began before it.
class Model {
 public:
  Model(display::Adapter adapter, const Journey& journey)
      : color_(display::IsColor(adapter)), keyboard_(journey.script) {
    for (const Press& p : journey.typed_before_start) Press1(p);
  }

  Prediction Run() {
    try {
      Program();
    } catch (const display::RunEnd& end) {
      out_.exit_code = end.exit_code;
      Emit(Kind::kEnd, Screen::kRanOut);
    }
    return out_;
  }

 private:
  void Press1(const Press& p) {
    ++presses_;
    if (p.buffered && buffer_.size() < kBufferKeys) buffer_.push_back(p.key);
  }

  // Time and the script's batches as the headless front-end gives them (it ends the run once
  // the script has run out while the program waits for good); the model's own keyboard takes
  // the presses.
  void Await(std::int64_t deadline_ms, bool poll) {
    keyboard_.AwaitInput(deadline_ms, poll ? display::Moment::kPoll : display::Moment::kWait);
    now_ms_ = keyboard_.NowMs();
    for (const Press& p : keyboard_.TakeArrived()) Press1(p);
  }

  void Emit(Kind kind, Screen screen, bool dots = false) {
    out_.snapshots.push_back(
        ExpectedSnapshot{kind, screen, dots, std::vector<Key>(buffer_.begin(), buffer_.end())});
  }

  // WaitForKey: shows the screen, then returns at the next press or when the time is up.
  void Wait(Screen screen, std::int64_t limit_ms) {
    Emit(Kind::kWait, screen);
    const std::uint64_t presses = presses_;
    const std::int64_t deadline = limit_ms == 0 ? kNoDeadline : now_ms_ + limit_ms;
    while (presses_ == presses && now_ms_ < deadline) Await(deadline, false);
    if (presses_ == presses) ++out_.notice_timeouts;
  }

  void Discard() {
    if (!buffer_.empty()) buffer_.pop_front();
  }

  // The menu panel: drains every pending key, is drawn, and shows once its polling goes quiet.
  void ShowMenu(bool dots) {
    buffer_.clear();
    Emit(Kind::kPoll, Screen::kMenu, dots);
  }

  // The menu's tight polling loop: a key at once if one is pending, else idle until one comes.
  Key NextMenuKey() {
    while (buffer_.empty()) Await(kNoDeadline, true);
    const Key key = buffer_.front();
    buffer_.pop_front();
    return key;
  }

  void Program() {
    ShowMenu(false);
    while (true) {
      const Key key = NextMenuKey();
      const std::uint8_t c = key.character;  // 0 for an extended key, which selects nothing
      if (c == 'C' || c == 'c') {
        Wait(Screen::kColorPanel, 0);
        Discard();
        Wait(Screen::kChart, 0);
        Discard();
        ShowMenu(false);
      } else if (c == 'A' || c == 'a') {
        bool dots = false;
        if (color_) {
          Wait(Screen::kAlignmentPanel, 0);
          Wait(Screen::kPattern, 0);
          Discard();
        } else {
          Wait(Screen::kNotice, kNoticeWaitMs);
          dots = true;
        }
        Discard();
        ShowMenu(dots);
      } else if (c == 'Q' || c == 'q' || c == 'D' || c == 'd' || c == 27) {
        Discard();
        Emit(Kind::kEnd, Screen::kFarewell);
        out_.exit_code = 0;
        return;
      }
    }
  }

  bool color_;
  display::headless::Headless keyboard_;
  std::deque<Key> buffer_;
  std::uint64_t presses_ = 0;
  std::int64_t now_ms_ = 0;
  Prediction out_;
};

Press RandomPress(std::mt19937& rng, bool allow_quit) {
  using display::headless::Char;
  using display::headless::Extended;
  static constexpr char kMenuLetters[] = {'a', 'A', 'c', 'C'};
  static constexpr char kQuitKeys[] = {'q', 'Q', 'd', 'D', 27};
  static constexpr char kOthers[] = {'x', 'Z', ' ', '\r', '1', '?', 'b', 'e', '\t', '\x08'};
  static constexpr std::uint8_t kFunctionKeys[] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,
                                                   0x41, 0x42, 0x43, 0x44, 0x85, 0x86};
  static constexpr char kAltLetters[] = {'a', 'c', 'q', 'd', 'x'};
  const int pick = static_cast<int>(rng() % 100);
  if (pick < 30) return Char(kMenuLetters[rng() % 4]);
  if (pick < 38 && allow_quit) return Char(kQuitKeys[rng() % 5]);
  if (pick < 55) return Char(kOthers[rng() % 10]);
  if (pick < 70) return Extended(kFunctionKeys[rng() % 12]);
  if (pick < 82) {
    return Press{true, *display::keys::AltKey(static_cast<std::uint8_t>(kAltLetters[rng() % 5]))};
  }
  if (pick < 90) return Extended(static_cast<std::uint8_t>(0x47 + rng() % 13));  // cursor keys
  return display::headless::Modifier();
}

std::int64_t RandomGap(std::mt19937& rng) {
  const int pick = static_cast<int>(rng() % 100);
  if (pick < 40) return 0;
  if (pick < 75) return 1 + static_cast<std::int64_t>(rng() % 10);
  if (pick < 97) return 20 + static_cast<std::int64_t>(rng() % 500);
  return 25000 + static_cast<std::int64_t>(rng() % 15000);  // around the notice's 30 seconds
}

}  // namespace

Journey MakeJourney(std::uint32_t seed) {
  std::mt19937 rng(seed);
  Journey journey;
  if (rng() % 8 == 0) {
    for (int n = 1 + static_cast<int>(rng() % 20); n > 0; --n) {
      journey.typed_before_start.push_back(RandomPress(rng, true));
    }
  }
  const int batches = 1 + static_cast<int>(rng() % 14);
  for (int b = 0; b < batches; ++b) {
    Batch batch;
    batch.delay_ms = RandomGap(rng);
    const int shape = static_cast<int>(rng() % 10);
    const int presses = shape < 6 ? 1 : shape < 7 ? 0 : 2 + static_cast<int>(rng() % 19);
    // Quit keys are rarer early on, so that journeys go deep before they end.
    const bool allow_quit = b > 2 || rng() % 4 == 0;
    for (int p = 0; p < presses; ++p) batch.presses.push_back(RandomPress(rng, allow_quit));
    journey.script.push_back(std::move(batch));
  }
  // Most journeys end with a quit key after a last key for whatever wait is open.
  if (rng() % 10 != 0) {
    journey.script.push_back(Batch{{display::headless::Char('x')}, RandomGap(rng)});
    journey.script.push_back(Batch{{display::headless::Char('x')}, RandomGap(rng)});
    static constexpr char kQuitKeys[] = {'q', 'Q', 'd', 'D', 27};
    for (int i = 0; i < 3; ++i) {
      journey.script.push_back(
          Batch{{display::headless::Char(kQuitKeys[rng() % 5])}, RandomGap(rng)});
    }
  }
  return journey;
}

Prediction Predict(display::Adapter adapter, const Journey& journey) {
  return Model(adapter, journey).Run();
}

std::string Describe(const Journey& journey) {
  std::ostringstream out;
  auto press = [&](const Press& p) {
    if (!p.buffered) {
      out << " <mod>";
    } else if (p.key.character == 0) {
      out << " <0," << static_cast<int>(p.key.scan) << ">";
    } else if (p.key.character == 27) {
      out << " <Esc>";
    } else if (p.key.character < 32) {
      out << " <" << static_cast<int>(p.key.character) << ">";
    } else {
      out << " " << static_cast<char>(p.key.character);
    }
  };
  if (!journey.typed_before_start.empty()) {
    out << "typed before start:";
    for (const Press& p : journey.typed_before_start) press(p);
    out << "\n";
  }
  for (const Batch& b : journey.script) {
    out << "  after " << b.delay_ms << " ms:";
    for (const Press& p : b.presses) press(p);
    out << "\n";
  }
  return out.str();
}

}  // namespace reliability
