#include "display/frontends/terminal/input_decoder.h"

#include <array>

#include "display/cp437.h"
#include "display/keys.h"

namespace display::terminal {
namespace {

using keys::Modifier;
using keys::Special;

constexpr char kEsc = '\x1b';

void PushKey(std::vector<KeyEvent>& out, Key key) {
  out.push_back(KeyEvent{KeyEvent::Kind::kKey, key});
}

// The modifier parameter of CSI sequences is 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8). The PC's BIOS
// looks at Alt first, then Ctrl, then Shift, so one of them wins when several are held.
Modifier ModifierFromParameter(int parameter) {
  if (parameter < 2 || parameter > 16) return Modifier::kNone;
  const int bits = parameter - 1;
  if (bits & (2 | 8)) return Modifier::kAlt;
  if (bits & 4) return Modifier::kCtrl;
  if (bits & 1) return Modifier::kShift;
  return Modifier::kNone;
}

// What one escape sequence stands for: a special key (with the modifiers it reported), a key of
// its own, or nothing a PC keyboard has (dropped).
struct Sequence {
  std::size_t length = 0;  // 0: incomplete
  bool broken = false;     // broken off by a byte that cannot end it, which length leaves out
  std::optional<Special> special;
  Modifier modifier = Modifier::kNone;
  std::optional<Key> key;
};

constexpr std::array<Special, 12> kFunctionKeys = {
    Special::kF1, Special::kF2, Special::kF3, Special::kF4,  Special::kF5,  Special::kF6,
    Special::kF7, Special::kF8, Special::kF9, Special::kF10, Special::kF11, Special::kF12};

// The key of a letter final byte, shared by CSI and SS3 (cursor keys, F1-F4, keypad 5).
std::optional<Special> LetterKey(char final) {
  switch (final) {
    case 'A':
      return Special::kUp;
    case 'B':
      return Special::kDown;
    case 'C':
      return Special::kRight;
    case 'D':
      return Special::kLeft;
    case 'H':
      return Special::kHome;
    case 'F':
      return Special::kEnd;
    case 'E':
    case 'G':
      return Special::kCenter;  // keypad 5: most terminals send E, the text console G
    case 'P':
      return Special::kF1;
    case 'Q':
      return Special::kF2;
    case 'R':
      return Special::kF3;
    case 'S':
      return Special::kF4;
    default:
      return std::nullopt;
  }
}

// The key numbers of "CSI n ~", as video terminals gave them. Numbers 25-34 are the text console's
// Shift+F3 to Shift+F10 (F13-F20 on those terminals, which sit where their Shift+F keys would be).
void TildeKey(int number, Sequence& seq) {
  switch (number) {
    case 1:
    case 7:
      seq.special = Special::kHome;
      return;
    case 2:
      seq.special = Special::kInsert;
      return;
    case 3:
      seq.special = Special::kDelete;
      return;
    case 4:
    case 8:
      seq.special = Special::kEnd;
      return;
    case 5:
      seq.special = Special::kPageUp;
      return;
    case 6:
      seq.special = Special::kPageDown;
      return;
    default:
      break;
  }
  static constexpr std::array<std::pair<int, int>, 20> kNumbers = {{
      {11, 0},  {12, 1},  {13, 2}, {14, 3}, {15, 4}, {17, 5}, {18, 6}, {19, 7}, {20, 8}, {21, 9},
      {23, 10}, {24, 11}, {25, 2}, {26, 3}, {28, 4}, {29, 5}, {31, 6}, {32, 7}, {33, 8}, {34, 9},
  }};
  for (const auto& [n, index] : kNumbers) {
    if (n != number) continue;
    seq.special = kFunctionKeys[index];
    if (number >= 25 && seq.modifier == Modifier::kNone) seq.modifier = Modifier::kShift;
    return;
  }
}

// Reads the parameters of a sequence: numbers separated by ';'. Returns false for anything but
// digits and ';' (private markers, which only answers to queries carry).
bool ReadParameters(std::string_view text, std::array<int, 4>& values, int& count) {
  count = 0;
  values.fill(-1);
  if (text.empty()) return true;
  int current = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      current = (current < 0 ? 0 : current) * 10 + (c - '0');
      if (current > 9999) current = 9999;
    } else if (c == ';') {
      if (count < 4) values[count] = current;
      ++count;
      current = -1;
    } else {
      return false;
    }
  }
  if (count < 4) values[count] = current;
  ++count;
  return true;
}

