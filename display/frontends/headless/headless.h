// The front-end of the tests: a scripted keyboard, a virtual clock, and a record of the screen
// at every moment the program waits (and whenever a polling loop shows something new).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/chord.h"
#include "display/frontend.h"
#include "display/machine.h"

namespace display::headless {

// One press: a key for the buffer, or a press that leaves nothing (Shift, Ctrl, Alt, Ctrl+Break).
// Or a key going down or up as a keyboard reports it, which the chord rule makes a press or not:
// a make is a press of `key` (if buffered) unless `scan` is a modifier.
struct Press {
  enum class Edge : std::uint8_t { kPress, kMake, kBreak };
  Press() = default;
  Press(bool buffered_key, Key buffered_as) : buffered(buffered_key), key(buffered_as) {}
  Press(bool buffered_key, Key buffered_as, Edge key_edge, ScanKey scan_key)
      : buffered(buffered_key), key(buffered_as), edge(key_edge), scan(scan_key) {}

  bool buffered = true;
  Key key;
  Edge edge = Edge::kPress;
  ScanKey scan;
};
Press Char(char character);         // an ordinary key, with its US scan code
Press Extended(std::uint8_t scan);  // character 0 and the scan code (F1 0x3B, Alt+C 0x2E)
Press Modifier();                   // Shift, Ctrl or Alt alone
std::vector<Press> Typed(std::string_view text);  // one ordinary key per character
// A key of the keyboard going down (buffering `key` where that is a press) or coming up.
Press Make(ScanKey scan, std::optional<Key> key = std::nullopt);
Press Break(ScanKey scan);
// A modifier (or Windows or Menu) held while a key of the table goes down and up: the makes and
// breaks in that order, the key buffering what the BIOS buffers for it with that modifier.
std::vector<Press> Chord(std::string_view modifier_code, std::string_view key_code);
// A modifier pressed and released alone.
std::vector<Press> Lone(std::string_view modifier_code);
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
  // The presses the last AwaitInput delivered, as the script gives them, taken instead of handed
  // to a machine: for a model of the program that keeps a keyboard of its own.
  std::vector<Press> TakeArrived() { return std::exchange(arrived_, {}); }

 private:
  void Take(Machine& machine, const Press& press);

  std::deque<Batch> script_;
  ChordRule chord_;
  std::vector<Press> arrived_;
  std::int64_t now_ms_ = 0;
  std::int64_t arrival_ms_ = -1;  // when the head of the script arrives, once it is on its way
  std::uint64_t shown_generation_ = ~std::uint64_t{0};
  std::vector<Snapshot> snapshots_;
};

}  // namespace display::headless
