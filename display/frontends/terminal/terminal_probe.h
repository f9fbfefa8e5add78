// The start-up probe and the later questions to the terminal, run over the tty: the queries
// written, the answers read by the reply reader (graphics_probe.h) within a wait, the keys typed
// meanwhile handed back in order, and the fence at the farewell. Each stops at an ending signal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "display/frontends/terminal/graphics_probe.h"
#include "display/frontends/tty/tty.h"

namespace display::terminal {

// How long each round of the probe waits for the terminal's answer.
inline constexpr int kProbeWaitMs = 500;

// Asks the terminal once: the first queries (the REP check, with `wide_mark`, and DA1), then (to
// a VT220-class terminal) the further queries closed by DA1; each round waits at most
// kProbeWaitMs. The keys typed meanwhile are appended to typed; an ending signal that came in
// stops it and is set in ending_signal.
TerminalFeatures ProbeTerminal(tty::Tty& terminal, GraphicsOption option, const tty::Size& size,
                               std::string& typed, int& ending_signal,
                               std::string_view wide_mark = {});

// Asks the terminal its pixel size again (PixelSizeQueries), waiting at most kProbeWaitMs. Keys
// typed meanwhile are appended to typed; a resize or a continue meanwhile sets resized, an ending
// signal ending_signal (which stops it).
TerminalReplies AskPixelSize(tty::Tty& terminal, std::string& typed, int& ending_signal,
                             bool& resized);

// Pushes the kitty keyboard's flags (`push`) and asks which are in effect (CSI ? u) and whether
// the terminal knows focus reports (DECRQM 1004), closed by DA1, waiting at most kProbeWaitMs.
// Keys typed meanwhile are appended to typed, an ending signal is set in ending_signal (which
// stops it).
struct KeyboardAnswer {
  std::optional<int> flags;    // nullopt where the terminal did not say
  bool focus_reports = false;  // mode 1004 is known (set or reset)
};
KeyboardAnswer PushKeyboard(tty::Tty& terminal, std::string_view push, std::string& typed,
                            int& ending_signal);

// Sends DA1 and reads, one byte at a time so that nothing after it is taken, what the terminal
// sends up to the end of the answer (the fence): what came before it is dropped. At most
// ceiling_ms, and not past an ending signal. Throws nothing.
void DropUntilFence(tty::Tty& terminal, int ceiling_ms) noexcept;

}  // namespace display::terminal
