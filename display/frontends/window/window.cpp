#include "display/frontends/window/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "display/frontends/window/helper_threads.h"
#include "display/frontends/window/sdl_library.h"
#include "display/frontends/window/widen.h"
#include "display/frontends/window/window_keys.h"
#include "display/keys.h"

namespace display::window {
namespace {

static_assert(sizeof(Rgb) == 3, "the picture is handed to SDL as packed RGB24");

// The loaded SDL; only reached once Open or DisplayAnswers has loaded it.
const SdlLibrary& Sdl() {
  const SdlLibrary* sdl = LoadSdl(nullptr);
  assert(sdl != nullptr && "SDL used before it was loaded");
  return *sdl;
}

// SDL's objects, each destroyed by the loaded library's own function.
struct SdlDestroy {
  void operator()(SDL_Window* window) const { Sdl().DestroyWindow(window); }
  void operator()(SDL_Renderer* renderer) const { Sdl().DestroyRenderer(renderer); }
  void operator()(SDL_Texture* texture) const { Sdl().DestroyTexture(texture); }
};
using WindowPtr = std::unique_ptr<SDL_Window, SdlDestroy>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDestroy>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDestroy>;

// SDL's video subsystem while it is up: dropping it shuts SDL down, so it outlives every object
// above.
class Video {
 public:
  Video() = default;
  Video(const Video&) = delete;
  Video& operator=(const Video&) = delete;
  ~Video() {
    Sdl().QuitSubSystem(SDL_INIT_VIDEO);
    Sdl().Quit();
  }
};

// Keeps what the libraries under SDL print (Wayland's complaint about XDG_RUNTIME_DIR, Xlib's
// about a display it cannot open) off the user's terminal while SDL starts: the user gets our
// one line instead, which carries SDL's own reason.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) (void)dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;
  ~QuietStderr() {
    if (saved_ < 0) return;
    (void)dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != 0;
}

bool HasDisplayVariable() {
  return Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

void SetHints() {
  // Signals end the program as they end any other; SDL would turn them into a quiet exit 0.
  Sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  Sdl().SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  Sdl().SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // Only the displays the environment names, so that a display that does not answer fails
  // here instead of falling through to a driver that draws nowhere (or prints its own errors).
  // SDL_VIDEODRIVER, when the user sets it, still decides.
  if (!Set("SDL_VIDEODRIVER")) {
    const bool x11 = Set("DISPLAY"), wayland = Set("WAYLAND_DISPLAY");
    Sdl().SetHint(SDL_HINT_VIDEODRIVER, wayland && x11 ? "wayland,x11"
                                        : wayland      ? "wayland"
                                                       : "x11");
  }
}

// A function of Xlib, which SDL loads for its X11 driver: looked up through SDL's handle, so that
// the program does not link it. Null when SDL was built without X11.
template <typename Function>
Function Xlib(const char* name) {
  return reinterpret_cast<Function>(dlsym(Sdl().handle, name));
}

// Xlib's error handler before ours, for the errors that are not ours to forgive. An X error
// handler is a plain function, so this one value is global; it is set once, before SDL starts.
using XErrorHandler = int (*)(Display*, XErrorEvent*);
XErrorHandler previous_x_error_handler = nullptr;

// SDL wakes its own waits with a client message that it sends to our window over a second
// connection. One sent for the last key may reach the X server after the window is gone, and
// the server answers it with BadWindow, which Xlib's default handler makes fatal (exit 1) when
// SDL closes that connection. A message to a window that is gone is harmless: it is forgiven.
int OnXError(Display* display, XErrorEvent* error) {
  constexpr int kSendEventRequest = 25;  // X_SendEvent in the core protocol
  if (error->error_code == BadWindow && error->request_code == kSendEventRequest) return 0;
  return previous_x_error_handler != nullptr ? previous_x_error_handler(display, error) : 0;
}

void InstallXErrorHandler() {
  static bool installed = false;
  if (installed) return;
  const auto set = Xlib<XErrorHandler (*)(XErrorHandler)>("XSetErrorHandler");
  if (set == nullptr) return;
  installed = true;
  previous_x_error_handler = set(OnXError);
}

// The window's X display, or null when it is not on X11.
Display* X11DisplayOf(SDL_Window* window) {
  if (window == nullptr) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (Sdl().GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return nullptr;
  }
  return info.info.x11.display;
}

// Whether OpenGL on this window's display would run on a graphics card. An X server without
// direct rendering (Xvfb, a remote display over ssh, a virtual machine without a GPU driver)
// leaves OpenGL to a software rasterizer, which costs some 90 MB and 70 ms of start-up for a
// picture that SDL's own software renderer scales just as well. Elsewhere (Wayland, or when the
// display cannot be asked) SDL chooses as it always does.
bool HasDirectRendering(SDL_Window* window) {
  Display* display = X11DisplayOf(window);
  const auto query = Xlib<int (*)(Display*, const char*, int*, int*, int*)>("XQueryExtension");
  if (display == nullptr || query == nullptr) return true;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (query(display, extension, &opcode, &event, &error) != 0) return true;
  }
  return false;
}

// A driver that shows nothing a user could look at, nor takes keys from anyone.
bool DrawsNowhere(std::string_view driver) {
  return driver == "dummy" || driver == "offscreen";
}

// The first driver of SDL_VIDEODRIVER's list that draws nowhere, if the user names one.
std::optional<std::string> InvisibleDriverAsked() {
  const char* list = std::getenv("SDL_VIDEODRIVER");
  if (list == nullptr) return std::nullopt;
  std::string_view rest = list;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view name = rest.substr(0, comma);
    if (DrawsNowhere(name)) return std::string(name);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return std::nullopt;
}

std::string InvisibleDriverMessage(const std::string& driver) {
  return "the video driver \"" + driver +
         "\" (SDL_VIDEODRIVER) shows no window and takes no keys; unset SDL_VIDEODRIVER or "
         "name a real one (x11, wayland)";
}

// Starts SDL's video on the environment's display, quietly; nullopt with the reason in *error.
std::unique_ptr<Video> StartVideo(std::string* error) {
  SetHints();
  {
    const QuietStderr quiet;
    if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::string names;
      for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (Set(name)) names += std::string(names.empty() ? "" : " or ") + std::getenv(name);
      }
      *error = "the display " + (names.empty() ? std::string("chosen") : names) +
               " does not answer (" + Sdl().GetError() + ")";
      return nullptr;
    }
  }
  auto video = std::make_unique<Video>();
  const char* driver = Sdl().GetCurrentVideoDriver();
  if (driver == nullptr || DrawsNowhere(driver)) {
    *error = InvisibleDriverMessage(driver != nullptr ? driver : "none");
    return nullptr;
  }
  return video;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Whether a window manager runs on the window's X display (one that manages windows says so on
// the root window); true off X11, where the compositor is the window manager.
bool HasWindowManager(SDL_Window* window) {
  Display* display = X11DisplayOf(window);
  const auto intern = Xlib<Atom (*)(Display*, const char*, Bool)>("XInternAtom");
  const auto get =
      Xlib<int (*)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                   unsigned long*, unsigned char**)>("XGetWindowProperty");
  const auto xfree = Xlib<int (*)(void*)>("XFree");
  if (display == nullptr || intern == nullptr || get == nullptr || xfree == nullptr) return true;
  const Atom check = intern(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = get(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                         &type, &format, &count, &after, &data);
  if (data != nullptr) xfree(data);
  return status == Success && type != None && count > 0;
}

// Whether the renderer is SDL's own software one.
bool IsSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  return Sdl().GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

// What the window is made of; released in the reverse order, SDL itself last.
struct WindowParts {
  std::unique_ptr<Video> video;
  WindowPtr window;
  RendererPtr renderer;
  TexturePtr texture;
};

class Window final : public Frontend {
 public:
  Window(Adapter adapter, WindowParts parts)
      : adapter_(adapter),
        picture_w_(PictureWidth(adapter)),
        picture_h_(PictureHeight(adapter)),
        video_(std::move(parts.video)),
        window_(std::move(parts.window)),
        renderer_(std::move(parts.renderer)),
        texture_(std::move(parts.texture)),
        software_(IsSoftware(renderer_.get())),
        start_ticks_(Sdl().GetTicks64()) {}
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() override { Close(); }

