#include "display/frontends/terminal/input_decoder.h"

#include <algorithm>
#include <array>

#include "display/cp437.h"
#include "display/frontends/terminal/sequence_reader.h"
#include "display/keys.h"

namespace display::terminal {
namespace {

using keys::Modifier;
using keys::Special;

// The bytes that open and close what terminals send.
constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';
constexpr char kCsi = '[';                // ESC [: a control sequence
constexpr char kSs3 = 'O';                // ESC O: a key of the application keypad or F1-F4
constexpr char kStringTerminator = '\\';  // ESC \ (ST) ends a string
constexpr char kConsoleFunction = '[';    // ESC [ [ A-E: the text console's F1-F5
constexpr char kX10Mouse = 'M';           // ESC [ M and three bytes: a mouse report
// Their 8-bit forms, which only a single-byte charset leaves free for them.
constexpr std::uint8_t kCsi8 = 0x9B;
constexpr std::uint8_t kSs38 = 0x8F;
constexpr std::uint8_t kSt8 = 0x9C;

// The strings a terminal sends (OSC, DCS, APC, PM, SOS): after ESC, and as one 8-bit code.
struct StringIntroducer {
  char after_esc;
  std::uint8_t eight_bit;
};
constexpr std::array<StringIntroducer, 5> kStringIntroducers = {{
    {']', 0x9D},  // OSC: colour, title and clipboard replies
    {'P', 0x90},  // DCS: terminfo and status replies, sixel
    {'_', 0x9F},  // APC: graphics replies
    {'^', 0x9E},  // PM
    {'X', 0x98},  // SOS
}};

bool StartsString(char after_esc) {
  return std::ranges::any_of(kStringIntroducers,
                             [after_esc](const auto& s) { return s.after_esc == after_esc; });
}
bool StartsString8(std::uint8_t byte) {
  return std::ranges::any_of(kStringIntroducers,
                             [byte](const auto& s) { return s.eight_bit == byte; });
}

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
constexpr std::uint8_t kCtrlC = 0x03;  // Ctrl+Break

// Alt with the control key (Esc, Backspace, Tab, Enter) that types `code`: the enhanced
// keyboard's extended keys, from the key table's Alt column; nullopt for other codes.
std::optional<Key> AltControlKey(std::uint8_t code) {
  const std::uint8_t scan = keys::ScanForCharacter(code);
  for (const keys::PcKey& key : keys::AllKeys()) {
    if (key.kind == keys::KeyKind::kControl && key.scan == scan) return key.Word(Modifier::kAlt);
  }
  return std::nullopt;
}

Key AltEsc() {
  return *AltControlKey(0x1B);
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

void Push(std::vector<KeyEvent>& out, Key key) {
  out.push_back(KeyEvent{KeyEvent::Kind::kKey, key});
}
void PushKind(std::vector<KeyEvent>& out, KeyEvent::Kind kind) {
  out.push_back(KeyEvent{kind, Key{}});
}

// The modifier parameter of CSI sequences is 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8).
Modifier ModifierFromParameter(int parameter) {
  if (parameter < 2 || parameter > 16) return Modifier::kNone;
  const int bits = parameter - 1;
  return keys::BiosModifier(bits & 1, bits & 4, bits & (2 | 8));
}

// kitty's modifiers: 1 + (Shift 1 | Alt 2 | Ctrl 4 | Super 8 | Hyper 16 | Meta 32 | Caps Lock 64 |
// Num Lock 128). The PC has no Super or Hyper; Meta is its Alt, and the locks change nothing.
Modifier KittyModifier(int parameter) {
  if (parameter < 2) return Modifier::kNone;
  const int bits = parameter - 1;
  return keys::BiosModifier(bits & 1, bits & 4, bits & (2 | 32));
}

// What one escape sequence stands for: a special key (with the modifiers it reported), or
// presses of its own, or nothing a PC keyboard has (dropped).
struct Sequence {
  std::size_t length = 0;  // 0: incomplete
  bool broken = false;     // broken off by a byte that cannot end it, which length leaves out
  std::optional<Special> special;
  Modifier modifier = Modifier::kNone;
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

// The PC key of a character typed as text, such as "!" for Shift+1 or a glyph such as the smiley
// of code 1, which is a character, not a control key. Scan 0 for what the US layout lacks.
std::optional<Key> TextKey(char32_t ch, std::uint8_t scan) {
  if (ch < 0x80) {
    if (ch < 0x20 || ch == 0x7F) return std::nullopt;
    return Key{static_cast<std::uint8_t>(ch), scan};
  }
  const auto code = UnicodeToCp437(ch);
  if (!code) return std::nullopt;
  return Key{*code, *code < 0x20 ? std::uint8_t{0} : scan};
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

// The kitty keyboard protocol's forms of the legacy keys, `CSI n ; modifiers[:event] ~` and
// `CSI 1 ; modifiers[:event] {A B C D E F H P Q S}`: repeats are presses, releases nothing.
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

// The length of an X10 mouse report's body (three bytes, each a UTF-8 character where the
// terminal encodes large positions so), 0 while incomplete.
std::size_t X10Length(std::string_view s, std::size_t at, bool utf8) {
  for (int field = 0; field < 3; ++field) {
    if (at >= s.size()) return 0;
    if (utf8 && static_cast<std::uint8_t>(s[at]) >= 0x80) {
      const Utf8Char c = ReadUtf8(s.substr(at));
      if (c.status == Utf8Char::Status::kIncomplete) return 0;
      // A byte that starts no character is a position of its own, as in the plain form.
      at += c.status == Utf8Char::Status::kValid ? c.length : 1;
      continue;
    }
    ++at;
  }
  return at;
}

// An SS3 key: the application keypad, then the letters shared with CSI.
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

// A CSI key: kitty's reports where they were asked for, the tilde keys, Shift+Tab, the letters.
void ReadCsiKey(const Parameters& p, char final, bool kitty, Sequence& seq) {
  // Focus reports: in (CSI I) and out (CSI O), no keys.
  if (p.count == 0 && (final == 'I' || final == 'O')) {
    seq.focus_out = final == 'O';
    return;
  }
  if (final == 'R' && !p.colons && p.count == 2) seq.report_row = p.Get(0, 0, 1);
  if (kitty && final == 'u') return ReadKittyKey(p, seq);
  // With modifiers, kitty's own bits (Super 8, Meta 32), which the legacy forms read otherwise.
  if (kitty && (p.colons || p.count >= 2) && final != 'R' && (final == '~' || FindLetter(final))) {
    return ReadKittyLegacy(p, final, seq);
  }
  if (p.colons) return;
  if (kTildeFinals.find(final) != std::string_view::npos) {
    seq.modifier = ModifierFromParameter(p.count >= 2 ? p.Get(1) : -1);
    // Some terminals mark the modifier in the final byte instead.
    if (final == '$') seq.modifier = Modifier::kShift;
    if (final == '^' || final == '@') seq.modifier = Modifier::kCtrl;
    ReadTildeKey(p.Get(0), seq);
    if (kitty && final == '~' && !seq.special) PushKind(seq.events, KeyEvent::Kind::kPress);
    return;
  }
  if (final == kShiftTab) {
    seq.events.push_back({KeyEvent::Kind::kKey, Key{0, keys::kTab}});
    return;
  }
  if (kitty && final == 'R') return;  // a cursor position report: kitty's F3 is "13 ~"
  seq.special = FindLetter(final);
  if (seq.special) {
    // "CSI 1 ; m X" as most terminals send it; a lone number before the final is the modifier in
    // older forms ("CSI 5 A").
    seq.modifier = ModifierFromParameter(p.count >= 2 ? p.Get(1) : p.Get(0));
  }
}

// Parses the sequence at the front of s, whose body (after its introducer) starts at `body`.
Sequence ParseSequence(std::string_view s, std::size_t body, bool ss3, bool utf8, bool kitty) {
  Sequence seq;
  if (!ss3 && s.size() > body && s[body] == kConsoleFunction) {
    if (s.size() < body + 2) return seq;
    seq.length = body + 2;
    const char letter = s[body + 1];
    if (letter >= 'A' && letter <= 'E') {
      seq.special = static_cast<Special>(static_cast<int>(Special::kF1) + (letter - 'A'));
    }
    return seq;
  }
  if (!ss3 && s.size() > body && s[body] == kX10Mouse) {
    seq.length = X10Length(s, body + 1, utf8);
    return seq;
  }
  std::size_t parameters_end = body;
  char final = 0;
  if (ss3) {
    // Some older terminals put a modifier before the final: digits and ';' only.
    std::size_t i = body;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
    if (i >= s.size()) return seq;  // incomplete
    if (s[i] < 0x40 || s[i] > 0x7E) {
      seq.length = i;
      seq.broken = true;
      return seq;
    }
    parameters_end = i;
    final = s[i];
    seq.length = i + 1;
  } else {
    const CsiExtent extent = ReadCsiExtent(s, body);
    if (extent.status == CsiExtent::Status::kIncomplete) return seq;
    seq.length = extent.length;
    if (extent.status == CsiExtent::Status::kBroken) {
      // Broken off by something that cannot end a sequence: drop what came before it.
      seq.broken = true;
      return seq;
    }
    // Intermediate bytes (and parameter bytes after them, as in a hostile size report such as
    // 4;-5;-5t): nothing a keyboard sends, dropped whole.
    if (extent.malformed || extent.intermediates()) return seq;
    parameters_end = extent.parameters_end;
    final = extent.final;
  }
  const std::optional<Parameters> read = ReadCsiParameters(s.substr(body, parameters_end - body));
  if (!read) return seq;
  const Parameters& p = *read;
  if (ss3) {
    ReadSs3Key(p, final, seq);
  } else {
    ReadCsiKey(p, final, kitty, seq);
  }
  return seq;
}

// Emits what a complete sequence stands for; alt adds the Alt of an ESC prefix.
void EmitSequence(const Sequence& seq, bool alt, std::vector<KeyEvent>& out) {
  if (seq.special) {
    const Modifier modifier = alt ? Modifier::kAlt : seq.modifier;
    if (auto key = keys::SpecialKey(*seq.special, modifier)) Push(out, *key);
    return;
  }
  out.insert(out.end(), seq.events.begin(), seq.events.end());
}

// Emits a key through the chord rule: a kitty report's modifier going down is no press yet, and
// alone it is one as it comes up; without the protocol's event types no release comes, so a
// modifier is no press at all, as on a terminal without the protocol.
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

// Alt with a character, as terminals send it: ESC and the character.
void EmitAlt(std::uint8_t c, std::vector<KeyEvent>& out) {
  if (c < 0x20 || c == 0x7F) {
    if (auto key = AltControlKey(c)) return Push(out, *key);
  }
  if (auto key = keys::AltKey(c)) return Push(out, *key);
  // The PC has no Alt code for this character: it arrives as typed.
  Push(out, keys::CharacterKey(c));
}

}  // namespace

std::size_t InputDecoder::DecodeOne(std::string_view s, bool final, std::vector<KeyEvent>& out) {
  const auto first = static_cast<std::uint8_t>(s[0]);
  if (first == static_cast<std::uint8_t>(kEsc)) return DecodeEscape(s, final, out);
  if (first < 0x20 || first == 0x7F) {
    if (first == kCtrlC) {
      PushKind(out, KeyEvent::Kind::kBreak);
    } else {
      Push(out, FindControl(kControlKeys, first).value_or(keys::CharacterKey(first)));
    }
    return 1;
  }
  if (first < 0x80) {
    Push(out, keys::CharacterKey(first));
    return 1;
  }
  return charset_.utf8() ? DecodeUtf8(s, final, out) : DecodeSingleByte(s, final, out);
}

std::size_t InputDecoder::DecodeEscape(std::string_view s, bool final, std::vector<KeyEvent>& out) {
  if (s.size() == 1) {
    if (!final) return 0;
    Push(out, keys::CharacterKey(27));
    return 1;
  }
  const char second = s[1];
  if (second == kCsi || second == kSs3) return DecodeSequence(s, 2, second == kSs3, final, out);
  if (second == kEsc) return DecodeEscEsc(s, final, out);
  if (StartsString(second)) {
    // Alone within the Esc wait it is Alt with that key; with more after it, a string.
    if (s.size() == 2) {
      if (!final) return 0;
      EmitAlt(static_cast<std::uint8_t>(second), out);
      return 2;
    }
    if (!final) {
      StartString();
      return 2;
    }
  }
  const auto c = static_cast<std::uint8_t>(second);
  if ((c >= 0x20 && c < 0x7F) || c == 0x7F || c == 0x08 || c == '\r' || c == '\t') {
    EmitAlt(c, out);
    return 2;
  }
  // ESC before a control code or a non-ASCII character: the Esc key, then that key.
  Push(out, keys::CharacterKey(27));
  return 1;
}

std::size_t InputDecoder::DecodeEscEsc(std::string_view s, bool final, std::vector<KeyEvent>& out) {
  if (s.size() == 2) {
    // Both within the Esc wait: Alt+Esc, as terminals send it.
    if (!final) return 0;
    Push(out, AltEsc());
    return 2;
  }
  const char third = s[2];
  if (third == kCsi || third == kSs3) {
    // ESC before a whole sequence is Alt with that key (Alt on several terminals and consoles).
    const Sequence seq = ParseSequence(s.substr(1), 2, third == kSs3, charset_.utf8(), kitty_);
    if (seq.length == 0 && !final) {
      if (s.size() < kMaxPendingBytes) return 0;
      // Too long for a key's: garbage, the rest of it too, as for a sequence without ESC.
      skipping_ = SkipFor(s.substr(1), 2, third == kSs3);
      return s.size();
    }
    // As long, before its final or breaking byte, as one cut short in pieces: garbage too.
    if (seq.length != 0 && 1 + seq.length - (seq.broken ? 0 : 1) >= kMaxPendingBytes) {
      return 1 + seq.length;
    }
    if (seq.length != 0 && seq.special && !TakenAsReport(seq.report_row)) {
      EmitSequence(seq, /*alt=*/true, out);
      return 1 + seq.length;
    }
  } else if (!StartsString(third)) {
    // Alt+Esc, then a key typed after it (another Alt+Esc, when held).
    Push(out, AltEsc());
    return 2;
  }
  // The Esc key, then a sequence or a string of its own.
  Push(out, keys::CharacterKey(27));
  return 1;
}

std::size_t InputDecoder::DecodeSequence(std::string_view s, std::size_t body, bool ss3, bool final,
                                         std::vector<KeyEvent>& out) {
  const Sequence seq = ParseSequence(s, body, ss3, charset_.utf8(), kitty_);
  if (seq.length == 0) {
    if (!final && s.size() < kMaxPendingBytes) return 0;
    // Settled by time: ESC and one letter was Alt with that letter; more is garbage.
    if (s.size() == body) {
      if (body == 2) EmitAlt(static_cast<std::uint8_t>(s[1]), out);
      return body;
    }
    if (!final) skipping_ = SkipFor(s, body, ss3);
    return s.size();
  }
  if (TakenAsReport(seq.report_row)) {
    if (cursor_reports_due_ > 0) --cursor_reports_due_;
    return seq.length;
  }
  // Whole but far too long for a key's: garbage, as it would be when it came in pieces.
  if (seq.length <= kMaxPendingBytes) EmitKey(seq, chord_, kitty_event_types_, out);
  return seq.length;
}

bool InputDecoder::TakenAsReport(int report_row) const {
  // The answer to a cursor position query, however late: F3 with modifiers is always row 1.
  return report_row != 0 && (cursor_reports_due_ > 0 || report_row >= 2);
}

std::size_t InputDecoder::DecodeUtf8(std::string_view s, bool final, std::vector<KeyEvent>& out) {
  const Utf8Char c = ReadUtf8(s);
  switch (c.status) {
    case Utf8Char::Status::kIncomplete:
      return final ? s.size() : 0;
    case Utf8Char::Status::kMalformed:
      return c.length;  // the broken character is dropped; the byte that broke it is read anew
    case Utf8Char::Status::kValid:
      if (auto key = TextKey(c.code_point, 0)) Push(out, *key);
      return c.length;
  }
  return c.length;
}

std::size_t InputDecoder::DecodeSingleByte(std::string_view s, bool final,
                                           std::vector<KeyEvent>& out) {
  const auto first = static_cast<std::uint8_t>(s[0]);
  if (first >= 0xA0) {
    if (auto code = charset_.ByteToCp437(first)) Push(out, Key{*code, 0});
    return 1;
  }
  // The C1 controls: CSI and SS3 as their 7-bit forms, the string introducers; the rest are
  // nothing a keyboard types.
  if (first == kCsi8 || first == kSs38) return DecodeSequence(s, 1, first == kSs38, final, out);
  if (StartsString8(first) && !final) StartString();
  return 1;
}

void InputDecoder::StartString() {
  skipping_ = Skip::kString;
  string_since_ms_ = now_ms_;
}

InputDecoder::Skip InputDecoder::SkipFor(std::string_view sequence, std::size_t body, bool ss3) {
  if (ss3) return Skip::kSs3Parameters;
  // Unfinished, it holds parameter bytes and then perhaps intermediate bytes, nothing else.
  for (std::size_t i = body; i < sequence.size(); ++i) {
    if (sequence[i] >= 0x20 && sequence[i] <= 0x2F) return Skip::kCsiIntermediates;
  }
  return Skip::kCsiParameters;
}

std::size_t InputDecoder::SkipString(std::string_view bytes) {
  std::size_t at = 0;
  string_since_ms_ = now_ms_;
  for (; at < bytes.size(); ++at) {
    const auto c = static_cast<std::uint8_t>(bytes[at]);
    if (c == kBel || (c == kSt8 && !charset_.utf8())) {
      skipping_ = Skip::kNone;
      return at + 1;
    }
    if (c == kEsc) {
      if (at + 1 == bytes.size()) {
        skipping_ = Skip::kStringEsc;
        return at + 1;
      }
      skipping_ = Skip::kNone;
      // ST ends the string with it; any other ESC ends it and starts what follows.
      return bytes[at + 1] == kStringTerminator ? at + 2 : at;
    }
  }
  return at;
}

std::size_t InputDecoder::SkipRest(std::string_view bytes) {
  if (skipping_ == Skip::kString) return SkipString(bytes);
  std::size_t at = 0;
  while (at < bytes.size()) {
    const char c = bytes[at];
    const bool parameter =
        ((skipping_ == Skip::kCsiParameters || skipping_ == Skip::kCsiIntermediates) && c >= 0x30 &&
         c <= 0x3F) ||
        (skipping_ == Skip::kSs3Parameters && ((c >= '0' && c <= '9') || c == ';'));
    if (parameter) {
      ++at;
    } else if (skipping_ != Skip::kSs3Parameters && c >= 0x20 && c <= 0x2F) {
      skipping_ = Skip::kCsiIntermediates;
      ++at;
    } else {
      // The final byte ends the sequence with it; anything else ends it too, and is read anew.
      if (c >= 0x40 && c <= 0x7E) ++at;
      skipping_ = Skip::kNone;
      break;
    }
  }
  return at;
}

void InputDecoder::Feed(std::string_view bytes, std::int64_t now_ms, std::vector<KeyEvent>& out) {
  if (bytes.empty()) return;
  // What waited past its time is settled first, so that a late byte does not join it.
  if (!pending_.empty() && now_ms - pending_since_ms_ >= HoldLimitMs()) Expire(now_ms, out);
  now_ms_ = now_ms;
  bool was_holding = !pending_.empty();
  const bool in_string = skipping_ == Skip::kString || skipping_ == Skip::kStringEsc;
  if (in_string && now_ms - string_since_ms_ >= kStringTimeoutMs) {
    // Broken off without its terminator: what comes after the pause is read afresh.
    skipping_ = Skip::kNone;
  } else if (skipping_ == Skip::kStringEsc) {
    skipping_ = Skip::kNone;
    if (bytes.front() == kStringTerminator) {
      bytes.remove_prefix(1);
    } else {
      // The ESC that ended the string begins what follows.
      pending_.assign(1, kEsc);
      was_holding = false;
    }
    if (bytes.empty()) return;
  }
  if (skipping_ != Skip::kNone) {
    bytes.remove_prefix(SkipRest(bytes));
    if (bytes.empty()) return;
  }
  pending_.append(bytes);
  std::size_t at = 0;
  while (at < pending_.size()) {
    const std::size_t used = DecodeOne(std::string_view(pending_).substr(at), false, out);
    if (used == 0) break;
    at += used;
    if (skipping_ != Skip::kNone) at += SkipRest(std::string_view(pending_).substr(at));
  }
  // What is held back now is new unless it is the same beginning that was already waiting.
  if (at != 0 || !was_holding) pending_since_ms_ = now_ms;
  pending_.erase(0, at);
}

void InputDecoder::Expire(std::int64_t now_ms, std::vector<KeyEvent>& out) {
  if (pending_.empty() || now_ms - pending_since_ms_ < HoldLimitMs()) return;
  now_ms_ = now_ms;
  std::size_t at = 0;
  while (at < pending_.size()) {
    at += DecodeOne(std::string_view(pending_).substr(at), true, out);
  }
  pending_.clear();
}

std::optional<std::int64_t> InputDecoder::deadline_ms() const {
  if (pending_.empty()) return std::nullopt;
  return pending_since_ms_ + HoldLimitMs();
}

std::int64_t InputDecoder::HoldLimitMs() const {
  // The kitty keyboard sends every key, Esc and Alt+[ among them, as a whole sequence: once its
  // CSI is in, the rest is coming, however slowly the link brings it.
  const bool csi = pending_.size() >= 2 && pending_[0] == kEsc && pending_[1] == kCsi;
  return kitty_ && csi ? kKittySequenceTimeoutMs : kEscTimeoutMs;
}

}  // namespace display::terminal
