// Turns the bytes a terminal sends for its keys into PC key presses: text in the locale's charset
// as code page 437, control codes, the escape sequences (CSI and SS3) of terminal emulators, video
// terminals and the text console, and the kitty keyboard protocol's, as the PC's extended keys.
// What is not a key (mouse reports, the strings of replies) is dropped whole. Pure: the time comes
// in as an argument, so a lone Esc is testable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/chord.h"
#include "display/frontends/terminal/charset.h"
#include "display/frontends/terminal/dropped_input.h"
#include "display/machine.h"

namespace display::terminal {

// One press as the PC's keyboard would report it.
struct KeyEvent {
  enum class Kind {
    kKey,    // a key for the buffer
    kBreak,  // Ctrl+Break (typed as Ctrl+C): ends a wait, leaves nothing in the buffer
    kPress,  // a key that puts nothing in the buffer (a lone Shift, Ctrl or Alt): ends a wait
  };
  Kind kind = Kind::kKey;
  Key key;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

class InputDecoder {
 public:
  // How long an Esc may wait for the rest of a sequence before it counts as the Esc key.
  static constexpr std::int64_t kEscTimeoutMs = 40;
  // How long the rest of a sequence begun by ESC [ may take where the kitty keyboard is on, which
  // sends no other ESC [ (a link of a few hundred bytes a second takes tens of milliseconds).
  static constexpr std::int64_t kKittySequenceTimeoutMs = 1000;
  // How long a string (OSC, DCS, APC, PM, SOS) may pause without its terminator before it counts
  // as broken off.
  static constexpr std::int64_t kStringTimeoutMs = input::DroppedInput::kStringTimeoutMs;
  // A sequence longer than this is not one a keyboard sends; it is dropped as garbage, and so is
  // the rest of it, up to and including its final byte, however much more of it comes.
  static constexpr std::size_t kMaxPendingBytes = 32;

  // Typed bytes are read in this charset (UTF-8 until told otherwise); in a single-byte one the
  // 8-bit C1 controls (CSI, SS3, the string introducers and ST) are read as such.
  void set_charset(const Charset& charset) { charset_ = charset; }
  // Reads the kitty keyboard protocol's reports, for a terminal that has been asked for them;
  // `event_types` where it reports releases too (then Shift, Ctrl, Alt, Windows and Menu follow
  // the chord rule; without them they are no presses).
  void set_kitty_keyboard(bool on, bool event_types = false) {
    kitty_ = on;
    kitty_event_types_ = on && event_types;
  }

  // The next `count` cursor position reports (CSI row ; column R) answer queries already sent:
  // each is taken as its report, whatever its row, and outstanding until it arrives (a terminal
  // may answer late). A modified F3 (CSI 1 ; modifiers R) pressed while one is outstanding reads
  // exactly like a report at row 1 and is taken as it: the two cannot be told apart. A report
  // at row 2 or below is never a key, outstanding or not.
  void ExpectCursorReports(int count) { cursor_reports_due_ += count; }
  int cursor_reports_due() const { return cursor_reports_due_; }

  // Decodes the bytes that arrived at now_ms; complete presses are appended to out. An incomplete
  // sequence or character is kept for the next call.
  void Feed(std::string_view bytes, std::int64_t now_ms, std::vector<KeyEvent>& out);
  // Settles whatever is still incomplete once its time is up: a lone Esc becomes the Esc key.
  void Expire(std::int64_t now_ms, std::vector<KeyEvent>& out);
  // When Expire next has something to settle; nullopt when nothing is held back.
  std::optional<std::int64_t> deadline_ms() const;
  bool holding() const { return !pending_.empty(); }
  // The longest that anything is held back in this set-up: the Esc wait, or with the kitty
  // keyboard the time its sequence may take to come in.
  std::int64_t max_hold_ms() const { return kitty_ ? kKittySequenceTimeoutMs : kEscTimeoutMs; }

 private:
  // Decodes one press from the front of bytes; returns the bytes used, 0 when it needs more.
  // With final set it never needs more: what is incomplete is settled or dropped. Without it, it
  // may start dropping something whose rest is still to come (skipping_).
  std::size_t DecodeOne(std::string_view bytes, bool final, std::vector<KeyEvent>& out);
  std::size_t DecodeEscape(std::string_view bytes, bool final, std::vector<KeyEvent>& out);
  std::size_t DecodeEscEsc(std::string_view bytes, bool final, std::vector<KeyEvent>& out);
  // A control sequence whose body starts at `body` (after ESC [ or ESC O, or their 8-bit forms).
  std::size_t DecodeSequence(std::string_view bytes, std::size_t body, bool ss3, bool final,
                             std::vector<KeyEvent>& out);
  // Whether CSI row ; column R (report_row: its row; 0 for any other sequence) is a cursor
  // position report rather than a key (ExpectCursorReports).
  bool TakenAsReport(int report_row) const;
  static std::size_t DecodeUtf8(std::string_view bytes, bool final, std::vector<KeyEvent>& out);
  std::size_t DecodeSingleByte(std::string_view bytes, bool final, std::vector<KeyEvent>& out);

  // How long what is held may wait for the rest of it (kEscTimeoutMs, or
  // kKittySequenceTimeoutMs for a kitty keyboard's sequence under way).
  std::int64_t HoldLimitMs() const;

  Charset charset_ = Charset::Utf8();
  bool kitty_ = false;
  bool kitty_event_types_ = false;
  ChordRule chord_;
  std::string pending_;
  std::int64_t pending_since_ms_ = 0;
  input::DroppedInput dropped_;  // a string or an overlong sequence being passed over
  std::int64_t now_ms_ = 0;      // the time of the bytes being decoded
  int cursor_reports_due_ = 0;   // cursor position reports asked for and not yet come
};

}  // namespace display::terminal
