// What one key's bytes stand for, as each reader of a kind of input (legacy keys, kitty keys, mouse
// reports) hands it to the decoder: a special key with its modifiers, presses of its own, or
// nothing a PC keyboard has. Shared by the decoder's parts only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "display/chord.h"
#include "display/frontends/terminal/input_decoder.h"
#include "display/frontends/terminal/sequence_reader.h"
#include "display/keys.h"

namespace display::terminal::input {

// The bytes that open and close what terminals send.
inline constexpr char kEsc = '\x1b';
inline constexpr char kCsi = '[';  // ESC [: a control sequence
inline constexpr char kSs3 = 'O';  // ESC O: a key of the application keypad or F1-F4

// What one escape sequence stands for: a special key (with the modifiers it reported), or
// presses of its own, or nothing a PC keyboard has (dropped).
struct Sequence {
  std::size_t length = 0;  // 0: incomplete
  bool broken = false;     // broken off by a byte that cannot end it, which length leaves out
  std::optional<keys::Special> special;
  keys::Modifier modifier = keys::Modifier::kNone;
  std::vector<KeyEvent> events;
  // A kitty report says whether its key went down (or repeats) or came up, for the chord rule.
  enum class Edge : std::uint8_t { kNone, kMake, kBreak } edge = Edge::kNone;
  ScanKey scan;            // the key, where the PC has it (else a key that is no modifier)
  bool focus_out = false;  // the terminal lost the focus (CSI O, where focus reports are on)
  int report_row = 0;      // CSI row ; column R, which may be a cursor position report: its row
};

// The sequence reader's numbers: an absent field is -1 unless a reader of the field gives its
// own default to Get.
using Parameters = CsiParameters;

inline void Push(std::vector<KeyEvent>& out, Key key) {
  out.push_back(KeyEvent{KeyEvent::Kind::kKey, key});
}
inline void PushKind(std::vector<KeyEvent>& out, KeyEvent::Kind kind) {
  out.push_back(KeyEvent{kind, Key{}});
}

// The PC key of a character typed as text, such as "!" for Shift+1 or a glyph such as the smiley
// of code 1, which is a character, not a control key. Scan 0 for what the US layout lacks.
std::optional<Key> TextKey(char32_t ch, std::uint8_t scan);

// Emits what a complete sequence stands for; alt adds the Alt of an ESC prefix.
void EmitSequence(const Sequence& seq, bool alt, std::vector<KeyEvent>& out);

}  // namespace display::terminal::input
