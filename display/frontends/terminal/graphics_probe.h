// What the terminal can show beyond text, asked once at start: the queries to send, a reader
// that takes the terminal's replies out of what it sends (keys typed meanwhile pass on, in order)
// and the decision on the pixel protocol, the text area's size in pixels and the keyboard.
// Pure: the front-end does the writing, reading and waiting.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/frontend.h"
#include "display/frontends/terminal/sequences.h"
#include "display/renderer.h"

namespace display::terminal {

// What --graphics asks for: detect, use one protocol without detecting it, or none at all.
using GraphicsOption = PixelGraphics;

enum class PixelProtocol { kNone, kSixel, kKitty };

struct PixelSize {
  int width_px = 0;
  int height_px = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The largest pixel size believed: a terminal's answer or the kernel's pixel field above it is
// bogus and ignored. A terminal across several monitors may be wider than one.
inline constexpr int kMaxBelievedPx = 32767;
// The largest picture ever made (8K): a larger text area counts as this when the factors are
// chosen, so that no image grows beyond it.
inline constexpr PixelSize kMaxPicturePx{7680, 4320};

// A pixel size as the terminal or the kernel told it: nullopt where a side is not positive or
// exceeds kMaxBelievedPx.
std::optional<PixelSize> Believed(long long width_px, long long height_px);

// The id of the kitty graphics query's image, and so of its reply.
inline constexpr int kKittyQueryId = 31;

// Whether the terminal repeats a character (REP) is seen, not asked: the check writes a mark at
// the start of this row (where the first frame draws anyway), repeats it twice with REP and asks
// where the cursor went (DSR 6); then the same with a character outside ASCII in the locale's
// encoding (`wide_mark`, none where the locale writes only ASCII), since some terminals repeat
// only ASCII; then it erases the marks again. A terminal with REP answers one column after the
// repeats, one without it one after the mark. Row 2, so that an answer can't be a modified F3
// key (CSI 1 ; modifiers R).
inline constexpr int kRepeatCheckRow = 2;
inline constexpr int kRepeatCheckRepeats = 2;
std::string RepeatCheck(std::string_view wide_mark);
// The cursor position queries the check sends: one, and one more with a wide mark.
inline int RepeatCheckQueries(std::string_view wide_mark) {
  return wide_mark.empty() ? 1 : 2;
}

// The first queries: the REP check and DA1 (kDeviceAttributesQuery), which closes it and which
// every terminal answers; both are ECMA-48's own, which any terminal that places a cursor parses
// (and ignores where it lacks them). The further queries, closed by a
// second DA1 whose answer says that all answers are in. `off` asks nothing about graphics, `sixel`
// and `kitty` only the pixel size.
std::string FirstQueries(std::string_view wide_mark);
std::string FurtherQueries(GraphicsOption option);

// Only the pixel size (CSI 14 t and XTSMGRAPHICS), closed by DA1: asked again after a resize of a
// terminal that answered it at start.
std::string PixelSizeQueries();

// What the terminal answered so far.
struct TerminalReplies {
  int device_attribute_replies = 0;    // DA1 answers seen (the second is the sentinel)
  std::vector<int> device_attributes;  // the parameters of the first DA1 answer
  bool kitty_graphics_ok = false;
  bool kitty_keyboard = false;              // CSI ? flags u came back
  std::optional<int> kitty_keyboard_flags;  // the flags it said are in effect
  std::optional<int> focus_reports;         // DECRPM's state of mode 1004 (focus in and out)
  std::optional<int> synchronized_output;   // DECRPM's state of mode 2026
  std::optional<PixelSize> text_area;       // CSI 4 ; height ; width t
  std::optional<PixelSize> sixel_area;      // XTSMGRAPHICS: CSI ? 2 ; 0 ; width ; height S
  // The first two cursor position reports below row 1: CSI row ; column R.
  std::vector<std::pair<int, int>> cursor_positions;
};

// What the REP check saw repeated: the ASCII mark where its cursor went on by the repeats, and
// the other one too where the second went on by them as well.
Repeats RepeatsSeen(const TerminalReplies& replies);

// The text area's pixel size as the terminal told it: the CSI 14 t answer, else the XTSMGRAPHICS
// one; nullopt where it told neither.
std::optional<PixelSize> AnsweredArea(const TerminalReplies& replies);

// Whether to send FurtherQueries at all: only to a VT220-class terminal or later (DA1's first
// parameter 62 or more), as a query that a terminal does not know may be printed as text.
bool AsksFurther(const TerminalReplies& replies);

// Splits what the terminal sends into its replies to the queries and everything else (the keys
// typed meanwhile, byte for byte in order). Replies of other kinds (DCS, OSC, APC) are dropped.
class ReplyReader {
 public:
  // A sequence longer than this is no reply of ours: it passes on as typed bytes.
  static constexpr std::size_t kMaxSequenceBytes = 256;

  // Takes the bytes that arrived; what is not a reply is appended to keys. An incomplete
  // sequence at the end is held for the next call.
  void Feed(std::string_view bytes, std::string& keys);
  // Gives up on a held incomplete sequence: its bytes are appended to keys (a lone Esc typed
  // last is the Esc key).
  void Flush(std::string& keys);
  const TerminalReplies& replies() const { return replies_; }

 private:
  // Notes a complete CSI sequence that is a reply; false when it is not one.
  bool TakeCsi(std::string_view sequence);
  void TakeApc(std::string_view body);

  std::string held_;
  TerminalReplies replies_;
};

// What the terminal shows and how the front-end drives it.
struct TerminalFeatures {
  PixelProtocol protocol = PixelProtocol::kNone;
  std::optional<PixelSize> text_area;    // known only where pixels can be shown
  std::optional<PixelSize> image_limit;  // the largest sixel image, where the terminal says
  bool area_answered = false;  // the terminal told text_area itself (not the kernel's fields)
  bool kitty_keyboard = false;
  bool synchronized_output = false;
  Repeats repeats = Repeats::kNone;        // what REP was seen to repeat
  bool answers_device_attributes = false;  // DA1 was answered, so a later one will be too
  int cursor_reports_due = 0;  // the REP check's cursor reports not come in yet (they may, late)
};

// The decision from the replies: with `auto`, a kitty graphics OK means kitty graphics, else a 4
// among the DA1 parameters means sixel, else no pixels; a forced protocol is taken as given. The
// pixel size is the CSI 14 t answer, else the XTSMGRAPHICS one, else the kernel's pixel fields
// (`winsize_px`), which alone are never evidence of pixels. Without a size there are no pixels.
TerminalFeatures Decide(const TerminalReplies& replies, GraphicsOption option,
                        std::optional<PixelSize> winsize_px);

// The pixels of a text area of `area` pixels and `rows` cell rows that a picture may cover: all
// but the last cell row (a terminal scrolls or clips an image that reaches it), within `limit`,
// the largest image the terminal takes, if it has one, and within kMaxPicturePx.
PixelSize UsableArea(PixelSize area, int rows, std::optional<PixelSize> limit);

// The factors for a picture of picture_w x picture_h on a text area of `area` pixels and `rows`
// cell rows, by the window's rule, within its UsableArea; nullopt when the picture does not fit
// even at 1 x 1.
std::optional<Scale> FitPicture(PixelSize area, int rows, int picture_w, int picture_h,
                                std::optional<PixelSize> limit = std::nullopt);

}  // namespace display::terminal
