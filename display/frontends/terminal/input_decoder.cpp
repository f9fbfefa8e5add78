#include "display/frontends/terminal/input_decoder.h"

#include "display/cp437.h"
#include "display/frontends/terminal/dropped_input.h"
#include "display/frontends/terminal/key_sequence.h"
#include "display/frontends/terminal/kitty_keys.h"
#include "display/frontends/terminal/legacy_keys.h"
#include "display/frontends/terminal/mouse_reports.h"
#include "display/frontends/terminal/sequence_reader.h"

namespace display::terminal {
namespace {

using input::AltEsc;
using input::ControlCodeKey;
using input::EmitAlt;
using input::EmitKey;
using input::EmitSequence;
using input::kCsi;
using input::kCtrlC;
using input::kEsc;
using input::kSs3;
using input::Parameters;
using input::Push;
using input::PushKind;
using input::Sequence;
using input::StartsString;
using input::StartsString8;
using input::TextKey;
using keys::Special;

constexpr char kConsoleFunction = '[';  // ESC [ [ A-E: the text console's F1-F5
// The 8-bit forms of CSI and SS3, which only a single-byte charset leaves free for them.
constexpr std::uint8_t kCsi8 = 0x9B;
constexpr std::uint8_t kSs38 = 0x8F;

// A CSI key, by the kind of input that sends it: focus reports (no keys), kitty's reports where
// they were asked for, else the legacy forms.
void ReadCsiKey(const Parameters& p, char final, bool kitty, Sequence& seq) {
  // Focus reports: in (CSI I) and out (CSI O), no keys.
  if (p.count == 0 && (final == 'I' || final == 'O')) {
    seq.focus_out = final == 'O';
    return;
  }
  if (final == 'R' && !p.colons && p.count == 2) seq.report_row = p.Get(0, 0, 1);
  if (kitty && final == 'u') return input::ReadKittyKey(p, seq);
  if (kitty && input::IsKittyLegacyForm(p, final)) return input::ReadKittyLegacy(p, final, seq);
  if (p.colons) return;
  if (kitty && final == 'R') return;  // a cursor position report: kitty's F3 is "13 ~"
  input::ReadLegacyCsiKey(p, final, seq);
  // An unknown key number with the kitty keyboard on is a key the PC lacks: still a press.
  if (kitty && final == '~' && !seq.special) PushKind(seq.events, KeyEvent::Kind::kPress);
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
  if (!ss3 && s.size() > body && s[body] == input::kX10Mouse) {
    seq.length = input::X10Length(s, body + 1, utf8);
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
    input::ReadSs3Key(p, final, seq);
  } else {
    ReadCsiKey(p, final, kitty, seq);
  }
  return seq;
}

}  // namespace

std::size_t InputDecoder::DecodeOne(std::string_view s, bool final, std::vector<KeyEvent>& out) {
  const auto first = static_cast<std::uint8_t>(s[0]);
  if (first == static_cast<std::uint8_t>(kEsc)) return DecodeEscape(s, final, out);
  if (first < 0x20 || first == 0x7F) {
    if (first == kCtrlC) {
      PushKind(out, KeyEvent::Kind::kBreak);
    } else {
      Push(out, ControlCodeKey(first));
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
      dropped_.StartString(now_ms_);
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
      dropped_.StartSequence(s.substr(1), 2, third == kSs3);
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
    if (!final) dropped_.StartSequence(s, body, ss3);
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
  if (StartsString8(first) && !final) dropped_.StartString(now_ms_);
  return 1;
}

void InputDecoder::Feed(std::string_view bytes, std::int64_t now_ms, std::vector<KeyEvent>& out) {
  if (bytes.empty()) return;
  // What waited past its time is settled first, so that a late byte does not join it.
  if (!pending_.empty() && now_ms - pending_since_ms_ >= HoldLimitMs()) Expire(now_ms, out);
  now_ms_ = now_ms;
  bool was_holding = !pending_.empty();
  if (dropped_.active()) {
    bool esc_begins = false;
    bytes.remove_prefix(dropped_.Continue(bytes, now_ms, charset_.utf8(), esc_begins));
    if (esc_begins) {
      pending_.assign(1, kEsc);
      was_holding = false;
    }
    if (bytes.empty()) return;
  }
  pending_.append(bytes);
  std::size_t at = 0;
  while (at < pending_.size()) {
    const std::size_t used = DecodeOne(std::string_view(pending_).substr(at), false, out);
    if (used == 0) break;
    at += used;
    if (dropped_.active()) {
      at += dropped_.PassOver(std::string_view(pending_).substr(at), now_ms, charset_.utf8());
    }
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
