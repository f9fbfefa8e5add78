// Turns the bytes a terminal sends for its keys into PC key presses: UTF-8 text as code page 437,
// control codes, and the escape sequences (CSI and SS3) of terminal emulators, video terminals and
// the text console as the PC's extended keys. Pure: the time comes in as an argument, so a lone Esc
// is testable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/machine.h"

namespace display::terminal {

// One press as the PC's keyboard would report it.
struct KeyEvent {
  enum class Kind {
    kKey,    // a key for the buffer
    kBreak,  // Ctrl+Break (typed as Ctrl+C): ends a wait, leaves nothing in the buffer
  };
  Kind kind = Kind::kKey;
  Key key;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

class InputDecoder {
 public:
  // How long an Esc may wait for the rest of a sequence before it counts as the Esc key.
  static constexpr std::int64_t kEscTimeoutMs = 40;
  // A sequence longer than this is not one a keyboard sends; it is dropped as garbage, and so is
  // the rest of it, up to and including its final byte, however much more of it comes.
  static constexpr std::size_t kMaxPendingBytes = 32;

  // Decodes the bytes that arrived at now_ms; complete presses are appended to out. An incomplete
  // sequence or character is kept for the next call.
  void Feed(std::string_view bytes, std::int64_t now_ms, std::vector<KeyEvent>& out);
  // Settles whatever is still incomplete once its time is up: a lone Esc becomes the Esc key.
  void Expire(std::int64_t now_ms, std::vector<KeyEvent>& out);
  // When Expire next has something to settle; nullopt when nothing is held back.
  std::optional<std::int64_t> deadline_ms() const;
  bool holding() const { return !pending_.empty(); }

 private:
  // Where the rest of a dropped overlong sequence stands: what bytes may still belong to it.
  enum class Skip {
    kNone,
    kCsiParameters,     // parameter bytes 0x30-0x3F, then intermediates, then the final byte
    kCsiIntermediates,  // intermediate bytes 0x20-0x2F, then the final byte
    kSs3Parameters,     // digits and ';', then the final byte
  };

  // Decodes one press from the front of bytes; returns the bytes used, 0 when it needs more.
  // With final set it never needs more: what is incomplete is settled or dropped. cut_short is
  // set when it dropped the beginning of a sequence too long to be a key's, still unfinished.
  static std::size_t DecodeOne(std::string_view bytes, bool final, std::vector<KeyEvent>& out,
                               Skip& cut_short);
  // Passes over the rest of a dropped overlong sequence at the front of bytes, by the grammar
  // that sequences are read by; returns the bytes passed over.
  std::size_t SkipRest(std::string_view bytes);
  // Where an unfinished sequence (ESC [ or ESC O and what followed) stands at its end.
  static Skip SkipFor(std::string_view sequence);

  std::string pending_;
  std::int64_t pending_since_ms_ = 0;
  Skip skipping_ = Skip::kNone;
};

}  // namespace display::terminal
