// The terminal's pixel path: the graphics screen kept on the terminal as one image, sent only when
// the bitmap changed and taken away again when the program goes back to the text mode.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/frontends/terminal/graphics_probe.h"
#include "display/frontends/terminal/screen_encoder.h"
#include "display/frontends/tty/tty.h"
#include "display/machine.h"

namespace display::terminal {

// The factors for the picture on the terminal and the cells that the scaled image covers.
struct PixelFit {
  Scale scale;
  tty::Size cells;
};
// Fits the graphics screen to a terminal of size.columns x size.rows cells whose text area is
// `area` pixels, by FitPicture; nullopt when it does not fit even at 1 x 1.
std::optional<PixelFit> FitTerminal(PixelSize area, const tty::Size& size,
                                    std::optional<PixelSize> limit);

// The text area's pixel size through resizes, from what was found at start: the terminal's new
// answer where it answered then, else the kernel's pixel fields where they were the source, else
// the cell size found at start times the new cell count (a resize keeps the font).
class PixelArea {
 public:
  struct Now {
    PixelSize area;
    std::optional<PixelSize> limit;  // the largest sixel image
  };
  // `start` must have a text area; `size` is the terminal's size it was found for.
  PixelArea(const TerminalFeatures& start, const tty::Size& size)
      : area_(start.text_area.value_or(PixelSize{})),
        size_(size),
        limit_(start.image_limit),
        answered_(start.area_answered),
        sixel_(start.protocol == PixelProtocol::kSixel) {}
  // Whether a resize asks the terminal again (AskPixelSize).
  bool asks_again() const { return answered_; }
  // The area for the terminal's new size; `answer` holds what it answered now (nothing where it
  // was not asked or did not answer).
  Now After(const TerminalReplies& answer, const tty::Size& now) const;

 private:
  PixelSize area_;
  tty::Size size_;
  std::optional<PixelSize> limit_;
  bool answered_;
  bool sixel_;
};

// What makes this terminal erase in exactly #000000, so that a sixel image need paint only its lit
// pixels over the erase: 24-bit SGR, else the 256-colour cube's black (index 16), where the
// terminal erases in its pen's colour (bce); "" where it cannot be sure of that colour.
std::string BlackErasePen(const TerminalProfile& profile, int terminfo_colors);

class PixelScreen {
 public:
  // The kitty image's id, the same for every frame so that each replaces the last.
  static constexpr int kKittyImageId = 7413;

  // `cells`: the columns and rows of text cells that the scaled image covers; `hide_cursor`: what
  // hides this terminal's cursor ("" where it cannot be shown again, so it is never hidden);
  // `black_pen`: BlackErasePen's, "" where the sixel image paints both colours.
  PixelScreen(PixelProtocol protocol, Scale scale, tty::Size cells, bool synchronized_output,
              std::string hide_cursor, std::string black_pen = "")
      : protocol_(protocol),
        scale_(scale),
        cells_(cells),
        synchronized_output_(synchronized_output),
        hide_cursor_(std::move(hide_cursor)),
        black_pen_(std::move(black_pen)) {}

  // The bytes that bring the terminal to the machine's graphics screen: the image at the top-left
  // cell with the cursor hidden where it can be (the screen cleared first when coming from text);
  // empty when the bitmap is the one shown. A sixel image of the lit pixels alone goes over the
  // whole screen erased to black first (one clear in the black pen), each time: what shows
  // through its unpainted pixels is then that black, never the last image or what others wrote
  // there. Each image is encoded once for its bitmap and the machine's adapter, and kept.
  std::string Show(const Machine& machine);
  // The bytes that take the image away before the text screen is drawn again: the kitty image
  // deleted with its data, every cell the image covered written blank.
  std::string Leave();
  // The bytes that take the image away where a notice replaces the whole screen: the kitty image
  // deleted with its data (the notice clears the rest).
  std::string Hide();
  // The terminal may have lost the image (a stop, a resize): the next Show sends it again.
  void Forget() {
    sent_.reset();
    clear_first_ = true;
  }
  // Whether the terminal shows the image.
  bool showing() const { return showing_; }
  Scale scale() const { return scale_; }
  // How many images were encoded so far: the others came from those kept.
  int encodings() const { return encodings_; }

 private:
  static constexpr std::size_t kCachedImages = 4;
  using Bitmap = std::array<std::uint8_t, kWidthPx / 8 * kHeightPx>;
  struct CachedImage {
    Bitmap bitmap;
    std::string bytes;  // the image as sent, at this screen's factors
  };
  // The machine's bitmap as this screen's image, encoded once for each bitmap and adapter.
  const std::string& Image(const Machine& machine, Rgb off, Rgb on, bool lit_only);

  PixelProtocol protocol_;
  Scale scale_;
  tty::Size cells_;
  bool synchronized_output_;
  std::string hide_cursor_;
  std::string black_pen_;
  bool showing_ = false;
  bool clear_first_ = true;  // the terminal shows something else where the image goes
  std::optional<Bitmap> sent_;
  std::vector<CachedImage> images_;
  Adapter cached_adapter_ = Adapter::kCga;
  int encodings_ = 0;
};

}  // namespace display::terminal