// Parses the sequence at the front of s, which starts with ESC '[' or ESC 'O'.
Sequence ParseSequence(std::string_view s) {
  Sequence seq;
  const bool ss3 = s[1] == 'O';
  if (!ss3 && s.size() >= 3 && s[2] == '[') {
    // The text console's F1-F5: ESC [ [ A to ESC [ [ E.
    if (s.size() < 4) return seq;
    seq.length = 4;
    if (s[3] >= 'A' && s[3] <= 'E') seq.special = kFunctionKeys[s[3] - 'A'];
    return seq;
  }
  std::size_t i = 2;
  while (i < s.size() &&
         ((s[i] >= '0' && s[i] <= '9') || s[i] == ';' || (!ss3 && s[i] >= 0x3A && s[i] <= 0x3F))) {
    ++i;
  }
  const std::size_t parameters_end = i;
  while (!ss3 && i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
  if (i >= s.size()) return seq;  // incomplete
  const char final = s[i];
  if (final < 0x40 || final > 0x7E) {
    // Broken off by something that cannot end a sequence: drop what came before it.
    seq.length = i;
    seq.broken = true;
    return seq;
  }
  seq.length = i + 1;
  if (parameters_end != i) return seq;  // intermediate bytes: nothing a keyboard sends
  std::array<int, 4> values{};
  int count = 0;
  if (!ReadParameters(s.substr(2, parameters_end - 2), values, count)) return seq;

  if (ss3) {
    // Application keypad keys, then the letters shared with CSI.
    static constexpr std::string_view kKeypadFinals = "jklmnopqrstuvwxyX";
    static constexpr std::string_view kKeypadChars = "*+,-./0123456789=";
    if (final == 'M') {
      seq.key = keys::CharacterKey('\r');
      return seq;
    }
    if (const auto at = kKeypadFinals.find(final); at != std::string_view::npos) {
      seq.key = keys::CharacterKey(static_cast<std::uint8_t>(kKeypadChars[at]));
      return seq;
    }
    seq.special = LetterKey(final);
    // Some older terminals put the modifier alone before the final: ESC O 5 P.
    const int modifier = count >= 2 ? values[1] : values[0];
    seq.modifier = ModifierFromParameter(modifier);
    return seq;
  }
  switch (final) {
    case '~':
    case '$':
    case '^':
    case '@': {
      seq.modifier = ModifierFromParameter(count >= 2 ? values[1] : -1);
      // Some terminals mark the modifier in the final byte instead.
      if (final == '$') seq.modifier = Modifier::kShift;
      if (final == '^' || final == '@') seq.modifier = Modifier::kCtrl;
      TildeKey(values[0], seq);
      return seq;
    }
    case 'Z':
      seq.key = Key{0, keys::kTab};  // Shift+Tab
      return seq;
    default:
      break;
  }
  seq.special = LetterKey(final);
  if (seq.special) {
    // "CSI 1 ; m X" as most terminals send it; a lone number before the final is the modifier in
    // older forms ("CSI 5 A").
    seq.modifier = ModifierFromParameter(count >= 2 ? values[1] : values[0]);
  }
  return seq;
}

// Emits what a complete sequence stands for; alt adds the Alt of an ESC prefix.
void EmitSequence(const Sequence& seq, bool alt, std::vector<KeyEvent>& out) {
  if (seq.special) {
    const Modifier modifier = alt ? Modifier::kAlt : seq.modifier;
    if (auto key = keys::SpecialKey(*seq.special, modifier)) PushKey(out, *key);
    return;
  }
  if (seq.key) PushKey(out, *seq.key);
}

// Alt with a character, as terminals send it: ESC and the character.
void EmitAlt(std::uint8_t c, std::vector<KeyEvent>& out) {
  if (c == 0x7F || c == 0x08) return PushKey(out, Key{0, keys::kBackspace});
  if (c == '\r') return PushKey(out, Key{0, keys::kEnter});
  if (c == '\t') return PushKey(out, Key{0, 0xA5});
  if (auto key = keys::AltKey(c)) return PushKey(out, *key);
  // The PC has no Alt code for this character: it arrives as typed.
  PushKey(out, keys::CharacterKey(c));
}

// The length of the UTF-8 sequence that lead starts, 0 if lead cannot start one.
std::size_t Utf8Length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether the second byte is allowed after lead (no overlong forms, no surrogates, <= U+10FFFF).
bool SecondByteFits(std::uint8_t lead, std::uint8_t second) {
  if (lead == 0xE0) return second >= 0xA0 && second <= 0xBF;
  if (lead == 0xED) return second >= 0x80 && second <= 0x9F;
  if (lead == 0xF0) return second >= 0x90 && second <= 0xBF;
  if (lead == 0xF4) return second >= 0x80 && second <= 0x8F;
  return second >= 0x80 && second <= 0xBF;
}

}  // namespace

