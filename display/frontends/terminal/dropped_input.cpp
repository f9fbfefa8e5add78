#include "display/frontends/terminal/dropped_input.h"

#include <algorithm>
#include <array>

namespace display::terminal::input {
namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';
constexpr char kStringTerminator = '\\';  // ESC \ (ST) ends a string
constexpr std::uint8_t kSt8 = 0x9C;       // ST as one 8-bit code, in a single-byte charset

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

}  // namespace

bool StartsString(char after_esc) {
  return std::ranges::any_of(kStringIntroducers,
                             [after_esc](const auto& s) { return s.after_esc == after_esc; });
}
bool StartsString8(std::uint8_t byte) {
  return std::ranges::any_of(kStringIntroducers,
                             [byte](const auto& s) { return s.eight_bit == byte; });
}

void DroppedInput::StartString(std::int64_t now_ms) {
  state_ = State::kString;
  string_since_ms_ = now_ms;
}

void DroppedInput::StartSequence(std::string_view sequence, std::size_t body, bool ss3) {
  if (ss3) {
    state_ = State::kSs3Parameters;
    return;
  }
  // Unfinished, it holds parameter bytes and then perhaps intermediate bytes, nothing else.
  state_ = State::kCsiParameters;
  for (std::size_t i = body; i < sequence.size(); ++i) {
    if (sequence[i] >= 0x20 && sequence[i] <= 0x2F) state_ = State::kCsiIntermediates;
  }
}

std::size_t DroppedInput::Continue(std::string_view bytes, std::int64_t now_ms, bool utf8,
                                   bool& esc_begins) {
  esc_begins = false;
  const bool in_string = state_ == State::kString || state_ == State::kStringEsc;
  if (in_string && now_ms - string_since_ms_ >= kStringTimeoutMs) {
    // Broken off without its terminator: what comes after the pause is read afresh.
    state_ = State::kNone;
    return 0;
  }
  std::size_t used = 0;
  if (state_ == State::kStringEsc) {
    state_ = State::kNone;
    if (bytes.front() != kStringTerminator) {
      esc_begins = true;  // the ESC that ended the string begins what follows
      return 0;
    }
    used = 1;
  }
  if (state_ != State::kNone) used += PassOver(bytes.substr(used), now_ms, utf8);
  return used;
}

std::size_t DroppedInput::PassOverString(std::string_view bytes, std::int64_t now_ms, bool utf8) {
  std::size_t at = 0;
  string_since_ms_ = now_ms;
  for (; at < bytes.size(); ++at) {
    const auto c = static_cast<std::uint8_t>(bytes[at]);
    if (c == kBel || (c == kSt8 && !utf8)) {
      state_ = State::kNone;
      return at + 1;
    }
    if (c == kEsc) {
      if (at + 1 == bytes.size()) {
        state_ = State::kStringEsc;
        return at + 1;
      }
      state_ = State::kNone;
      // ST ends the string with it; any other ESC ends it and starts what follows.
      return bytes[at + 1] == kStringTerminator ? at + 2 : at;
    }
  }
  return at;
}

std::size_t DroppedInput::PassOver(std::string_view bytes, std::int64_t now_ms, bool utf8) {
  if (state_ == State::kString) return PassOverString(bytes, now_ms, utf8);
  std::size_t at = 0;
  while (at < bytes.size()) {
    const char c = bytes[at];
    const bool parameter =
        ((state_ == State::kCsiParameters || state_ == State::kCsiIntermediates) && c >= 0x30 &&
         c <= 0x3F) ||
        (state_ == State::kSs3Parameters && ((c >= '0' && c <= '9') || c == ';'));
    if (parameter) {
      ++at;
    } else if (state_ != State::kSs3Parameters && c >= 0x20 && c <= 0x2F) {
      state_ = State::kCsiIntermediates;
      ++at;
    } else {
      // The final byte ends the sequence with it; anything else ends it too, and is read anew.
      if (c >= 0x40 && c <= 0x7E) ++at;
      state_ = State::kNone;
      break;
    }
  }
  return at;
}

}  // namespace display::terminal::input
