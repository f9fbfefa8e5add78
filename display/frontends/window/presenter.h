// Presenting the window's picture: the machine rendered to the adapter's picture whenever its
// screen or blink phase changed, scaled by whole factors into the window with the border around
// it. With a graphics card SDL scales a streaming texture; with SDL's software renderer the
// picture is widened straight into the window's own pixels, only the changed rows sent.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "display/frontends/window/helper_threads.h"
#include "display/frontends/window/widen.h"
#include "display/machine.h"
#include "display/renderer.h"

namespace display::window {

class Presenter {
 public:
  Presenter(Adapter adapter, SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture);

  // Renders the machine if its picture changed (screen, or blink phase at now_ms) and shows it;
  // else shows the last picture again if the window asked for it.
  void Draw(const Machine& machine, std::int64_t now_ms);
  // Shows the last picture again if the window asked for it (exposed, resized).
  void PresentIfAsked() {
    if (asked_) Present();
  }
  // The window needs its picture shown again.
  void Ask() { asked_ = true; }
  bool Asked() const { return asked_; }
  // The texture's contents may be gone: the next Draw renders the machine again.
  void Forget() {
    has_picture_ = false;
    asked_ = true;
  }
  // When the picture shown changes by itself next (a blink), or kNoDeadline.
  std::int64_t NextChangeMs(std::int64_t now_ms) const;

 private:
  void ShowScaleInTitle(Scale scale);
  void LeaveSurface();
  void Present();
  bool PresentToSurface(Picture picture, bool whole);
  void PaintSpans(const Picture& picture, int factor, const PixelLayout& layout, std::uint8_t* base,
                  std::size_t pitch);

  Adapter adapter_;
  int picture_w_;
  int picture_h_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  bool software_ = false;  // SDL's software renderer: the picture goes to the window's surface
  Picture picture_;        // the picture on the window's surface
  SDL_Surface* surface_ = nullptr;  // the surface last drawn to
  // A picture row's changed pixels [lo, hi), to be widened into window rows [y0, y1) from
  // column `left`.
  struct Span {
    int sy, lo, hi, left, y0, y1;
  };
  std::vector<Span> spans_;                // of the present being drawn
  std::vector<std::vector<Uint32>> rows_;  // a widened row for each thread that paints
  HelperThreads helpers_{HelperThreads::Spare()};
  Rgb surface_border_{0, 0, 0};
  bool has_picture_ = false;
  bool uses_blink_ = false;  // of the generation shown
  std::uint64_t shown_generation_ = 0;
  BlinkPhase shown_phase_;
  Rgb border_{0, 0, 0};
  Scale title_scale_{0, 0};
  int presented_w_ = 0;  // the drawable's size at the last present
  int presented_h_ = 0;
  bool asked_ = false;
};

}  // namespace display::window