  void Show(const Machine& machine, Moment /*moment*/) override {
    machine_ = &machine;
    Draw(machine);
    CheckDisplay();
  }

  // Asks Xlib to tell this window, instead of ending the process, when the X server goes away;
  // the run then ends through the one road every failure takes, with a message that says so.
  void WatchDisplay() {
    Display* display = X11DisplayOf(window_.get());
    using IOErrorHandler = int (*)(Display*);
    using IOErrorExitHandler = void (*)(Display*, void*);
    const auto set_handler = Xlib<IOErrorHandler (*)(IOErrorHandler)>("XSetIOErrorHandler");
    const auto set_exit_handler =
        Xlib<void (*)(Display*, IOErrorExitHandler, void*)>("XSetIOErrorExitHandler");
    if (display == nullptr || set_handler == nullptr || set_exit_handler == nullptr) return;
    const char* name = DisplayString(display);
    display_name_ = name != nullptr ? name : "";
    x_connection_fd_ = ConnectionNumber(display);
    // Xlib's own report would print its message and exit; this one leaves both to us.
    set_handler([](Display*) { return 0; });
    set_exit_handler(display, OnDisplayGone, &display_gone_);
  }

  void TakeInput(Machine& machine) override {
    Pump();
    CheckDisplay();
    if (dirty_) Present();
    for (const KeyAction& action : pending_) {
      if (action.kind == KeyAction::Kind::kKey) {
        machine.PressKey(action.key);
      } else {
        machine.PressWithoutKey();
      }
    }
    pending_.clear();
    if (machine.bell) {
      // The PC beeped on a full buffer; the nearest thing here is the terminal's bell, if any.
      if (isatty(STDERR_FILENO)) (void)!write(STDERR_FILENO, "\a", 1);
      machine.bell = false;
    }
  }

