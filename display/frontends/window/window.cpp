#include "display/frontends/window/window.h"

#include <SDL.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "display/frontends/window/farewell.h"
#include "display/frontends/window/presenter.h"
#include "display/frontends/window/sdl_library.h"
#include "display/frontends/window/utf8_locale.h"
#include "display/frontends/window/video.h"
#include "display/frontends/window/window_keys.h"
#include "display/frontends/window/x11.h"

namespace display::window {
namespace {

// The window's events and waits: keys to the machine, closing, full screen, the X server's
// loss. What the window shows is the presenter's.
class Window final : public Frontend {
 public:
  Window(Adapter adapter, WindowParts parts)
      : video_(std::move(parts.video)),
        window_(std::move(parts.window)),
        renderer_(std::move(parts.renderer)),
        texture_(std::move(parts.texture)),
        presenter_(adapter, window_.get(), renderer_.get(), texture_.get()),
        x_(WatchDisplay(window_.get(), &display_gone_)),
        start_ticks_(Sdl().GetTicks64()) {
    WatchDestruction(window_.get());
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() override { Close(); }

  void Show(const Machine& machine, Moment /*moment*/) override {
    machine_ = &machine;
    presenter_.Draw(machine, NowMs());
    CheckDisplay();
  }

  void TakeInput(Machine& machine) override {
    Pump();
    CheckDisplay();
    presenter_.PresentIfAsked();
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
      // A blinking cursor or character wakes the wait at its next change.
      const std::int64_t until = std::min(deadline_ms, presenter_.NextChangeMs(now));
      // Nothing due: sleep until an event comes (-1), however long that is.
      const int timeout = until == kNoDeadline ? -1
                                               : static_cast<int>(std::min<std::int64_t>(
                                                     until - now, std::numeric_limits<int>::max()));
      if (x_.fd >= 0) {
        // On X, sleep on the server's connection ourselves: SDL's own wait spins through its
        // whole timeout once that connection has broken.
        Pump();
        CheckDisplay();
        if (!pending_.empty()) continue;
        // A resize or expose just taken in is shown before the sleep: its events have left the
        // connection already, so nothing would wake the sleep to show it.
        if (presenter_.Asked()) {
          Redraw();
          continue;
        }
        pollfd fd{x_.fd, POLLIN, 0};
        (void)poll(&fd, 1, timeout);
        Pump();
      } else if (SDL_Event event; Sdl().WaitEventTimeout(&event, timeout)) {
        Handle(event);
        Pump();
      }
      CheckDisplay();
      Redraw();
    }
  }

  std::int64_t NowMs() override {
    return static_cast<std::int64_t>(Sdl().GetTicks64() - start_ticks_);
  }

  void Finish(const Machine& machine, int exit_code) override {
    // The farewell vanishes with the window, so a terminal that started us gets it as text.
    const std::string farewell = !closed_ && exit_code == 0 ? FarewellText(machine) : "";
    Close();
    if (!farewell.empty() && isatty(STDOUT_FILENO)) {
      std::fputs(farewell.c_str(), stdout);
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
    presenter_.Ask();
  }

 private:
  // Takes every event SDL has. That is one batch: a key whose text did not come in it gets none.
  void Pump() {
    SDL_Event event;
    while (Sdl().PollEvent(&event)) Handle(event);
    if (const auto late = keys_.Unanswered(dead_key_test_)) pending_.push_back(*late);
  }

  // Shows what changed: the machine's picture, or the last one again where the window needs it.
  void Redraw() {
    if (machine_ != nullptr) {
      presenter_.Draw(*machine_, NowMs());
    } else {
      presenter_.PresentIfAsked();
    }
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
      case SDL_SYSWMEVENT:
        NoteDestruction(event);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) Closed();
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) keys_.LoseFocus();
        presenter_.Ask();  // exposed, resized, restored: show the picture again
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
        presenter_.Forget();  // the texture's contents may be gone: render again
        break;
      default:
        break;
    }
  }

  // The X server went away: nothing more can be shown, so the run ends as a failed display.
  // The window destroyed by another client is a close like the window manager's.
  void CheckDisplay() {
    if (display_gone_) {
      throw RunEnd{
          1, "the display " + x_.display_name + " went away (its X server closed the connection)"};
    }
    if (WindowDestroyed()) Closed();
  }

  [[noreturn]] void Closed() {
    closed_ = true;
    throw RunEnd{0, ""};
  }

  void Close() {
    if (display_gone_ || WindowDestroyed()) {
      // With the server gone there is nothing to take down, and calls into the broken
      // connection are best not made; SDL would wait for ever for a destroyed window to be
      // unmapped. The process ends next.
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

  std::unique_ptr<Video> video_;  // first, so that SDL shuts down after the rest is gone
  WindowPtr window_;
  RendererPtr renderer_;
  TexturePtr texture_;
  Presenter presenter_;
  bool display_gone_ = false;  // set by Xlib when the connection to the X server broke
  XConnection x_;              // the X server's connection, where SDL drives one
  std::uint64_t start_ticks_;
  const Machine* machine_ = nullptr;  // the machine of the run, for redraws while waiting
  bool closed_ = false;
  bool covering_ = false;       // full screen on a bare X server: the window covers the screen
  SDL_Rect saved_{0, 0, 0, 0};  // where the window was before it covered the screen
  KeyTranslator keys_;
  const KeyTranslator::DeadKeyTest dead_key_test_ = [this](SDL_Scancode scancode,
                                                           std::uint16_t mod) {
    return IsDeadKey(window_.get(), scancode, mod);
  };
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

OpenedFrontend Open(const FrontendRequest& request) {
  const Adapter adapter = request.adapter;
  if (const auto driver = InvisibleDriverAsked()) {
    return Failure(adapter, InvisibleDriverMessage(*driver));
  }
  if (!HasDisplayVariable() && !IsSet("SDL_VIDEODRIVER")) {
    return Failure(adapter, "no graphical display (DISPLAY and WAYLAND_DISPLAY are not set)");
  }
  std::string error;
  if (LoadSdl(&error) == nullptr) return Failure(adapter, error);
  InstallXErrorHandler();
  // Before SDL opens X's input method, which takes its locale from the environment.
  UseUtf8Ctype();
  std::unique_ptr<Video> video = StartVideo(&error);
  if (!video) return Failure(adapter, error);
  WindowParts parts = MakeParts(adapter, std::move(video), &error);
  if (!parts.texture) return Failure(adapter, error);

  Sdl().StartTextInput();
  Sdl().ShowWindow(parts.window.get());
  auto frontend = std::make_unique<Window>(adapter, std::move(parts));
  // Into full screen the way Alt+Enter goes there.
  if (request.fullscreen) frontend->ToggleFullscreen();
  OpenedFrontend opened;
  opened.frontend = std::move(frontend);
  opened.shows_graphics = true;
  opened.adapter = adapter;
  return opened;
}

}  // namespace display::window
