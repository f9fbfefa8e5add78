#include "display/frontends/window/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "display/frontends/window/sdl_library.h"
#include "display/frontends/window/window_keys.h"

namespace display::window {
namespace {

static_assert(sizeof(Rgb) == 3, "the picture is handed to SDL as packed RGB24");

// The longest single sleep while waiting, so that a wait without deadline still looks around.
constexpr std::int64_t kLongestSleepMs = 500;

// The loaded SDL; only reached once Open or DisplayAnswers has loaded it.
const SdlLibrary& Sdl() {
  const SdlLibrary* sdl = LoadSdl(nullptr);
  assert(sdl != nullptr && "SDL used before it was loaded");
  return *sdl;
}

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

// A driver that shows nothing a user could look at.
bool DrawsNowhere(const char* driver) {
  return driver == nullptr || std::strcmp(driver, "dummy") == 0 ||
         std::strcmp(driver, "offscreen") == 0;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

class Window final : public Frontend {
 public:
  Window(Adapter adapter, SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture)
      : adapter_(adapter),
        picture_w_(PictureWidth(adapter)),
        picture_h_(PictureHeight(adapter)),
        window_(window),
        renderer_(renderer),
        texture_(texture),
        start_ticks_(Sdl().GetTicks64()) {}
  ~Window() override { Close(); }

  void Show(const Machine& machine, Moment /*moment*/) override {
    machine_ = &machine;
    Draw(machine);
    CheckDisplay();
  }

  // Asks Xlib to tell this window, instead of ending the process, when the X server goes away;
  // the run then ends through the one road every failure takes, with a message that says so.
  void WatchDisplay() {
    Display* display = X11DisplayOf(window_);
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
    SDL_Event event;
    while (Sdl().PollEvent(&event)) Handle(event);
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
      const int timeout =
          static_cast<int>(std::clamp<std::int64_t>(until - now, 0, kLongestSleepMs));
      SDL_Event event;
      if (x_connection_fd_ >= 0) {
        // On X, sleep on the server's connection ourselves: SDL's own wait spins through its
        // whole timeout once that connection has broken.
        while (Sdl().PollEvent(&event)) Handle(event);
        CheckDisplay();
        if (!pending_.empty()) continue;
        pollfd fd{x_connection_fd_, POLLIN, 0};
        (void)poll(&fd, 1, timeout);
        while (Sdl().PollEvent(&event)) Handle(event);
      } else if (Sdl().WaitEventTimeout(&event, timeout)) {
        Handle(event);
        while (Sdl().PollEvent(&event)) Handle(event);
      }
      CheckDisplay();
      if (machine_ != nullptr) {
        Draw(*machine_);
      } else if (dirty_) {
        Present();
      }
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

 private:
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
    const Picture picture = Render(machine, phase);
    Sdl().UpdateTexture(texture_, nullptr, picture.pixels.data(), picture.width * 3);
    border_ = BorderColor(machine);
    shown_generation_ = machine.generation;
    shown_phase_ = phase;
    has_picture_ = true;
    Present();
  }

  // Shows the picture in the texture, scaled for the drawable's present size.
  void Present() {
    dirty_ = false;
    if (!has_picture_) return;
    int area_w = 0, area_h = 0;
    if (Sdl().GetRendererOutputSize(renderer_, &area_w, &area_h) != 0) return;
    const Placement place = PlacePicture(area_w, area_h, picture_w_, picture_h_);
    if (!(place.scale == title_scale_)) {
      title_scale_ = place.scale;
      Sdl().SetWindowTitle(window_, WindowTitle(adapter_, place.scale).c_str());
    }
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

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        Closed();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) Closed();
        dirty_ = true;  // exposed, resized, restored: show the picture again
        break;
      case SDL_KEYDOWN: {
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

  void ToggleFullscreen() {
    const bool full = (Sdl().GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    Sdl().SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    dirty_ = true;
  }

  void Close() {
    // With the server gone there is nothing to take down, and the renderer's calls into a
    // broken connection are best not made: the process ends next.
    if (display_gone_) {
      texture_ = nullptr;
      renderer_ = nullptr;
      window_ = nullptr;
      return;
    }
    if (texture_ != nullptr) Sdl().DestroyTexture(texture_);
    if (renderer_ != nullptr) Sdl().DestroyRenderer(renderer_);
    if (window_ != nullptr) {
      Sdl().DestroyWindow(window_);
      Sdl().QuitSubSystem(SDL_INIT_VIDEO);
      Sdl().Quit();
    }
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
  }

  Adapter adapter_;
  int picture_w_;
  int picture_h_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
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
  bool display_gone_ = false;  // set by Xlib when the connection to the X server broke
  std::string display_name_;
  int x_connection_fd_ = -1;  // the X server's connection, where SDL drives one
  KeyTranslator keys_;
  std::vector<KeyAction> pending_;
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
  if (!HasDisplayVariable() || LoadSdl(nullptr) == nullptr) return false;
  InstallXErrorHandler();
  SetHints();
  if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const bool real = !DrawsNowhere(Sdl().GetCurrentVideoDriver());
  Sdl().QuitSubSystem(SDL_INIT_VIDEO);
  Sdl().Quit();
  return real;
}

OpenedFrontend Open(const FrontendRequest& request) {
  const Adapter adapter = request.adapter;
  if (!HasDisplayVariable() && !Set("SDL_VIDEODRIVER")) {
    return Failure(adapter, "no graphical display (DISPLAY and WAYLAND_DISPLAY are not set)");
  }
  std::string load_error;
  if (LoadSdl(&load_error) == nullptr) return Failure(adapter, load_error);
  InstallXErrorHandler();
  SetHints();
  if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::string names;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
      if (Set(name)) names += std::string(names.empty() ? "" : " or ") + std::getenv(name);
    }
    return Failure(adapter, "the display " + (names.empty() ? std::string("chosen") : names) +
                                " does not answer (" + Sdl().GetError() + ")");
  }
  const int picture_w = PictureWidth(adapter);
  const int picture_h = PictureHeight(adapter);

  // The first window: the largest picture that fits nine tenths of the desktop.
  SDL_DisplayMode desktop{};
  int desktop_w = 1280, desktop_h = 1024;
  if (Sdl().GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
    desktop_w = desktop.w;
    desktop_h = desktop.h;
  }
  const Scale first = ChooseScale(desktop_w * 9 / 10, desktop_h * 9 / 10, picture_w, picture_h);
  const int window_w = picture_w * first.x;
  const int window_h = picture_h * first.y;

  // Hidden until the renderer is made: SDL may make the window anew for it, and the user (or a
  // test) should only ever see the window that stays.
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  SDL_Window* window =
      Sdl().CreateWindow(WindowTitle(adapter, first).c_str(), SDL_WINDOWPOS_CENTERED,
                         SDL_WINDOWPOS_CENTERED, window_w, window_h, flags);
  if (window == nullptr) {
    const std::string error = Sdl().GetError();
    Sdl().Quit();
    return Failure(adapter, error);
  }
  // SDL_RENDER_DRIVER, when the user sets it, still decides.
  const bool accelerate = Set("SDL_RENDER_DRIVER") || HasDirectRendering(window);
  // SDL's software renderer draws into the window's framebuffer, which SDL would otherwise make
  // an OpenGL texture of, and so load the very rasterizer avoided here.
  if (!accelerate) Sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Renderer* renderer =
      accelerate
          ? Sdl().CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)
          : nullptr;
  if (renderer == nullptr) renderer = Sdl().CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  SDL_Texture* texture =
      renderer == nullptr ? nullptr
                          : Sdl().CreateTexture(renderer, SDL_PIXELFORMAT_RGB24,
                                                SDL_TEXTUREACCESS_STREAMING, picture_w, picture_h);
  if (texture == nullptr) {
    const std::string error = Sdl().GetError();
    if (renderer != nullptr) Sdl().DestroyRenderer(renderer);
    Sdl().DestroyWindow(window);
    Sdl().Quit();
    return Failure(adapter, error);
  }
  Sdl().SetTextureScaleMode(texture, SDL_ScaleModeNearest);

  // Where the drawable has more pixels than the window has units (HiDPI), the window is sized
  // in units so that the picture still gets the chosen factors in device pixels.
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
  Sdl().StartTextInput();
  Sdl().ShowWindow(window);
  // Into full screen the way Alt+Enter goes there.
  if (request.fullscreen) Sdl().SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);

  auto frontend = std::make_unique<Window>(adapter, window, renderer, texture);
  frontend->WatchDisplay();
  OpenedFrontend opened;
  opened.frontend = std::move(frontend);
  opened.shows_graphics = true;
  opened.adapter = adapter;
  return opened;
}

}  // namespace display::window
