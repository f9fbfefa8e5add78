#include "display/frontends/terminal/kitty_keys.h"

#include "display/frontends/terminal/legacy_keys.h"

namespace display::terminal::input {
namespace {

using keys::Modifier;

// kitty's modifiers: 1 + (Shift 1 | Alt 2 | Ctrl 4 | Super 8 | Hyper 16 | Meta 32 | Caps Lock 64 |
// Num Lock 128). The PC has no Super or Hyper; Meta is its Alt, and the locks change nothing.
Modifier KittyModifier(int parameter) {
  if (parameter < 2) return Modifier::kNone;
  const int bits = parameter - 1;
  return keys::BiosModifier(bits & 1, bits & 4, bits & (2 | 32));
}

// One report of the kitty keyboard protocol, `CSI code[:shifted[:base]] ; modifiers[:event] ;
// text u`: the key's code (its unshifted character, or a private-use number), the shifted key and
// the US layout's key at its place, and the text it typed.
struct KittyReport {
  std::uint32_t code = 0;
  int shifted = -1;
  int base = -1;
  keys::Held held;
  std::vector<char32_t> text;
};

// kitty's modifiers as the PC's: Meta is its Alt; Super is a key of its own, not a modifier of
// the BIOS, and the locks change nothing.
keys::Held KittyHeld(int parameter) {
  const int bits = parameter < 2 ? 0 : parameter - 1;
  return keys::Held{(bits & 1) != 0, (bits & 4) != 0, (bits & (2 | 32)) != 0, false};
}

// The character a key without Ctrl or Alt typed, as the layout typed it: the text, else the
// shifted key, else the key itself. Returns false where that leaves it to the key's BIOS word.
bool PushTyped(const KittyReport& r, const keys::PcKey& key, std::vector<KeyEvent>& out) {
  std::vector<char32_t> text = r.text;
  if (text.empty()) {
    if (r.held.shift && r.shifted > 0) {
      text.push_back(static_cast<char32_t>(r.shifted));
    } else if (!r.held.shift && key.kind == keys::KeyKind::kCharacter) {
      text.push_back(r.code);
    }
  }
  if (text.empty()) return false;
  for (const char32_t ch : text) {
    if (auto k = TextKey(ch, key.scan)) Push(out, *k);
  }
  // A character the code page lacks (a euro sign) buffers nothing, yet it was a press.
  if (out.empty()) PushKind(out, KeyEvent::Kind::kPress);
  return true;
}

// The press of a key of the table, as the key table has the BIOS buffer it.
void PushTableKey(const KittyReport& r, const keys::PcKey& key, std::vector<KeyEvent>& out) {
  // Ctrl with Pause is the PC's own Break.
  if (key.kind == keys::KeyKind::kSystem && key.prefix == kPrefixE1 && r.held.ctrl && !r.held.alt) {
    return PushKind(out, KeyEvent::Kind::kBreak);
  }
  // The letter or digit the layout puts on the key, which Alt and Ctrl go by.
  const bool letter = (r.code >= 'a' && r.code <= 'z') || (r.code >= '0' && r.code <= '9');
  keys::Held held = r.held;
  if (key.kind == keys::KeyKind::kKeypad) {
    // kitty names a keypad key by its digit only where the digit is typed (Num Lock, Shift and
    // the layout have decided it already), else by the key it moves with.
    held.num_lock = r.code != key.kitty_moving;
    held.shift = false;
  }
  const keys::BiosPress press = keys::BiosPressOf(
      key, held, letter ? static_cast<std::uint8_t>(r.code) : keys::UsCharacter(&key));
  switch (press.kind) {
    case keys::BiosPress::Kind::kKey:
      return Push(out, press.key);
    case keys::BiosPress::Kind::kNoKey:
      return PushKind(out, KeyEvent::Kind::kPress);
    case keys::BiosPress::Kind::kAltEnter:
      return Push(out, Key{0, keys::kEnter});  // the enhanced keyboard's Alt+Enter
    case keys::BiosPress::Kind::kLayout:
      break;
  }
  if (PushTyped(r, key, out)) return;
  // No text to go by: the US layout's character (the keypad's digit with Num Lock).
  const keys::Modifier modifier = held.shift || key.kind == keys::KeyKind::kKeypad
                                      ? keys::Modifier::kShift
                                      : keys::Modifier::kNone;
  if (auto k = key.Word(modifier)) return Push(out, *k);
  PushKind(out, KeyEvent::Kind::kPress);
}

}  // namespace

void ReadKittyKey(const Parameters& p, Sequence& seq) {
  KittyReport r;
  r.code = static_cast<std::uint32_t>(p.Get(0, 0, 0));
  r.shifted = p.Get(0, 1);
  r.base = p.Get(0, 2);
  r.held = KittyHeld(p.Get(1, 0, 1));
  if (p.count > 2) {
    for (std::size_t i = 0; i < p.subfields[2]; ++i) {
      if (p.Get(2, i) > 0) r.text.push_back(static_cast<char32_t>(p.Get(2, i)));
    }
  }
  // The key's place is the US layout's key there, which kitty gives as the base where the
  // user's layout has another key.
  const keys::PcKey* key =
      r.base > 0 ? keys::KeyByKitty(static_cast<std::uint32_t>(r.base)) : nullptr;
  if (key == nullptr) key = keys::KeyByKitty(r.code);
  seq.scan = key != nullptr ? key->Scan() : ScanKey{};
  seq.edge = p.Get(1, 1, 1) == 3 ? Sequence::Edge::kBreak : Sequence::Edge::kMake;
  if (seq.edge == Sequence::Edge::kBreak) return;
  auto& out = seq.events;
  const bool ctrl_alone = r.held.ctrl && !r.held.alt;
  if (r.code == 'c' && ctrl_alone) return PushKind(out, KeyEvent::Kind::kBreak);
  if (key != nullptr) return PushTableKey(r, *key, out);
  // A key the PC lacks (Hyper, the level shifts, F13-F35, the media keys) is a press that
  // buffers nothing, unless it typed text.
  for (const char32_t ch : r.text) {
    if (auto k = TextKey(ch, 0)) Push(out, *k);
  }
  if (out.empty()) PushKind(out, KeyEvent::Kind::kPress);
}

bool IsKittyLegacyForm(const Parameters& p, char final) {
  return (p.colons || p.count >= 2) && final != 'R' && (final == '~' || FindLetter(final));
}

void ReadKittyLegacy(const Parameters& p, char final, Sequence& seq) {
  seq.edge = p.Get(1, 1, 1) == 3 ? Sequence::Edge::kBreak : Sequence::Edge::kMake;
  if (seq.edge == Sequence::Edge::kBreak) return;
  seq.modifier = KittyModifier(p.Get(1, 0, 1));
  if (final == '~') {
    ReadTildeKey(p.Get(0), seq);
  } else if (final != 'R') {  // kitty's F3 is "13 ~"; "CSI R" is a cursor position report
    seq.special = FindLetter(final);
  }
  if (!seq.special) PushKind(seq.events, KeyEvent::Kind::kPress);
}

void EmitKey(const Sequence& seq, ChordRule& chord, bool event_types, std::vector<KeyEvent>& out) {
  // The keys held now come up elsewhere: their releases that the terminal sends are nothing.
  if (seq.focus_out) return chord.LoseFocus();
  if (seq.edge == Sequence::Edge::kBreak) {
    if (chord.Break(seq.scan) == Chord::kLonePress) PushKind(out, KeyEvent::Kind::kPress);
    return;
  }
  if (seq.edge == Sequence::Edge::kMake) {
    if (IsChordModifier(seq.scan) && !event_types) return;
    if (chord.Make(seq.scan) == Chord::kNothing) return;
  } else if (seq.special || !seq.events.empty()) {
    chord.Make(ScanKey{});  // a key in another form: the modifiers held are part of its press
  }
  EmitSequence(seq, /*alt=*/false, out);
}

}  // namespace display::terminal::input
