#include "display/chord.h"

namespace display {
namespace {

constexpr uint8_t kBreakBit = 0x80;

// The modifiers' place in the held and lone masks; -1 for every other key.
int ModifierBit(ScanKey key) {
  if (key.prefix == 0) {
    switch (key.code) {
      case 0x2A:  // left Shift
        return 0;
      case 0x36:  // right Shift
        return 1;
      case 0x1D:  // left Ctrl
        return 2;
      case 0x38:  // left Alt
        return 3;
      default:
        return -1;
    }
  }
  if (key.prefix != kPrefixE0) return -1;
  switch (key.code) {
    case 0x1D:  // right Ctrl
      return 4;
    case 0x38:  // right Alt (AltGr)
      return 5;
    case 0x5B:  // left Windows
      return 6;
    case 0x5C:  // right Windows
      return 7;
    case 0x5D:  // Menu
      return 8;
    default:
      return -1;
  }
}

// The Shift make or break a keyboard sends around a grey key to undo or redo the Shift state
// for it (E0 2A, E0 36 and their breaks): no key of the user's.
bool IsFakeShift(ScanKey key) {
  return key.prefix == kPrefixE0 && (key.code == 0x2A || key.code == 0x36);
}

}  // namespace

bool IsChordModifier(ScanKey key) {
  return ModifierBit(key) >= 0;
}

Chord ChordRule::Make(ScanKey key) {
  if (IsFakeShift(key)) return Chord::kNothing;
  const int bit = ModifierBit(key);
  if (bit < 0) {
    // Whatever is held is part of this key's press.
    lone_ = 0;
    return Chord::kKeyPress;
  }
  const auto mask = static_cast<uint16_t>(1U << bit);
  if ((held_ & mask) != 0) return Chord::kNothing;  // the held modifier repeats: no new key
  held_ = static_cast<uint16_t>(held_ | mask);
  lone_ = mask;  // the modifiers already held are now part of a chord with this one
  return Chord::kNothing;
}

Chord ChordRule::Break(ScanKey key) {
  if (IsFakeShift(key)) return Chord::kNothing;
  const int bit = ModifierBit(key);
  if (bit < 0) return Chord::kNothing;  // releases of other keys don't count
  const auto mask = static_cast<uint16_t>(1U << bit);
  const bool lone = (lone_ & mask) != 0;
  held_ = static_cast<uint16_t>(held_ & ~mask);
  lone_ = static_cast<uint16_t>(lone_ & ~mask);
  return lone ? Chord::kLonePress : Chord::kNothing;
}

void ChordRule::LoseFocus() {
  held_ = 0;
  lone_ = 0;
}

Chord ChordRule::Feed(uint8_t byte) {
  if (prefix_ == kPrefixE1) {
    // E1, then Ctrl's code and Num Lock's, as a make (1D 45) or a break (9D C5): Pause, which
    // has no break of its own; its make is one press.
    if (++e1_bytes_ < 2) return Chord::kNothing;
    prefix_ = 0;
    e1_bytes_ = 0;
    if ((byte & kBreakBit) != 0) return Chord::kNothing;
    return Make(ScanKey{static_cast<uint8_t>(byte & ~kBreakBit), kPrefixE1});
  }
  switch (byte) {
    case kPrefixE0:
    case kPrefixE1:
      prefix_ = byte;
      e1_bytes_ = 0;
      return Chord::kNothing;
    case 0x00:  // the controller's buffer overran
    case 0xFA:  // it acknowledges a command (setting the lights)
    case 0xFE:  // it asks for a command again
    case 0xFF:  // overrun, or a key error
      prefix_ = 0;
      return Chord::kNothing;
    default:
      break;
  }
  const ScanKey key{static_cast<uint8_t>(byte & ~kBreakBit), prefix_};
  prefix_ = 0;
  return (byte & kBreakBit) != 0 ? Break(key) : Make(key);
}

}  // namespace display
