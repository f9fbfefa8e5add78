#include "display/frontends/terminal/pixel_screen.h"

#include <algorithm>

#include "display/frontends/terminal/pixel_image.h"
#include "display/palette.h"

namespace display::terminal {
namespace {

// Reads the terminal's answers until `done` or the deadline; false if the terminal went or an
// ending signal came in (set in ending).
template <typename Done>
bool AwaitReplies(tty::Tty& terminal, ReplyReader& reader, std::string& typed, int& ending,
                  Done done) {
  const std::int64_t deadline = tty::Tty::NowMs() + kProbeWaitMs;
  char buffer[1024];
  while (!done()) {
    const tty::Readiness ready = terminal.WaitReadable(deadline);
    if (ready == tty::Readiness::kTimeout) return true;
    if (ready == tty::Readiness::kClosed) return false;
    if (ready == tty::Readiness::kSignal) {
      // A stop is carried out at once; an ending signal ends the probe and is handed on.
      const tty::SignalEvents events = terminal.TakeSignals();
      if (events.ending != 0) {
        ending = events.ending;
        return false;
      }
      continue;
    }
    const tty::ReadResult read = terminal.ReadAvailable(buffer, sizeof buffer);
    if (read.closed) return false;
    reader.Feed(std::string_view(buffer, read.bytes), typed);
  }
  return true;
}

}  // namespace

TerminalFeatures ProbeTerminal(tty::Tty& terminal, GraphicsOption option, const tty::Size& size,
                               std::string& typed, int& ending_signal) {
  ReplyReader reader;
  auto answered = [&](int count) {
    return [&reader, count] { return reader.replies().device_attribute_replies >= count; };
  };
  bool alive = terminal.Write(kDeviceAttributesQuery) == tty::WriteResult::kDone &&
               AwaitReplies(terminal, reader, typed, ending_signal, answered(1));
  if (alive && AsksFurther(reader.replies())) {
    alive = terminal.Write(FurtherQueries(option)) == tty::WriteResult::kDone &&
            AwaitReplies(terminal, reader, typed, ending_signal, answered(2));
  }
  reader.Flush(typed);
  std::optional<PixelSize> winsize;
  if (size.width_px > 0 && size.height_px > 0) winsize = PixelSize{size.width_px, size.height_px};
  TerminalFeatures features = Decide(reader.replies(), option, winsize);
  if (!alive) features.protocol = PixelProtocol::kNone;
  return features;
}

std::string PixelScreen::Show(const Machine& machine) {
  if (showing_ && sent_ && *sent_ == machine.bitmap) return "";
  std::string out;
  if (synchronized_output_) out += "\x1b[?2026h";
  // Hidden cursor; coming from text, the text cleared first (in the terminal's own colours).
  out += "\x1b[?25l";
  if (clear_first_) out += "\x1b[0m\x1b[H\x1b[2J";
  clear_first_ = false;
  out += "\x1b[H";
  const Bitplane plane{machine.bitmap, kWidthPx, kHeightPx};
  // The graphics mode's two colours, as the window shows them.
  const Rgb off = kPalette[0];
  const Rgb on = kPalette[15];
  out += protocol_ == PixelProtocol::kKitty ? EncodeKitty(plane, scale_, off, on, kKittyImageId)
                                            : EncodeSixel(plane, scale_, off, on);
  if (synchronized_output_) out += "\x1b[?2026l";
  sent_ = machine.bitmap;
  showing_ = true;
  return out;
}

std::string PixelScreen::Leave() {
  if (!showing_) return "";
  showing_ = false;
  sent_.reset();
  clear_first_ = true;
  std::string out;
  if (protocol_ == PixelProtocol::kKitty) out += DeleteKittyImage(kKittyImageId);
  // A clear wipes an image in some terminals and not in others: blanks over all of it do.
  out += "\x1b[0m";
  for (int row = 1; row <= cells_.rows; ++row) {
    out += "\x1b[" + std::to_string(row) + ";1H" +
           std::string(static_cast<std::size_t>(cells_.columns), ' ');
  }
  return out;
}

}  // namespace display::terminal
