// What the key decoder drops whole rather than reads as keys: the strings a terminal sends (OSC,
// DCS, APC, PM, SOS: its replies to queries, colour and title reports), and the rest of a
// sequence too long or broken for a key's, passed over by the grammar they are read by however
// they arrive in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace display::terminal::input {

// Whether the byte after an ESC, or one 8-bit code, opens a string.
bool StartsString(char after_esc);
bool StartsString8(std::uint8_t byte);

class DroppedInput {
 public:
  // How long a string may pause without its terminator before it counts as broken off. A
  // terminal sends a reply in one burst, so a pause this long means it will not end; a stray
  // introducer then eats no key typed after the pause.
  static constexpr std::int64_t kStringTimeoutMs = 1000;

  bool active() const { return state_ != State::kNone; }
  // A string begins (its introducer read at now_ms): everything up to its terminator goes.
  void StartString(std::int64_t now_ms);
  // An unfinished control sequence (body after its introducer) too long for a key: the rest of
  // it goes, up to and including its final byte.
  void StartSequence(std::string_view sequence, std::size_t body, bool ss3);
  // Passes over what still belongs to it at the front of bytes, which arrived at now_ms; returns
  // the bytes passed over. esc_begins: the ESC that ended a string in the last piece begins what
  // follows (the decoder reads it anew); a string broken off by a pause is over.
  std::size_t Continue(std::string_view bytes, std::int64_t now_ms, bool utf8, bool& esc_begins);
  // The same within one piece: at the front of bytes, right after something began to be dropped.
  std::size_t PassOver(std::string_view bytes, std::int64_t now_ms, bool utf8);

 private:
  // What bytes may still belong to what is being dropped.
  enum class State {
    kNone,
    kCsiParameters,     // parameter bytes 0x30-0x3F, then intermediates, then the final byte
    kCsiIntermediates,  // intermediate bytes 0x20-0x2F, then the final byte
    kSs3Parameters,     // digits and ';', then the final byte
    kString,            // anything up to BEL or ST
    kStringEsc,         // an ESC inside a string: ST if a backslash follows, else a new sequence
  };
  // Passes over a string up to its terminator (BEL, ST, or an ESC that begins something else).
  std::size_t PassOverString(std::string_view bytes, std::int64_t now_ms, bool utf8);

  State state_ = State::kNone;
  std::int64_t string_since_ms_ = 0;  // when the string being dropped last went on
};

}  // namespace display::terminal::input
