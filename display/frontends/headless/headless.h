// The front-end of the tests: a scripted keyboard, a virtual clock, and a record of the screen
// at every moment the program waits (and whenever a polling loop shows something new).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "display/frontend.h"
#include "display/machine.h"

namespace display::headless {

// One press: a key for the buffer, or a press that leaves nothing (Shift, Ctrl, Alt, Ctrl+Break).
struct Press {
  bool buffered = true;
  Key key;
};
Press Char(char character);         // an ordinary key, with its US scan code
Press Extended(std::uint8_t scan);  // character 0 and the scan code (F1 0x3B, Alt+C 0x2E)
Press Modifier();                   // Shift, Ctrl or Alt alone
std::vector<Press> Typed(std::string_view text);  // one ordinary key per character
// Gives the machine a press as its keyboard would: the key into the buffer, or a bare press.
void Deliver(Machine& machine, const Press& press);

// Presses that arrive together, delay_ms after the program next starts waiting or idling.
struct Batch {
  std::vector<Press> presses;
  std::int64_t delay_ms = 0;
};

struct Snapshot {
  enum class Kind { kWait, kPoll, kEnd };
  Kind kind;
  std::int64_t time_ms;
  Machine machine;
};

// Only the screens of WaitForKey, in order.
std::vector<const Snapshot*> WaitsOf(const std::vector<Snapshot>& snapshots);

// The exit code of a run whose script ran out while the program still wanted a key.
inline constexpr int kScriptRanOut = 99;

class Headless : public Frontend {
 public:
  explicit Headless(std::vector<Batch> script = {});

  void Show(const Machine& machine, Moment moment) override;
  void TakeInput(Machine& machine) override;
  void AwaitInput(std::int64_t deadline_ms, Moment moment) override;
  std::int64_t NowMs() override { return now_ms_; }
  void Finish(const Machine& machine, int exit_code) override;

  // Every screen the program waited on, a polling loop showed new, and the last one, in order.
  const std::vector<Snapshot>& snapshots() const { return snapshots_; }
  // Only the screens of WaitForKey.
  std::vector<const Snapshot*> Waits() const { return WaitsOf(snapshots_); }
  std::size_t batches_left() const { return script_.size(); }

 private:
  std::deque<Batch> script_;
  std::vector<Press> arrived_;
  std::int64_t now_ms_ = 0;
  std::int64_t arrival_ms_ = -1;  // when the head of the script arrives, once it is on its way
  std::uint64_t shown_generation_ = ~std::uint64_t{0};
  std::vector<Snapshot> snapshots_;
};

}  // namespace display::headless
