#include "display/frontends/terminal/terminal_probe.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "display/frontends/terminal/sequences.h"

namespace display::terminal {
namespace {

// Reads the terminal's answers until `done` or the deadline; false if the terminal went or an
// ending signal came in (set in ending).
template <typename Done>
bool AwaitReplies(tty::Tty& terminal, ReplyReader& reader, std::string& typed, int& ending,
                  bool& resized, Done done) {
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
      resized = resized || events.resized || events.continued;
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
                               std::string& typed, int& ending_signal, std::string_view wide_mark) {
  ReplyReader reader;
  bool resized = false;  // Start read the size just before; a resize this soon is not followed
  auto answered = [&](int count) {
    return [&reader, count] { return reader.replies().device_attribute_replies >= count; };
  };
  bool alive = terminal.Write(FirstQueries(wide_mark)) == tty::WriteResult::kDone &&
               AwaitReplies(terminal, reader, typed, ending_signal, resized, answered(1));
  if (alive && AsksFurther(reader.replies())) {
    alive = terminal.Write(FurtherQueries(option)) == tty::WriteResult::kDone &&
            AwaitReplies(terminal, reader, typed, ending_signal, resized, answered(2));
  }
  reader.Flush(typed);
  // A write cut short by an ending signal ends the probe as one during a wait does.
  if (ending_signal == 0) ending_signal = terminal.ending_signal();
  std::optional<PixelSize> winsize;
  if (size.width_px > 0 && size.height_px > 0) winsize = PixelSize{size.width_px, size.height_px};
  TerminalFeatures features = Decide(reader.replies(), option, winsize);
  if (!alive) features.protocol = PixelProtocol::kNone;
  features.cursor_reports_due =
      std::max(0, RepeatCheckQueries(wide_mark) -
                      static_cast<int>(reader.replies().cursor_positions.size()));
  return features;
}

TerminalReplies AskPixelSize(tty::Tty& terminal, std::string& typed, int& ending_signal,
                             bool& resized) {
  ReplyReader reader;
  if (terminal.Write(PixelSizeQueries()) == tty::WriteResult::kDone) {
    AwaitReplies(terminal, reader, typed, ending_signal, resized,
                 [&reader] { return reader.replies().device_attribute_replies >= 1; });
  }
  reader.Flush(typed);
  return reader.replies();
}

KeyboardAnswer PushKeyboard(tty::Tty& terminal, std::string_view push, std::string& typed,
                            int& ending_signal) {
  ReplyReader reader;
  bool resized = false;  // followed by the caller's next look at the signals
  if (terminal.Write(std::string(push) + std::string(kKittyKeyboardQuery) +
                     std::string(kFocusReportsQuery) + std::string(kDeviceAttributesQuery)) ==
      tty::WriteResult::kDone) {
    AwaitReplies(terminal, reader, typed, ending_signal, resized,
                 [&reader] { return reader.replies().device_attribute_replies >= 1; });
  }
  reader.Flush(typed);
  // DECRPM: 1 set, 2 reset, 3 and 4 permanently so; 0 not recognised.
  const std::optional<int> focus = reader.replies().focus_reports;
  return {reader.replies().kitty_keyboard_flags, focus && *focus >= 1 && *focus <= 4};
}

void DropUntilFence(tty::Tty& terminal, int ceiling_ms) noexcept try {
  if (terminal.Write(kDeviceAttributesQuery) != tty::WriteResult::kDone) return;
  ReplyReader reader;
  std::string dropped;
  const std::int64_t deadline = tty::Tty::NowMs() + ceiling_ms;
  while (reader.replies().device_attribute_replies == 0) {
    const tty::Readiness ready = terminal.WaitReadable(deadline);
    if (ready == tty::Readiness::kTimeout || ready == tty::Readiness::kClosed) return;
    if (ready == tty::Readiness::kSignal) {
      if (terminal.TakeSignals().ending != 0 || terminal.ending_signal() != 0) return;
      continue;
    }
    char byte = 0;
    const tty::ReadResult read = terminal.ReadAvailable(&byte, 1);
    if (read.closed) return;
    if (read.bytes == 1) reader.Feed(std::string_view(&byte, 1), dropped);
  }
} catch (const std::exception&) {
  // Out of memory for the few bytes held: the rest is left unread, as without the fence.
}

}  // namespace display::terminal
