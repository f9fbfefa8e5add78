/*
 * Plays a script of key presses to the program under a clock that moves only when the program
 * waits. AwaitInput advances now_ms_ to the next batch's arrival or to the deadline, whichever is
 * earlier, and on arrival moves the batch into arrived_. TakeInput then passes those presses to
 * the machine, with chord_ deciding which makes and breaks count. Show and Finish store copies of
 * the machine, so later changes leave the record intact.
 */
#include "display/frontends/headless/headless.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include "display/keys.h"

namespace display::headless {

Press Char(char character) {
  return Press{true, keys::CharacterKey(static_cast<std::uint8_t>(character))};
}
Press Extended(std::uint8_t scan) {
  return Press{true, Key{0, scan}};
}
Press Modifier() {
  return Press{false, Key{}};
}
std::vector<Press> Typed(std::string_view text) {
  std::vector<Press> presses;
  for (char c : text) presses.push_back(Char(c));
  return presses;
}
Press Make(ScanKey scan, std::optional<Key> key) {
  return Press{key.has_value(), key.value_or(Key{}), Press::Edge::kMake, scan};
}
Press Break(ScanKey scan) {
  return Press{false, Key{}, Press::Edge::kBreak, scan};
}
// The prefix test accepts the left and right variants of a modifier. Any other key held, such as
// Windows, leaves held all false, so the second key buffers what it would alone. A result of
// kNoKey or kAltEnter leaves buffered empty, which makes the key a bare press.
std::vector<Press> Chord(std::string_view modifier_code, std::string_view key_code) {
  const keys::PcKey* modifier = keys::KeyByCode(modifier_code);
  const keys::PcKey* key = keys::KeyByCode(key_code);
  if (modifier == nullptr || key == nullptr) throw std::invalid_argument("no such key");
  const std::string_view code = modifier->code;
  const keys::Held held{code.starts_with("Shift"), code.starts_with("Control"),
                        code.starts_with("Alt"), false};
  const keys::BiosPress press = keys::BiosPressOf(*key, held, keys::UsCharacter(key));
  std::optional<Key> buffered;
  if (press.kind == keys::BiosPress::Kind::kKey) buffered = press.key;
  if (press.kind == keys::BiosPress::Kind::kLayout) {
    // The US layout's character, capital with Shift.
    std::uint8_t c = keys::UsCharacter(key);
    if (held.shift) c = key->Word(keys::Modifier::kShift)->character;
    buffered = Key{c, key->scan};
  }
  return {Make(modifier->Scan()), Make(key->Scan(), buffered), Break(key->Scan()),
          Break(modifier->Scan())};
}
std::vector<Press> Lone(std::string_view modifier_code) {
  const keys::PcKey* modifier = keys::KeyByCode(modifier_code);
  if (modifier == nullptr) throw std::invalid_argument("no such key");
  return {Make(modifier->Scan()), Break(modifier->Scan())};
}
void Deliver(Machine& machine, const Press& press) {
  if (press.buffered) {
    machine.PressKey(press.key);
  } else {
    machine.PressWithoutKey();
  }
}

Headless::Headless(std::vector<Batch> script) : script_(script.begin(), script.end()) {}

void Headless::Show(const Machine& machine, Moment moment) {
  // Only polls are skipped when unchanged; a wait is recorded even if its screen is the same as
  // before. A wait also updates shown_generation_, so a poll that follows on the same screen adds
  // nothing.
  if (moment == Moment::kPoll && machine.generation == shown_generation_) return;
  shown_generation_ = machine.generation;
  snapshots_.push_back(Snapshot{
      moment == Moment::kWait ? Snapshot::Kind::kWait : Snapshot::Kind::kPoll, now_ms_, machine});
}

// A kPress skips the chord rule and leaves its state alone.
void Headless::Take(Machine& machine, const Press& press) {
  switch (press.edge) {
    case Press::Edge::kPress:
      return Deliver(machine, press);
    case Press::Edge::kMake:
      if (chord_.Make(press.scan) == display::Chord::kKeyPress) Deliver(machine, press);
      return;
    case Press::Edge::kBreak:
      if (chord_.Break(press.scan) == display::Chord::kLonePress) machine.PressWithoutKey();
      return;
  }
}

void Headless::TakeInput(Machine& machine) {
  for (const Press& press : arrived_) Take(machine, press);
  arrived_.clear();
}

void Headless::AwaitInput(std::int64_t deadline_ms, Moment moment) {
  if (script_.empty()) {
    // No key can come any more, so a poll or an unlimited wait could go on forever; a wait with a
    // deadline simply times out.
    if (moment == Moment::kPoll || deadline_ms == std::numeric_limits<std::int64_t>::max()) {
      throw RunEnd{kScriptRanOut, "headless: the key script ran out while the program waited"};
    }
    now_ms_ = deadline_ms;
    return;
  }
  // The arrival is fixed once per batch and outlives a timeout. At 100 with a delay of 50 it is
  // 150; a deadline of 120 ends that wait, and the next still expects 150, not 170.
  if (arrival_ms_ < 0) arrival_ms_ = now_ms_ + script_.front().delay_ms;
  if (arrival_ms_ > deadline_ms) {
    now_ms_ = deadline_ms;
    return;
  }
  now_ms_ = arrival_ms_;
  arrival_ms_ = -1;
  // This replaces the contents of arrived_, so an earlier batch must be taken before another
  // arrives.
  arrived_ = std::move(script_.front().presses);
  script_.pop_front();
}

void Headless::Finish(const Machine& machine, int /*exit_code*/) {
  snapshots_.push_back(Snapshot{Snapshot::Kind::kEnd, now_ms_, machine});
}

// The pointers refer into the given vector and last only until it grows or is destroyed; for a
// Headless, a later Show or Finish may invalidate them.
std::vector<const Snapshot*> WaitsOf(const std::vector<Snapshot>& snapshots) {
  std::vector<const Snapshot*> waits;
  for (const Snapshot& s : snapshots) {
    if (s.kind == Snapshot::Kind::kWait) waits.push_back(&s);
  }
  return waits;
}

}  // namespace display::headless