std::size_t InputDecoder::DecodeOne(std::string_view s, bool final, std::vector<KeyEvent>& out,
                                    Skip& cut_short) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t first = byte(0);

  if (first == static_cast<std::uint8_t>(kEsc)) {
    if (s.size() == 1) {
      if (!final) return 0;
      PushKey(out, keys::CharacterKey(27));
      return 1;
    }
    const char second = s[1];
    if (second == '[' || second == 'O') {
      const Sequence seq = ParseSequence(s);
      if (seq.length == 0) {
        if (!final && s.size() < kMaxPendingBytes) return 0;
        // Settled by time: ESC and one letter was Alt with that letter; more is garbage.
        if (s.size() == 2) {
          EmitAlt(static_cast<std::uint8_t>(second), out);
          return 2;
        }
        if (!final) cut_short = SkipFor(s);
        return s.size();
      }
      // Whole but far too long for a key's: garbage, as it would be when it came in pieces.
      if (seq.length <= kMaxPendingBytes) EmitSequence(seq, /*alt=*/false, out);
      return seq.length;
    }
    if (second == kEsc) {
      // ESC before a whole sequence is Alt with that key (Alt on several terminals and consoles).
      if (s.size() >= 3 && (s[2] == '[' || s[2] == 'O')) {
        const Sequence seq = ParseSequence(s.substr(1));
        if (seq.length == 0 && !final) {
          if (s.size() < kMaxPendingBytes) return 0;
          // Too long for a key's: garbage, the rest of it too, as for a sequence without ESC.
          cut_short = SkipFor(s.substr(1));
          return s.size();
        }
        // As long, before its final or breaking byte, as one cut short in pieces: garbage too.
        if (seq.length != 0 && 1 + seq.length - (seq.broken ? 0 : 1) >= kMaxPendingBytes) {
          return 1 + seq.length;
        }
        if (seq.length != 0 && seq.special) {
          EmitSequence(seq, /*alt=*/true, out);
          return 1 + seq.length;
        }
      } else if (s.size() == 2 && !final) {
        return 0;
      }
      PushKey(out, keys::CharacterKey(27));
      return 1;
    }
    const auto c = static_cast<std::uint8_t>(second);
    if ((c >= 0x20 && c < 0x7F) || c == 0x7F || c == 0x08 || c == '\r' || c == '\t') {
      EmitAlt(c, out);
      return 2;
    }
    // ESC before a control code or a non-ASCII character: the Esc key, then that key.
    PushKey(out, keys::CharacterKey(27));
    return 1;
  }

  if (first < 0x20 || first == 0x7F) {
    switch (first) {
      case 0x03:
        out.push_back(KeyEvent{KeyEvent::Kind::kBreak, Key{}});
        break;
      case 0x00:
        PushKey(out, Key{0, 0x03});
        break;  // Ctrl+2 (Ctrl+@): an extended key
      case 0x08:
      case 0x7F:
        PushKey(out, Key{8, keys::kBackspace});
        break;
      case 0x1C:
        PushKey(out, Key{0x1C, 0x2B});
        break;  // Ctrl+backslash
      case 0x1D:
        PushKey(out, Key{0x1D, 0x1B});
        break;  // Ctrl+]
      case 0x1E:
        PushKey(out, Key{0x1E, 0x07});
        break;  // Ctrl+^ (Ctrl+6)
      case 0x1F:
        PushKey(out, Key{0x1F, 0x0C});
        break;  // Ctrl+_ (Ctrl+-)
      default:
        PushKey(out, keys::CharacterKey(first));
        break;
    }
    return 1;
  }
  if (first < 0x80) {
    PushKey(out, keys::CharacterKey(first));
    return 1;
  }

  const std::size_t length = Utf8Length(first);
  if (length == 0) return 1;  // a stray continuation byte or an invalid lead: dropped
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= s.size()) return final ? s.size() : 0;
    const bool fits = i == 1 ? SecondByteFits(first, byte(1)) : (byte(i) & 0xC0) == 0x80;
    if (!fits) return i;  // the broken character is dropped; the byte that broke it is read anew
  }
  char32_t ch = first & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) ch = (ch << 6) | (byte(i) & 0x3F);
  // A glyph typed as text, such as the smiley of code 1, is a character, not a control key.
  if (const auto code = UnicodeToCp437(ch)) {
    PushKey(out, Key{*code, *code < 0x20 ? std::uint8_t{0} : keys::ScanForCharacter(*code)});
  }
  return length;
}

