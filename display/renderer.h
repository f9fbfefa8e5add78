// The emulated monitor's picture: the machine's screen as RGB pixels, exactly as the adapter would
// put it on the tube (640 x 200 for the colour adapters, 720 x 350 for the monochrome ones), the
// border colour around it, and how to lay it on a bigger screen by whole-number factors.
// No SDL here: the window, the tests and the tools all draw through this.
#pragma once

#include <cstdint>
#include <vector>

#include "display/look.h"
#include "display/machine.h"
#include "display/palette.h"

namespace display {

// The monochrome monitor's phosphor: off, normal and bright.
inline constexpr Rgb kMonoBlack = {0x00, 0x00, 0x00};
inline constexpr Rgb kMonoNormal = {0x18, 0xB8, 0x30};
inline constexpr Rgb kMonoBright = {0x70, 0xFF, 0x80};

inline constexpr int kMonoWidthPx = 720;
inline constexpr int kMonoHeightPx = 350;
inline constexpr int kMonoCellWidthPx = 9;
inline constexpr int kMonoCellHeightPx = 14;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row-major, width * height

  Picture() = default;
  Picture(int width_px, int height_px, Rgb fill = {0, 0, 0})
      : width(width_px),
        height(height_px),
        pixels(static_cast<std::size_t>(width_px) * height_px, fill) {}
  Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  void Set(int x, int y, Rgb c) { pixels[static_cast<std::size_t>(y) * width + x] = c; }
};

// The size of the picture the adapter sends to its monitor.
int PictureWidth(Adapter adapter);
int PictureHeight(Adapter adapter);

// Where the two blink clocks of the display controller stand: blinking characters show their
// foreground only while characters_lit; the cursor shows only while cursor_lit.
struct BlinkPhase {
  bool characters_lit = true;
  bool cursor_lit = true;
  friend bool operator==(const BlinkPhase&, const BlinkPhase&) = default;
};

// The controller counts fields (60 a second on the colour monitor, 50 on the monochrome one):
// the cursor toggles every 8 fields, blinking characters every 16. Time 0 starts both lit.
BlinkPhase BlinkPhaseAt(Adapter adapter, std::int64_t now_ms);
// The first time after now_ms at which BlinkPhaseAt changes.
std::int64_t NextBlinkChangeMs(Adapter adapter, std::int64_t now_ms);
// Whether the picture depends on the blink phase at all (a visible cursor or a blinking cell).
bool UsesBlink(const Machine& machine);

// The machine's screen as its monitor shows it, without the border.
Picture Render(const Machine& machine, BlinkPhase phase);
Picture Render(const Machine& machine, std::int64_t now_ms);
// Everything Render reads of the machine and the phase, as bytes: equal inputs give equal
// pictures, so a picture kept with its inputs is shown again without being rendered again.
std::vector<std::uint8_t> RenderInputs(const Machine& machine, BlinkPhase phase);
// The colour around the picture: the low 4 bits of the border register on a colour display;
// black on a monochrome one.
Rgb BorderColor(const Machine& machine);

// Whole-number factors for each axis.
struct Scale {
  int x = 1;
  int y = 1;
  friend bool operator==(const Scale&, const Scale&) = default;
};

// The factors for a picture on an area of area_w x area_h device pixels: of the pairs that fit,
// the largest picture whose shape lies within 10% of 4:3 (the monitor's shape), the nearer
// shape breaking a tie; when no pair comes that near, the pair with the shape nearest 4:3
// (larger on a tie). An area smaller than the picture still gets 1 x 1; one larger than 8K
// (kMaxPictureW x kMaxPictureH) counts as 8K. Takes a bounded time whatever the area.
inline constexpr int kMaxPictureW = 7680;
inline constexpr int kMaxPictureH = 4320;
Scale ChooseScale(int area_w, int area_h, int picture_w, int picture_h);

// The scaled picture centred in the area (the offset may be negative when it does not fit).
struct Placement {
  Scale scale;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
Placement PlacePicture(int area_w, int area_h, int picture_w, int picture_h);

// The picture inside an area of border colour, each picture pixel a block of scale.x by
// scale.y device pixels: what the window shows, pixel for pixel.
Picture Compose(const Picture& picture, Rgb border, int area_w, int area_h);

}  // namespace display
