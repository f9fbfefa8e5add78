// The terminal's pixel path: the start-up probe run over the tty, and the graphics screen kept on
// the terminal as one image, sent only when the bitmap changed and taken away again when the
// program goes back to the text mode.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "display/frontends/terminal/graphics_probe.h"
#include "display/frontends/tty/tty.h"
#include "display/machine.h"

namespace display::terminal {

// How long each round of the probe waits for the terminal's answer.
inline constexpr int kProbeWaitMs = 500;

// Asks the terminal once: DA1 alone, then (to a VT220-class terminal) the further queries closed
// by DA1; each round waits at most kProbeWaitMs. The keys typed meanwhile are appended to typed;
// an ending signal that came in stops it and is set in ending_signal.
TerminalFeatures ProbeTerminal(tty::Tty& terminal, GraphicsOption option, const tty::Size& size,
                               std::string& typed, int& ending_signal);

class PixelScreen {
 public:
  // The kitty image's id, the same for every frame so that each replaces the last.
  static constexpr int kKittyImageId = 7413;

  // `cells`: the columns and rows of text cells that the scaled image covers.
  PixelScreen(PixelProtocol protocol, Scale scale, tty::Size cells, bool synchronized_output)
      : protocol_(protocol),
        scale_(scale),
        cells_(cells),
        synchronized_output_(synchronized_output) {}

  // The bytes that bring the terminal to the machine's graphics screen: the image at the top-left
  // cell with the cursor hidden (the screen cleared first when coming from text); empty when the
  // bitmap is the one shown.
  std::string Show(const Machine& machine);
  // The bytes that take the image away before the text screen is drawn again: the kitty image
  // deleted with its data, every cell the image covered written blank.
  std::string Leave();
  // The terminal may have lost the image (a stop, a resize): the next Show sends it again.
  void Forget() {
    sent_.reset();
    clear_first_ = true;
  }
  // Whether the terminal shows the image.
  bool showing() const { return showing_; }
  Scale scale() const { return scale_; }

 private:
  PixelProtocol protocol_;
  Scale scale_;
  tty::Size cells_;
  bool synchronized_output_;
  bool showing_ = false;
  bool clear_first_ = true;  // the terminal shows something else where the image goes
  std::optional<std::array<std::uint8_t, kWidthPx / 8 * kHeightPx>> sent_;
};

}  // namespace display::terminal
