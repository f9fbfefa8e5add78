#include "display/frontends/terminal/legacy_keys.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace display::terminal::input {
namespace {

using keys::Modifier;
using keys::Special;

// The control codes whose PC key is other than the character with the scan code of its key.
struct ControlKey {
  std::uint8_t code;
  Key key;
};
constexpr std::array<ControlKey, 7> kControlKeys = {{
    {0x00, {0, 0x03}},  // Ctrl+2 (Ctrl+@): an extended key
    {0x08, {8, keys::kBackspace}},
    {0x7F, {8, keys::kBackspace}},
    {0x1C, {0x1C, 0x2B}},  // Ctrl+backslash
    {0x1D, {0x1D, 0x1B}},  // Ctrl+]
    {0x1E, {0x1E, 0x07}},  // Ctrl+^ (Ctrl+6)
    {0x1F, {0x1F, 0x0C}},  // Ctrl+_ (Ctrl+-)
}};

// Alt with the control key (Esc, Backspace, Tab, Enter) that types `code`: the enhanced
// keyboard's extended keys, from the key table's Alt column; nullopt for other codes.
std::optional<Key> AltControlKey(std::uint8_t code) {
  const std::uint8_t scan = keys::ScanForCharacter(code);
  for (const keys::PcKey& key : keys::AllKeys()) {
    if (key.kind == keys::KeyKind::kControl && key.scan == scan) return key.Word(Modifier::kAlt);
  }
  return std::nullopt;
}

std::optional<Key> FindControl(const auto& table, std::uint8_t code) {
  const auto* it = std::ranges::find(table, code, &ControlKey::code);
  return it == table.end() ? std::nullopt : std::optional<Key>(it->key);
}

// The final bytes that name a key, shared by CSI and SS3 (cursor keys, F1-F4, keypad 5).
struct LetterKey {
  char final;
  Special key;
};
constexpr std::array<LetterKey, 12> kLetterKeys = {{
    {'A', Special::kUp},
    {'B', Special::kDown},
    {'C', Special::kRight},
    {'D', Special::kLeft},
    {'H', Special::kHome},
    {'F', Special::kEnd},
    {'E', Special::kCenter},  // keypad 5: most terminals send E, the text console G
    {'G', Special::kCenter},
    {'P', Special::kF1},
    {'Q', Special::kF2},
    {'R', Special::kF3},
    {'S', Special::kF4},
}};

// The key numbers of "CSI n ~", as video terminals gave them. Numbers 25-34 are the text console's
// Shift+F3 to Shift+F10 (F13-F20 on those terminals, which sit where their Shift+F keys would be).
struct TildeKey {
  int number;
  Special key;
  bool shifted = false;
};
constexpr std::array<TildeKey, 28> kTildeKeys = {{
    {1, Special::kHome},       {7, Special::kHome},      {2, Special::kInsert},
    {3, Special::kDelete},     {4, Special::kEnd},       {8, Special::kEnd},
    {5, Special::kPageUp},     {6, Special::kPageDown},  {11, Special::kF1},
    {12, Special::kF2},        {13, Special::kF3},       {14, Special::kF4},
    {15, Special::kF5},        {17, Special::kF6},       {18, Special::kF7},
    {19, Special::kF8},        {20, Special::kF9},       {21, Special::kF10},
    {23, Special::kF11},       {24, Special::kF12},      {25, Special::kF3, true},
    {26, Special::kF4, true},  {28, Special::kF5, true}, {29, Special::kF6, true},
    {31, Special::kF7, true},  {32, Special::kF8, true}, {33, Special::kF9, true},
    {34, Special::kF10, true},
}};

// The finals of the application keypad's SS3 keys and the characters they type.
constexpr std::string_view kKeypadFinals = "jklmnopqrstuvwxyX";
constexpr std::string_view kKeypadChars = "*+,-./0123456789=";
constexpr char kKeypadEnter = 'M';

// Finals that mark a modifier instead of a parameter: Shift with $, Ctrl with ^ or @.
constexpr std::string_view kTildeFinals = "~$^@";

constexpr char kShiftTab = 'Z';

}  // namespace

Key ControlCodeKey(std::uint8_t code) {
  return FindControl(kControlKeys, code).value_or(keys::CharacterKey(code));
}

Key AltEsc() {
  return *AltControlKey(0x1B);
}

void EmitAlt(std::uint8_t c, std::vector<KeyEvent>& out) {
  if (c < 0x20 || c == 0x7F) {
    if (auto key = AltControlKey(c)) return Push(out, *key);
  }
  if (auto key = keys::AltKey(c)) return Push(out, *key);
  // The PC has no Alt code for this character: it arrives as typed.
  Push(out, keys::CharacterKey(c));
}

Modifier ModifierFromParameter(int parameter) {
  if (parameter < 2 || parameter > 16) return Modifier::kNone;
  const int bits = parameter - 1;
  return keys::BiosModifier(bits & 1, bits & 4, bits & (2 | 8));
}

std::optional<Special> FindLetter(char final) {
  const auto* it = std::ranges::find(kLetterKeys, final, &LetterKey::final);
  return it == kLetterKeys.end() ? std::nullopt : std::optional<Special>(it->key);
}

void ReadTildeKey(int number, Sequence& seq) {
  const auto* it = std::ranges::find(kTildeKeys, number, &TildeKey::number);
  if (it == kTildeKeys.end()) return;
  seq.special = it->key;
  if (it->shifted && seq.modifier == Modifier::kNone) seq.modifier = Modifier::kShift;
}

void ReadSs3Key(const Parameters& p, char final, Sequence& seq) {
  if (final == kKeypadEnter) {
    seq.events.push_back({KeyEvent::Kind::kKey, keys::CharacterKey('\r')});
    return;
  }
  if (const auto at = kKeypadFinals.find(final); at != std::string_view::npos) {
    seq.events.push_back(
        {KeyEvent::Kind::kKey, keys::CharacterKey(static_cast<std::uint8_t>(kKeypadChars[at]))});
    return;
  }
  if (p.colons) return;
  seq.special = FindLetter(final);
  // Some older terminals put the modifier alone before the final: ESC O 5 P.
  seq.modifier = ModifierFromParameter(p.count >= 2 ? p.Get(1) : p.Get(0));
}

void ReadLegacyCsiKey(const Parameters& p, char final, Sequence& seq) {
  if (kTildeFinals.find(final) != std::string_view::npos) {
    seq.modifier = ModifierFromParameter(p.count >= 2 ? p.Get(1) : -1);
    // Some terminals mark the modifier in the final byte instead.
    if (final == '$') seq.modifier = Modifier::kShift;
    if (final == '^' || final == '@') seq.modifier = Modifier::kCtrl;
    ReadTildeKey(p.Get(0), seq);
    return;
  }
  if (final == kShiftTab) {
    seq.events.push_back({KeyEvent::Kind::kKey, Key{0, keys::kTab}});
    return;
  }
  seq.special = FindLetter(final);
  if (!seq.special) return;
  // "CSI 1 ; m X" as most terminals send it; a lone number before the final is the modifier in
  // older forms ("CSI 5 A").
  seq.modifier = ModifierFromParameter(p.count >= 2 ? p.Get(1) : p.Get(0));
}

}  // namespace display::terminal::input