  void AwaitInput(std::int64_t deadline_ms, Moment /*moment*/) override {
    for (;;) {
      if (!pending_.empty()) return;
      const std::int64_t now = NowMs();
      if (now >= deadline_ms) return;
      std::int64_t until = deadline_ms;
      // A blinking cursor or character wakes the wait at its next change.
      if (has_picture_ && uses_blink_) {
        until = std::min(until, NextBlinkChangeMs(adapter_, now));
      }
      // Nothing due: sleep until an event comes (-1), however long that is.
      const int timeout = until == kNoDeadline ? -1
                                               : static_cast<int>(std::min<std::int64_t>(
                                                     until - now, std::numeric_limits<int>::max()));
      if (x_connection_fd_ >= 0) {
        // On X, sleep on the server's connection ourselves: SDL's own wait spins through its
        // whole timeout once that connection has broken.
        Pump();
        CheckDisplay();
        if (!pending_.empty()) continue;
        // A resize or expose just taken in is shown before the sleep: its events have left the
        // connection already, so nothing would wake the sleep to show it.
        if (dirty_) {
          Show();
          continue;
        }
        pollfd fd{x_connection_fd_, POLLIN, 0};
        (void)poll(&fd, 1, timeout);
        Pump();
      } else if (SDL_Event event; Sdl().WaitEventTimeout(&event, timeout)) {
        Handle(event);
        Pump();
      }
      CheckDisplay();
      Show();
    }
  }

  std::int64_t NowMs() override {
    return static_cast<std::int64_t>(Sdl().GetTicks64() - start_ticks_);
  }

  void Finish(const Machine& machine, int exit_code) override {
    // The farewell vanishes with the window, so a terminal that started us gets it as text.
    std::string farewell;
    if (!closed_ && exit_code == 0 && machine.mode == Mode::kText) {
      farewell = Trimmed(machine.RowText(3));
    }
    Close();
    if (!farewell.empty() && isatty(STDOUT_FILENO)) {
      std::printf("%s\n", farewell.c_str());
      std::fflush(stdout);
    }
  }

