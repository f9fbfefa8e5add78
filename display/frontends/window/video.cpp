#include "display/frontends/window/video.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "display/frontends/window/window.h"
#include "display/frontends/window/x11.h"

namespace display::window {
namespace {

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

void SetHints() {
  // Signals end the program as they end any other; SDL would turn them into a quiet exit 0.
  Sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  Sdl().SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  Sdl().SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // Only the displays the environment names, so that a display that does not answer fails
  // here instead of falling through to a driver that draws nowhere (or prints its own errors).
  // SDL_VIDEODRIVER, when the user sets it, still decides.
  if (!IsSet("SDL_VIDEODRIVER")) {
    const bool x11 = IsSet("DISPLAY"), wayland = IsSet("WAYLAND_DISPLAY");
    Sdl().SetHint(SDL_HINT_VIDEODRIVER, wayland && x11 ? "wayland,x11"
                                        : wayland      ? "wayland"
                                                       : "x11");
  }
}

// A driver that shows nothing a user could look at, nor takes keys from anyone.
bool DrawsNowhere(std::string_view driver) {
  return driver == "dummy" || driver == "offscreen";
}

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
  const bool accelerate = IsSet("SDL_RENDER_DRIVER") || HasDirectRendering(window);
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

}  // namespace

Video::~Video() {
  Sdl().QuitSubSystem(SDL_INIT_VIDEO);
  Sdl().Quit();
}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != 0;
}

bool HasDisplayVariable() {
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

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

std::unique_ptr<Video> StartVideo(std::string* error) {
  SetHints();
  {
    const QuietStderr quiet;
    if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::string names;
      for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (IsSet(name)) names += std::string(names.empty() ? "" : " or ") + std::getenv(name);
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

}  // namespace display::window