InputDecoder::Skip InputDecoder::SkipFor(std::string_view sequence) {
  if (sequence[1] == 'O') return Skip::kSs3Parameters;
  // Unfinished, it holds parameter bytes and then perhaps intermediate bytes, nothing else.
  for (std::size_t i = 2; i < sequence.size(); ++i) {
    if (sequence[i] >= 0x20 && sequence[i] <= 0x2F) return Skip::kCsiIntermediates;
  }
  return Skip::kCsiParameters;
}

std::size_t InputDecoder::SkipRest(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const char c = bytes[at];
    const bool parameter =
        (skipping_ == Skip::kCsiParameters && c >= 0x30 && c <= 0x3F) ||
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
  if (skipping_ != Skip::kNone) {
    bytes.remove_prefix(SkipRest(bytes));
    if (bytes.empty()) return;
  }
  const bool was_holding = !pending_.empty();
  pending_.append(bytes);
  std::size_t at = 0;
  while (at < pending_.size()) {
    Skip cut_short = Skip::kNone;
    const std::size_t used =
        DecodeOne(std::string_view(pending_).substr(at), false, out, cut_short);
    if (used == 0) break;
    at += used;
    if (cut_short != Skip::kNone) {
      skipping_ = cut_short;
      at += SkipRest(std::string_view(pending_).substr(at));
    }
  }
  // What is held back now is new unless it is the same beginning that was already waiting.
  if (at != 0 || !was_holding) pending_since_ms_ = now_ms;
  pending_.erase(0, at);
}

void InputDecoder::Expire(std::int64_t now_ms, std::vector<KeyEvent>& out) {
  if (pending_.empty() || now_ms - pending_since_ms_ < kEscTimeoutMs) return;
  std::size_t at = 0;
  Skip cut_short = Skip::kNone;
  while (at < pending_.size()) {
    at += DecodeOne(std::string_view(pending_).substr(at), true, out, cut_short);
  }
  pending_.clear();
}

std::optional<std::int64_t> InputDecoder::deadline_ms() const {
  if (pending_.empty()) return std::nullopt;
  return pending_since_ms_ + kEscTimeoutMs;
}

}  // namespace display::terminal