  // Into full screen or back. With a window manager, as SDL asks it to; on a bare X server,
  // where no one would grant SDL's request, by moving the window over the whole screen.
  void ToggleFullscreen() {
    SDL_Window* window = window_.get();
    if (covering_) {
      Sdl().SetWindowPosition(window, saved_.x, saved_.y);
      Sdl().SetWindowSize(window, saved_.w, saved_.h);
      covering_ = false;
    } else if ((Sdl().GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0) {
      Sdl().SetWindowFullscreen(window, 0);
    } else if (HasWindowManager(window)) {
      Sdl().SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else if (SDL_Rect screen; Sdl().GetDisplayBounds(0, &screen) == 0) {
      Sdl().GetWindowPosition(window, &saved_.x, &saved_.y);
      Sdl().GetWindowSize(window, &saved_.w, &saved_.h);
      Sdl().SetWindowPosition(window, screen.x, screen.y);
      Sdl().SetWindowSize(window, screen.w, screen.h);
      covering_ = true;
    }
    dirty_ = true;
  }

 private:
  // Takes every event SDL has. That is one batch: a key whose text did not come in it gets none.
  void Pump() {
    SDL_Event event;
    while (Sdl().PollEvent(&event)) Handle(event);
    if (const auto late = keys_.Unanswered(dead_key_test_)) pending_.push_back(*late);
  }

  // Shows what changed: the machine's picture, or the last one again where the window needs it.
  void Show() {
    if (machine_ != nullptr) {
      Draw(*machine_);
    } else if (dirty_) {
      Present();
    }
  }

  // Renders the machine if its picture changed (screen or blink phase) and presents it.
  void Draw(const Machine& machine) {
    if (!has_picture_ || machine.generation != shown_generation_) {
      uses_blink_ = UsesBlink(machine);
    }
    const BlinkPhase phase = uses_blink_ ? BlinkPhaseAt(adapter_, NowMs()) : BlinkPhase{};
    if (has_picture_ && machine.generation == shown_generation_ && phase == shown_phase_) {
      if (dirty_) Present();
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
    Sdl().UpdateTexture(texture_.get(), nullptr, picture.pixels.data(), picture.width * 3);
    shown_generation_ = machine.generation;
    shown_phase_ = phase;
    has_picture_ = true;
    Present();
  }

  // The title names the factors the picture is shown at; it changes only when they do.
  void ShowScaleInTitle(Scale scale) {
    if (scale == title_scale_) return;
    title_scale_ = scale;
    Sdl().SetWindowTitle(window_.get(), WindowTitle(adapter_, scale).c_str());
  }

  // No window surface after all: the renderer's road, which always works, from the picture kept.
  void LeaveSurface() {
    software_ = false;
    Sdl().UpdateTexture(texture_.get(), nullptr, picture_.pixels.data(), picture_.width * 3);
  }

  // Shows the picture in the texture, scaled for the drawable's present size.
  void Present() {
    dirty_ = false;
    if (!has_picture_) return;
    if (software_) {
      if (PresentToSurface(std::move(picture_), true)) return;
      LeaveSurface();
    }
    int area_w = 0, area_h = 0;
    if (Sdl().GetRendererOutputSize(renderer_.get(), &area_w, &area_h) != 0) return;
    const Placement place = PlacePicture(area_w, area_h, picture_w_, picture_h_);
    ShowScaleInTitle(place.scale);
    // Software OpenGL (as on virtual and remote displays) draws the first frame
    // after a change of size into a buffer of the old size: a new size gets a second frame.
    const bool resized = area_w != presented_w_ || area_h != presented_h_;
    presented_w_ = area_w;
    presented_h_ = area_h;
    for (int frame = 0; frame < (resized ? 2 : 1); ++frame) {
      Sdl().SetRenderDrawColor(renderer_.get(), border_.r, border_.g, border_.b, 255);
      Sdl().RenderClear(renderer_.get());
      const SDL_Rect target{place.x, place.y, place.width, place.height};
      Sdl().RenderCopy(renderer_.get(), texture_.get(), nullptr, &target);
      Sdl().RenderPresent(renderer_.get());
    }
  }

  // Without a graphics card SDL would stretch the picture to the window's million pixels, clear
  // them and copy them again for every frame. Here the picture is scaled by its whole factors
  // straight into the window's own pixels, and only the rows that changed go to the display.
  // False (the picture kept for the renderer) where the window has no 32-bit surface.
  bool PresentToSurface(Picture picture, bool whole) {
    SDL_Surface* surface = Sdl().GetWindowSurface(window_.get());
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
      Sdl().UpdateWindowSurfaceRects(window_.get(), rects.data(), static_cast<int>(rects.size()));
    }
    return true;
  }

  // Paints the spans of changed rows found by PresentToSurface: each widened once into a row of
  // our own, which stays in the cache, and copied to each of its window rows (writing pixels
  // singly into the display's shared memory is several times slower than a copy). A big change,
  // such as a new chart, is shared with the helper threads, a row at a time.
  void PaintSpans(const Picture& picture, int factor, const PixelLayout& layout, std::uint8_t* base,
                  std::size_t pitch) {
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
        std::copy(
            row.begin(), row.end(),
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

  void Handle(const SDL_Event& event) {
    // Whether the events so far since the focus came in are only modifiers going down.
    const bool held_at_focus = focus_gained_ && event.type == SDL_KEYDOWN &&
                               IsChordModifier(PcScanKey(event.key.keysym.scancode));
    focus_gained_ = held_at_focus || (event.type == SDL_WINDOWEVENT &&
                                      event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
    switch (event.type) {
      case SDL_QUIT:
        Closed();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) Closed();
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) keys_.LoseFocus();
        dirty_ = true;  // exposed, resized, restored: show the picture again
        break;
      case SDL_KEYUP: {
        // SDL lets go of the held keys itself as the focus goes, before it says so: those
        // key-ups come up elsewhere.
        if (Sdl().GetKeyboardFocus() != window_.get()) {
          keys_.LoseFocus();
          break;
        }
        const KeyAction action = keys_.KeyUp(event.key.keysym.scancode);
        if (action.kind == KeyAction::Kind::kPressOnly) pending_.push_back(action);
        break;
      }
      case SDL_KEYDOWN: {
        // SDL tells of the modifiers held as the focus comes back as key-downs right after it
        // says so: they went down elsewhere, and their release here is nothing.
        if (held_at_focus) break;
        // The key before that waited for its text in vain comes first.
        if (const auto late = keys_.Unanswered(dead_key_test_)) pending_.push_back(*late);
        const SDL_Keysym& sym = event.key.keysym;
        const KeyAction action = keys_.KeyDown(sym.scancode, sym.sym, sym.mod);
        if (action.kind == KeyAction::Kind::kKey || action.kind == KeyAction::Kind::kPressOnly) {
          pending_.push_back(action);
        } else if (action.kind == KeyAction::Kind::kToggleFullscreen && event.key.repeat == 0) {
          ToggleFullscreen();
        }
        break;
      }
      case SDL_TEXTINPUT:
        for (const KeyAction& action : keys_.Text(event.text.text)) pending_.push_back(action);
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        has_picture_ = false;  // the texture's contents may be gone: render again
        dirty_ = true;
        break;
      default:
        break;
    }
  }

  // Whether the X keyboard layout makes this key, with these modifiers, a dead key. SDL tells
  // only by giving no text, which a lost composition does too. The PC's scan codes of the main
  // block are the X server's key codes less 8 (the kernel numbers keys as the PC did).
  bool IsDeadKey(SDL_Scancode scancode, std::uint16_t mod) const {
    const keys::PcKey* key = keys::KeyByHid(static_cast<std::uint16_t>(scancode));
    if (key == nullptr || key->kind != keys::KeyKind::kCharacter) return false;
    Display* display = X11DisplayOf(window_.get());
    using Lookup = Bool (*)(Display*, KeyCode, unsigned int, unsigned int*, KeySym*);
    using GetState = Status (*)(Display*, unsigned int, XkbStatePtr);
    const auto lookup = Xlib<Lookup>("XkbLookupKeySym");
    const auto get_state = Xlib<GetState>("XkbGetState");
    if (display == nullptr || lookup == nullptr || get_state == nullptr) return false;
    XkbStateRec state{};
    if (get_state(display, XkbUseCoreKbd, &state) != Success) return false;
    unsigned int mods = 0;
    if ((mod & KMOD_SHIFT) != 0) mods |= ShiftMask;
    if ((mod & KMOD_CAPS) != 0) mods |= LockMask;
    if ((mod & KMOD_NUM) != 0) mods |= Mod2Mask;
    if ((mod & (KMOD_RALT | KMOD_MODE)) != 0) mods |= Mod5Mask;  // AltGr: the third level
    KeySym keysym = NoSymbol;
    unsigned int used = 0;
    const auto keycode = static_cast<KeyCode>(key->scan + 8);
    if (lookup(display, keycode, XkbBuildCoreState(mods, state.group), &used, &keysym) != True) {
      return false;
    }
    constexpr KeySym kFirstDead = 0xFE50, kLastDead = 0xFE9F;  // XK_dead_grave onwards
    return keysym >= kFirstDead && keysym <= kLastDead;
  }

  // Xlib's call after the connection broke. Returning (where the default handler would exit)
  // leaves the connection dead, so that every later Xlib call returns at once.
  static void OnDisplayGone(Display* /*display*/, void* gone) { *static_cast<bool*>(gone) = true; }

  // The X server went away: nothing more can be shown, so the run ends as a failed display.
  void CheckDisplay() {
    if (!display_gone_) return;
    throw RunEnd{
        1, "the display " + display_name_ + " went away (its X server closed the connection)"};
  }

  [[noreturn]] void Closed() {
    closed_ = true;
    throw RunEnd{0, ""};
  }

  void Close() {
    if (display_gone_) {
      // With the server gone there is nothing to take down, and calls into the broken
      // connection are best not made: the process ends next.
      (void)texture_.release();
      (void)renderer_.release();
      (void)window_.release();
      (void)video_.release();
      return;
    }
    texture_.reset();
    renderer_.reset();
    window_.reset();
    video_.reset();
  }

  Adapter adapter_;
  int picture_w_;
  int picture_h_;
  std::unique_ptr<Video> video_;  // first, so that SDL shuts down after the rest is gone
  WindowPtr window_;
  RendererPtr renderer_;
  TexturePtr texture_;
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
  std::uint64_t start_ticks_;
  const Machine* machine_ = nullptr;  // the machine of the run, for redraws while waiting
  bool has_picture_ = false;
  bool uses_blink_ = false;  // of the generation shown
  std::uint64_t shown_generation_ = 0;
  BlinkPhase shown_phase_;
  Rgb border_{0, 0, 0};
  Scale title_scale_{0, 0};
  int presented_w_ = 0;  // the drawable's size at the last present
  int presented_h_ = 0;
  bool dirty_ = false;
  bool closed_ = false;
  bool covering_ = false;       // full screen on a bare X server: the window covers the screen
  SDL_Rect saved_{0, 0, 0, 0};  // where the window was before it covered the screen
  bool display_gone_ = false;   // set by Xlib when the connection to the X server broke
  std::string display_name_;
  int x_connection_fd_ = -1;  // the X server's connection, where SDL drives one
  KeyTranslator keys_;
  const KeyTranslator::DeadKeyTest dead_key_test_ =
      [this](SDL_Scancode scancode, std::uint16_t mod) { return IsDeadKey(scancode, mod); };
  std::vector<KeyAction> pending_;
  // The last events were the focus coming in and, maybe, key-downs SDL sent with it.
  bool focus_gained_ = false;
};

OpenedFrontend Failure(Adapter adapter, std::string message) {
  return OpenedFrontend{nullptr, false, adapter, "cannot open a window: " + std::move(message)};
}

}  // namespace

std::string WindowTitle(Adapter adapter, Scale scale) {
  std::string name(AdapterName(adapter));
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
  return "TELSKAR \u2014 " + name + " " + std::to_string(PictureWidth(adapter)) + "\u00D7" +
         std::to_string(PictureHeight(adapter)) + " \u00D7" + std::to_string(scale.x) + "\u00D7" +
         std::to_string(scale.y);
}

bool DisplayAnswers() {
  if (!HasDisplayVariable() || InvisibleDriverAsked() || LoadSdl(nullptr) == nullptr) {
    return false;
  }
  InstallXErrorHandler();
  std::string error;
  return StartVideo(&error) != nullptr;
}

namespace {

// The first window's size: the largest picture that fits nine tenths of the desktop.
Scale FirstScale(int picture_w, int picture_h) {
  SDL_DisplayMode desktop{};
  int desktop_w = 1280, desktop_h = 1024;
  if (Sdl().GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
    desktop_w = desktop.w;
    desktop_h = desktop.h;
  }
  return ChooseScale(desktop_w * 9 / 10, desktop_h * 9 / 10, picture_w, picture_h);
}

// A renderer for the window: on a graphics card where there is one, else SDL's software one.
RendererPtr MakeRenderer(SDL_Window* window) {
  // SDL_RENDER_DRIVER, when the user sets it, still decides.
  const bool accelerate = Set("SDL_RENDER_DRIVER") || HasDirectRendering(window);
  // SDL's software renderer draws into the window's framebuffer, which SDL would otherwise make
  // an OpenGL texture of, and so load the very rasterizer avoided here.
  if (!accelerate) Sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  RendererPtr renderer;
  if (accelerate) {
    renderer.reset(
        Sdl().CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
  }
  if (!renderer) renderer.reset(Sdl().CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
  return renderer;
}

// Where the drawable has more pixels than the window has units (HiDPI), sizes the window in
// units so that the picture still gets the chosen factors in device pixels.
void FitUnitsToPixels(SDL_Window* window, SDL_Renderer* renderer, int window_w, int window_h,
                      int picture_w, int picture_h) {
  int units_w = 0, units_h = 0, pixels_w = 0, pixels_h = 0;
  Sdl().GetWindowSize(window, &units_w, &units_h);
  Sdl().GetRendererOutputSize(renderer, &pixels_w, &pixels_h);
  double ratio = 1.0;
  if (units_w > 0 && pixels_w > units_w) ratio = static_cast<double>(pixels_w) / units_w;
  if (ratio > 1.0) {
    Sdl().SetWindowSize(window, static_cast<int>(std::lround(window_w / ratio)),
                        static_cast<int>(std::lround(window_h / ratio)));
  }
  Sdl().SetWindowMinimumSize(window, static_cast<int>(std::ceil(picture_w / ratio)),
                             static_cast<int>(std::ceil(picture_h / ratio)));
}

// The window, its renderer and the picture's texture, still hidden; null parts and the reason
// in *error where SDL cannot make them.
WindowParts MakeParts(Adapter adapter, std::unique_ptr<Video> video, std::string* error) {
  WindowParts parts;
  parts.video = std::move(video);
  const int picture_w = PictureWidth(adapter), picture_h = PictureHeight(adapter);
  const Scale first = FirstScale(picture_w, picture_h);
  const int window_w = picture_w * first.x, window_h = picture_h * first.y;
  // Hidden until the renderer is made: SDL may make the window anew for it, and the user (or a
  // test) should only ever see the window that stays.
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  parts.window.reset(Sdl().CreateWindow(WindowTitle(adapter, first).c_str(), SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, window_w, window_h, flags));
  if (parts.window) parts.renderer = MakeRenderer(parts.window.get());
  if (parts.renderer) {
    parts.texture.reset(Sdl().CreateTexture(parts.renderer.get(), SDL_PIXELFORMAT_RGB24,
                                            SDL_TEXTUREACCESS_STREAMING, picture_w, picture_h));
  }
  if (!parts.texture) {
    *error = Sdl().GetError();
    return parts;
  }
  Sdl().SetTextureScaleMode(parts.texture.get(), SDL_ScaleModeNearest);
  FitUnitsToPixels(parts.window.get(), parts.renderer.get(), window_w, window_h, picture_w,
                   picture_h);
  return parts;
}

}  // namespace

OpenedFrontend Open(const FrontendRequest& request) {
  const Adapter adapter = request.adapter;
  if (const auto driver = InvisibleDriverAsked()) {
    return Failure(adapter, InvisibleDriverMessage(*driver));
  }
  if (!HasDisplayVariable() && !Set("SDL_VIDEODRIVER")) {
    return Failure(adapter, "no graphical display (DISPLAY and WAYLAND_DISPLAY are not set)");
  }
  std::string error;
  if (LoadSdl(&error) == nullptr) return Failure(adapter, error);
  InstallXErrorHandler();
  std::unique_ptr<Video> video = StartVideo(&error);
  if (!video) return Failure(adapter, error);
  WindowParts parts = MakeParts(adapter, std::move(video), &error);
  if (!parts.texture) return Failure(adapter, error);

  Sdl().StartTextInput();
  Sdl().ShowWindow(parts.window.get());
  auto frontend = std::make_unique<Window>(adapter, std::move(parts));
  frontend->WatchDisplay();
  // Into full screen the way Alt+Enter goes there.
  if (request.fullscreen) frontend->ToggleFullscreen();
  OpenedFrontend opened;
  opened.frontend = std::move(frontend);
  opened.shows_graphics = true;
  opened.adapter = adapter;
  return opened;
}

}  // namespace display::window
