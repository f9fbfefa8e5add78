#include "display/frontends/terminal/pixel_screen.h"

#include <algorithm>
#include <cstdint>

#include "display/frontends/terminal/pixel_image.h"
#include "display/frontends/terminal/sequences.h"
#include "display/palette.h"

namespace display::terminal {

std::optional<PixelFit> FitTerminal(PixelSize area, const tty::Size& size,
                                    std::optional<PixelSize> limit) {
  const std::optional<Scale> scale = FitPicture(area, size.rows, kWidthPx, kHeightPx, limit);
  if (!scale || size.columns <= 0) return std::nullopt;
  // The cells the image covers, from the cell size in pixels.
  const int cell_w = std::max(1, area.width_px / size.columns);
  const int cell_h = std::max(1, area.height_px / size.rows);
  return PixelFit{*scale,
                  {std::min(size.columns, (kWidthPx * scale->x + cell_w - 1) / cell_w),
                   std::min(size.rows, (kHeightPx * scale->y + cell_h - 1) / cell_h), 0, 0}};
}

PixelArea::Now PixelArea::After(const TerminalReplies& answer, const tty::Size& now) const {
  Now out;
  if (const std::optional<PixelSize> answered = AnsweredArea(answer)) {
    out.area = *answered;
  } else if (const auto kernel = answered_ ? std::nullopt : Believed(now.width_px, now.height_px)) {
    out.area = *kernel;
  } else {
    // Whole pixels of the cells found at start, never rounded up past the window.
    auto scaled = [](int pixels, int cells_now, int cells_then) {
      return cells_then <= 0 ? 0 : static_cast<int>(std::int64_t{pixels} * cells_now / cells_then);
    };
    out.area = {scaled(area_.width_px, now.columns, size_.columns),
                scaled(area_.height_px, now.rows, size_.rows)};
  }
  if (!sixel_) return out;
  if (answer.sixel_area) {
    out.limit = answer.sixel_area;
  } else if (limit_ && (limit_->width_px < area_.width_px || limit_->height_px < area_.height_px)) {
    // Less than the text area at start: the terminal's own cap, which a resize keeps. One as
    // large as the area was the area, which the resize changed.
    out.limit = limit_;
  }
  return out;
}

std::string BlackErasePen(const TerminalProfile& profile, int terminfo_colors) {
  if (!profile.erase_fills_background) return "";
  if (profile.depth == ColorDepth::kTrueColor) return std::string(kBlackBackgroundTrueColor);
  return terminfo_colors >= 256 ? std::string(kBlackBackground256) : "";
}

std::string PixelScreen::Show(const Machine& machine) {
  if (showing_ && sent_ && *sent_ == machine.bitmap) return "";
  std::string out;
  if (synchronized_output_) out += kBeginUpdate;
  out += hide_cursor_;
  // The graphics mode's two colours, as the window shows them.
  const Rgb off = kPalette[0];
  const Rgb on = kPalette[15];
  const bool lit_only = protocol_ == PixelProtocol::kSixel && !black_pen_.empty() && off.r == 0 &&
                        off.g == 0 && off.b == 0;
  if (lit_only) {
    // The whole screen erased in exactly black, each time (an erase also takes an image away):
    // what shows through the image's unpainted pixels is then that black, never the last image,
    // the text before it or what others wrote there.
    out += black_pen_;
    out += kEraseDisplay;
  } else if (clear_first_) {
    // Coming from text, the text cleared first (in the terminal's own colours).
    out += kResetAttributes;
    out += kHome;
    out += kEraseDisplay;
  }
  clear_first_ = false;
  out += kHome;
  out += Image(machine, off, on, lit_only);
  if (synchronized_output_) out += kEndUpdate;
  sent_ = machine.bitmap;
  showing_ = true;
  return out;
}

const std::string& PixelScreen::Image(const Machine& machine, Rgb off, Rgb on, bool lit_only) {
  // The program shows a few pictures that never change for a size and an adapter (the panel,
  // the pattern): each is encoded once and kept, the kitty image's deflating above all. Another
  // adapter may show other pixels, so the images of the last one go; so do the oldest beyond a
  // few.
  if (cached_adapter_ != machine.adapter()) images_.clear();
  cached_adapter_ = machine.adapter();
  for (const CachedImage& image : images_) {
    if (image.bitmap == machine.bitmap) return image.bytes;
  }
  if (images_.size() >= kCachedImages) images_.erase(images_.begin());
  const Bitplane plane{machine.bitmap, kWidthPx, kHeightPx};
  ++encodings_;
  images_.push_back(
      {machine.bitmap, protocol_ == PixelProtocol::kKitty
                           ? EncodeKitty(plane, scale_, off, on, kKittyImageId)
                           : EncodeSixel(plane, scale_, off, on,
                                         lit_only ? SixelPlanes::kLitOnly : SixelPlanes::kBoth)});
  return images_.back().bytes;
}

std::string PixelScreen::Hide() {
  const bool was_showing = showing_;
  Forget();
  showing_ = false;
  if (!was_showing || protocol_ != PixelProtocol::kKitty) return "";
  return DeleteKittyImage(kKittyImageId);
}

std::string PixelScreen::Leave() {
  if (!showing_) return "";
  std::string out = Hide();
  // A clear wipes an image in some terminals and not in others: blanks over all of it do.
  out += kResetAttributes;
  for (int row = 1; row <= cells_.rows; ++row) {
    out += CursorTo(row, 1) + std::string(static_cast<std::size_t>(cells_.columns), ' ');
  }
  return out;
}

}  // namespace display::terminal
