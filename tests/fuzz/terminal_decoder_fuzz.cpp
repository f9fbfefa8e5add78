// The terminal's input decoder with any bytes, cut into any pieces, at any times: every press it
// emits is well formed (a key with a character, or an extended key with a scan code, or a press
// without key, such as Ctrl+Break, that carries nothing), it never emits more presses than it was
// given bytes, what it holds back has a deadline no later than its longest hold (the Esc timeout,
// or the kitty keyboard's sequence time), and once that has passed nothing is held back any more.
// And while no time passes, how the bytes are cut makes no difference: the same bytes in the same
// pieces, or all at once, give the same presses.
#include <cstdint>
#include <string>
#include <vector>

#include "display/frontends/terminal/input_decoder.h"
#include "fuzz_support.h"

namespace {

using display::terminal::Charset;
using display::terminal::InputDecoder;
using display::terminal::KeyEvent;

void CheckEvent(const KeyEvent& e) {
  switch (e.kind) {
    case KeyEvent::Kind::kBreak:
    case KeyEvent::Kind::kPress:
      FUZZ_CHECK(e.key == display::Key{}, "a press without key that carries the key %u/%u",
                 e.key.character, e.key.scan);
      return;
    case KeyEvent::Kind::kKey:
      // Code 0 with scan code 0 would reach PollKey as a two-character key of nothing.
      FUZZ_CHECK(e.key.character != 0 || e.key.scan != 0, "a key with neither character nor scan");
      return;
  }
  telskar_fuzz::Fault("an event of kind %d", static_cast<int>(e.kind));
}

void CheckHolding(const InputDecoder& decoder, std::int64_t now_ms) {
  FUZZ_CHECK(decoder.holding() == decoder.deadline_ms().has_value(),
             "holding() and deadline_ms() disagree");
  if (const auto deadline = decoder.deadline_ms()) {
    FUZZ_CHECK(*deadline <= now_ms + decoder.max_hold_ms(),
               "a deadline %lld beyond the longest hold from now %lld",
               static_cast<long long>(*deadline), static_cast<long long>(now_ms));
  }
}

// One run of the input through a decoder set up by setup.
template <typename Setup>
void Run(const std::uint8_t* data, std::size_t size, Setup setup) {
  telskar_fuzz::Reader in(data, size);
  InputDecoder decoder;
  setup(decoder);
  std::vector<KeyEvent> out;
  std::int64_t now_ms = 0;
  std::size_t fed = 0;
  std::size_t checked = 0;
  std::vector<std::string> pieces;
  while (!in.empty()) {
    const std::uint8_t step = in.U8();
    // Gaps of 0-31 ms, now and then a long one: a lone Esc must settle either way.
    now_ms += (step & 0x40) ? 1000 : (step & 0x1F);
    if (step & 0x80) {
      decoder.Expire(now_ms, out);
    } else {
      const std::string bytes = in.Bytes(96);
      fed += bytes.size();
      decoder.Feed(bytes, now_ms, out);
      pieces.push_back(bytes);
    }
    for (; checked < out.size(); ++checked) CheckEvent(out[checked]);
    FUZZ_CHECK(out.size() <= fed, "%zu presses from %zu bytes", out.size(), fed);
    CheckHolding(decoder, now_ms);
  }
  now_ms += decoder.max_hold_ms();
  decoder.Expire(now_ms, out);
  for (; checked < out.size(); ++checked) CheckEvent(out[checked]);
  FUZZ_CHECK(out.size() <= fed, "%zu presses from %zu bytes", out.size(), fed);
  FUZZ_CHECK(!decoder.holding(), "bytes still held back after the longest hold");

  InputDecoder in_pieces, at_once;
  setup(in_pieces);
  setup(at_once);
  std::vector<KeyEvent> from_pieces, from_whole;
  std::string whole;
  for (const std::string& piece : pieces) {
    in_pieces.Feed(piece, 0, from_pieces);
    whole += piece;
  }
  at_once.Feed(whole, 0, from_whole);
  in_pieces.Expire(in_pieces.max_hold_ms(), from_pieces);
  at_once.Expire(at_once.max_hold_ms(), from_whole);
  FUZZ_CHECK(from_pieces == from_whole,
             "%zu presses from %zu pieces, %zu from the same bytes at once", from_pieces.size(),
             pieces.size(), from_whole.size());
}

}  // namespace

// Every input goes through the decoder as each terminal set-up has it: UTF-8, a single-byte
// locale (where the 8-bit controls count), and the kitty keyboard protocol, with and without its
// event types (the chord rule).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Run(data, size, [](InputDecoder&) {});
  Run(data, size, [](InputDecoder& d) { d.set_charset(Charset::Latin1()); });
  Run(data, size, [](InputDecoder& d) { d.set_kitty_keyboard(true); });
  Run(data, size, [](InputDecoder& d) { d.set_kitty_keyboard(true, /*event_types=*/true); });
  return 0;
}
