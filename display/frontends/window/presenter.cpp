#include "display/frontends/window/presenter.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "display/frontend.h"
#include "display/frontends/window/sdl_library.h"
#include "display/frontends/window/window.h"

namespace display::window {

static_assert(sizeof(Rgb) == 3, "the picture is handed to SDL as packed RGB24");

namespace {

// Whether the renderer is SDL's own software one.
bool IsSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  return Sdl().GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

}  // namespace

Presenter::Presenter(Adapter adapter, SDL_Window* window, SDL_Renderer* renderer,
                     SDL_Texture* texture)
    : adapter_(adapter),
      picture_w_(PictureWidth(adapter)),
      picture_h_(PictureHeight(adapter)),
      window_(window),
      renderer_(renderer),
      texture_(texture),
      software_(IsSoftware(renderer)) {}

std::int64_t Presenter::NextChangeMs(std::int64_t now_ms) const {
  return has_picture_ && uses_blink_ ? NextBlinkChangeMs(adapter_, now_ms) : kNoDeadline;
}

// Renders the machine if its picture changed (screen or blink phase) and presents it.
void Presenter::Draw(const Machine& machine, std::int64_t now_ms) {
  if (!has_picture_ || machine.generation != shown_generation_) {
    uses_blink_ = UsesBlink(machine);
  }
  const BlinkPhase phase = uses_blink_ ? BlinkPhaseAt(adapter_, now_ms) : BlinkPhase{};
  if (has_picture_ && machine.generation == shown_generation_ && phase == shown_phase_) {
    if (asked_) Present();
    return;
  }
  Picture picture = Render(machine, phase);
  border_ = BorderColor(machine);
  if (software_) {
    shown_generation_ = machine.generation;
    shown_phase_ = phase;
    has_picture_ = true;
    if (PresentToSurface(std::move(picture), false)) return;
    LeaveSurface();
    Present();
    return;
  }
  Sdl().UpdateTexture(texture_, nullptr, picture.pixels.data(), picture.width * 3);
  shown_generation_ = machine.generation;
  shown_phase_ = phase;
  has_picture_ = true;
  Present();
}

// The title names the factors the picture is shown at; it changes only when they do.
void Presenter::ShowScaleInTitle(Scale scale) {
  if (scale == title_scale_) return;
  title_scale_ = scale;
  Sdl().SetWindowTitle(window_, WindowTitle(adapter_, scale).c_str());
}

// No window surface after all: the renderer's road, which always works, from the picture kept.
void Presenter::LeaveSurface() {
  software_ = false;
  Sdl().UpdateTexture(texture_, nullptr, picture_.pixels.data(), picture_.width * 3);
}

// Shows the picture in the texture, scaled for the drawable's present size.
void Presenter::Present() {
  asked_ = false;
  if (!has_picture_) return;
  if (software_) {
    if (PresentToSurface(std::move(picture_), true)) return;
    LeaveSurface();
  }
  int area_w = 0, area_h = 0;
  if (Sdl().GetRendererOutputSize(renderer_, &area_w, &area_h) != 0) return;
  const Placement place = PlacePicture(area_w, area_h, picture_w_, picture_h_);
  ShowScaleInTitle(place.scale);
  // Software OpenGL (as on virtual and remote displays) draws the first frame
  // after a change of size into a buffer of the old size: a new size gets a second frame.
  const bool resized = area_w != presented_w_ || area_h != presented_h_;
  presented_w_ = area_w;
  presented_h_ = area_h;
  for (int frame = 0; frame < (resized ? 2 : 1); ++frame) {
    Sdl().SetRenderDrawColor(renderer_, border_.r, border_.g, border_.b, 255);
    Sdl().RenderClear(renderer_);
    const SDL_Rect target{place.x, place.y, place.width, place.height};
    Sdl().RenderCopy(renderer_, texture_, nullptr, &target);
    Sdl().RenderPresent(renderer_);
  }
}

// Without a graphics card SDL would stretch the picture to the window's million pixels, clear
// them and copy them again for every frame. Here the picture is scaled by its whole factors
// straight into the window's own pixels, and only the rows that changed go to the display.
// False (the picture kept for the renderer) where the window has no 32-bit surface.
bool Presenter::PresentToSurface(Picture picture, bool whole) {
  SDL_Surface* surface = Sdl().GetWindowSurface(window_);
  if (surface == nullptr || surface->format->BytesPerPixel != 4 || surface->pixels == nullptr) {
    picture_ = std::move(picture);
    return false;
  }
  const int area_w = surface->w, area_h = surface->h;
  const Placement place = PlacePicture(area_w, area_h, picture.width, picture.height);
  ShowScaleInTitle(place.scale);
  // A new surface, size or border, or a picture of another size, repaints everything.
  whole = whole || surface != surface_ || area_w != presented_w_ || area_h != presented_h_ ||
          !(border_ == surface_border_) || picture.width != picture_.width ||
          picture.height != picture_.height;
  surface_ = surface;
  presented_w_ = area_w;
  presented_h_ = area_h;
  surface_border_ = border_;
  auto* base = static_cast<std::uint8_t*>(surface->pixels);
  const auto pitch = static_cast<std::size_t>(surface->pitch);
  const SDL_PixelFormat* format = surface->format;
  // A 32-bit surface has no palette: a colour is its channels shifted into place.
  const PixelLayout layout{format->Rshift, format->Gshift, format->Bshift, format->Rloss,
                           format->Gloss,  format->Bloss,  format->Amask};
  if (whole) {
    const Uint32 fill = layout.Map(border_);
    for (int y = 0; y < area_h; ++y) {
      auto* row = reinterpret_cast<Uint32*>(base + pitch * static_cast<std::size_t>(y));
      std::fill(row, row + area_w, fill);
    }
  }
  // The visible part of the scaled picture (it may overhang a window smaller than it).
  const int x0 = std::max(0, place.x), x1 = std::min(area_w, place.x + place.width);
  const bool fits = x0 == place.x && x1 == place.x + place.width;
  std::vector<SDL_Rect> rects;
  if (whole) rects.push_back(SDL_Rect{0, 0, area_w, area_h});
  for (int sy = 0; sy < picture.height && x0 < x1; ++sy) {
    const Rgb* src = picture.pixels.data() + static_cast<std::size_t>(sy) * picture.width;
    if (!whole &&
        std::equal(src, src + picture.width,
                   picture_.pixels.data() + static_cast<std::size_t>(sy) * picture_.width)) {
      continue;
    }
    const int y0 = std::max(0, place.y + sy * place.scale.y);
    const int y1 = std::min(area_h, place.y + (sy + 1) * place.scale.y);
    if (y0 >= y1) continue;
    auto* first = reinterpret_cast<Uint32*>(base + pitch * static_cast<std::size_t>(y0));
    if (fits) {
      // The usual case, the whole row inside the window: the span from the first to the last
      // changed pixel is widened once, copied to each of its rows, and only its columns go to
      // the display. (Widened into a row of our own, which stays in the cache, since writing
      // pixels singly into the display's shared memory is several times slower than a copy.)
      int lo = 0, hi = picture.width;
      if (!whole) {
        const Rgb* old = picture_.pixels.data() + static_cast<std::size_t>(sy) * picture_.width;
        while (src[lo] == old[lo]) ++lo;
        while (src[hi - 1] == old[hi - 1]) --hi;
      }
      const int left = place.x + lo * place.scale.x, right = place.x + hi * place.scale.x;
      spans_.push_back(Span{sy, lo, hi, left, y0, y1});
      if (whole) continue;
      // Neighbouring changed rows go as one band, as wide as both.
      if (!rects.empty() && rects.back().y + rects.back().h == y0) {
        SDL_Rect& band = rects.back();
        const int band_left = std::min(band.x, left);
        band.w = std::max(band.x + band.w, right) - band_left;
        band.x = band_left;
        band.h += y1 - y0;
      } else {
        rects.push_back(SDL_Rect{left, y0, right - left, y1 - y0});
      }
      continue;
    }
    // A window narrower than the picture: each pixel widened within the visible part.
    for (int sx = (x0 - place.x) / place.scale.x; sx < picture.width; ++sx) {
      const Uint32 mapped = layout.Map(src[sx]);
      const int from = std::max(x0, place.x + sx * place.scale.x);
      const int to = std::min(x1, place.x + (sx + 1) * place.scale.x);
      if (from >= to) break;
      std::fill(first + from, first + to, mapped);
    }
    for (int y = y0 + 1; y < y1; ++y) {
      std::copy(first + x0, first + x1,
                reinterpret_cast<Uint32*>(base + pitch * static_cast<std::size_t>(y)) + x0);
    }
    if (whole) continue;
    // Neighbouring changed rows go as one band.
    if (!rects.empty() && rects.back().y + rects.back().h == y0) {
      rects.back().h += y1 - y0;
    } else {
      rects.push_back(SDL_Rect{x0, y0, x1 - x0, y1 - y0});
    }
  }
  PaintSpans(picture, place.scale.x, layout, base, pitch);
  picture_ = std::move(picture);
  if (!rects.empty()) {
    Sdl().UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  }
  return true;
}

// Paints the spans of changed rows found by PresentToSurface: each widened once into a row of
// our own, which stays in the cache, and copied to each of its window rows (writing pixels
// singly into the display's shared memory is several times slower than a copy). A big change,
// such as a new chart, is shared with the helper threads, a row at a time.
void Presenter::PaintSpans(const Picture& picture, int factor, const PixelLayout& layout,
                           std::uint8_t* base, std::size_t pitch) {
  std::size_t pixels = 0, widest = 0;
  for (const Span& span : spans_) {
    const auto width = static_cast<std::size_t>(span.hi - span.lo) * factor;
    pixels += width * static_cast<std::size_t>(span.y1 - span.y0);
    widest = std::max(widest, width);
  }
  // Below this, waking the helpers costs more than it saves.
  constexpr std::size_t kSharedFrom = 256 * 1024;
  // Each thread's row is allocated here, so that no helper ever allocates (or fails to).
  rows_.resize(static_cast<std::size_t>(helpers_.Workers()));
  for (std::vector<Uint32>& row : rows_) row.reserve(widest);
  const auto paint = [&](std::size_t item, int worker) {
    const Span& span = spans_[item];
    std::vector<Uint32>& row = rows_[static_cast<std::size_t>(worker)];
    const Rgb* src = picture.pixels.data() + static_cast<std::size_t>(span.sy) * picture.width;
    row.resize(static_cast<std::size_t>(span.hi - span.lo) * factor);
    WidenRow(src + span.lo, span.hi - span.lo, factor, layout, row.data());
    for (int y = span.y0; y < span.y1; ++y) {
      std::copy(row.begin(), row.end(),
                reinterpret_cast<Uint32*>(base + pitch * static_cast<std::size_t>(y)) + span.left);
    }
  };
  if (pixels >= kSharedFrom) {
    helpers_.Run(spans_.size(), paint);
  } else {
    for (std::size_t item = 0; item < spans_.size(); ++item) paint(item, 0);
  }
  spans_.clear();
}

}  // namespace display::window
