/*
 * Turns a character or a parsed sequence into PC keys, yielding nothing where code page 437 or the
 * PC has none.
 */
#include "display/frontends/terminal/key_sequence.h"

#include "display/cp437.h"

namespace display::terminal::input {

std::optional<Key> TextKey(char32_t ch, std::uint8_t scan) {
  if (ch < 0x80) {
    if (ch < 0x20 || ch == 0x7F) return std::nullopt;
    return Key{static_cast<std::uint8_t>(ch), scan};
  }
  const auto code = UnicodeToCp437(ch);
  if (!code) return std::nullopt;
  // A code below 0x20 here came from a non-ASCII character, not a control key, so it carries no
  // scan code.
  return Key{*code, *code < 0x20 ? std::uint8_t{0} : scan};
}

void EmitSequence(const Sequence& seq, bool alt, std::vector<KeyEvent>& out) {
  if (seq.special) {
    // An ESC prefix replaces the sequence's own modifier rather than combining with it.
    const keys::Modifier modifier = alt ? keys::Modifier::kAlt : seq.modifier;
    if (auto key = keys::SpecialKey(*seq.special, modifier)) Push(out, *key);
    return;
  }
  out.insert(out.end(), seq.events.begin(), seq.events.end());
}

}  // namespace display::terminal::input
