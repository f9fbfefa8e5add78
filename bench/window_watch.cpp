// The window as a user sees it: starts telskar --window on the X display in DISPLAY and reads the
// window's pixels back (XGetImage) until they are the renderer's picture of the menu, composed
// for the window's size. Prints "PID MS" (MS from the start of telskar to the first read that
// showed the whole menu) and leaves telskar running for the caller.
//
// Then, one line at a time from its input, keys to press: each line is an X key name ("c",
// "space"); the key goes to the window through XTest, and a small region where the next screen
// differs from this one is read in a tight loop until it shows the next screen (the one a
// headless run of the same keys shows), then the whole window is checked. Each key answers
// "MS" (from the press to the read that showed it) or "MISS reason". The end of input ends it.
//
//   window_watch TELSKAR [OPTION...]     exits 0 once the menu is seen, 1 after 10 s without
//   window_watch --xterm SXxSY TELSKAR    the same for telskar --terminal in an xterm that shows
//                                         sixel (a VT340 of 80 x 26 cells of 8 x 16 at the top
//                                         left): its text is the xterm's own, so only the
//                                         graphics screens are compared, the image at the top
//                                         left at those factors; "PID 0" once the xterm is up
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/screens.h"
#include "display/renderer.h"

namespace {

using Clock = std::chrono::steady_clock;

int IgnoreXError(Display* /*unused*/, XErrorEvent* /*unused*/) {
  return 0;
}

std::optional<Window> FindTelskar(Display* x, Window parent) {
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(x, parent, &root, &up, &children, &count) == 0) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(x, children[i], &name) != 0 && name != nullptr) {
      if (std::strncmp(name, "TELSKAR", 7) == 0) found = children[i];
      XFree(name);
    }
    if (!found) found = FindTelskar(x, children[i]);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Starts the program (looked up in PATH with `search_path`) with its output going nowhere, so
// that our caller sees the end of ours when we end; its pid, or 0 when it did not start.
pid_t SpawnQuiet(const char* program, char* const* args, bool search_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = search_path ? posix_spawnp(&pid, program, &actions, nullptr, args, environ)
                                  : posix_spawn(&pid, program, &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : 0;
}

// The key code of an X key name ("c", "space"), 0 where the name or the key is unknown.
KeyCode KeyCodeNamed(Display* x, const std::string& key) {
  const KeySym sym = XStringToKeysym(key.c_str());
  return sym == NoSymbol ? 0 : XKeysymToKeycode(x, sym);
}

// Presses and releases the key through XTest.
void Tap(Display* x, KeyCode code) {
  XTestFakeKeyEvent(x, code, True, CurrentTime);
  XTestFakeKeyEvent(x, code, False, CurrentTime);
  XFlush(x);
}

// What the key types, as the headless run takes it.
std::string TypedText(const std::string& key) {
  return key == "space" ? " " : key == "Escape" ? "\x1b" : key;
}

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

// Whether the image (of the region) shows the expected picture there (24-bit TrueColor only).
bool Shows(XImage* image, const display::Picture& expected, const Area& region) {
  for (int y = 0; y < region.height; ++y) {
    for (int x = 0; x < region.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const display::Rgb want = expected.At(region.x + x, region.y + y);
      if (((pixel >> 16) & 0xFF) != want.r || ((pixel >> 8) & 0xFF) != want.g ||
          (pixel & 0xFF) != want.b) {
        return false;
      }
    }
  }
  return true;
}

// The renderer's picture at whole factors, as a terminal with pixels shows it.
display::Picture Scaled(const display::Picture& picture, int sx, int sy) {
  display::Picture out(picture.width * sx, picture.height * sy);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) out.Set(x, y, picture.At(x / sx, y / sy));
  }
  return out;
}

// What the area shows now, as a picture.
display::Picture Taken(Display* x, Window window, int width, int height) {
  display::Picture out(width, height);
  XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return out;
  for (int y = 0; y < height; ++y) {
    for (int px = 0; px < width; ++px) {
      const unsigned long pixel = XGetPixel(image, px, y);
      out.Set(px, y,
              display::Rgb{static_cast<std::uint8_t>((pixel >> 16) & 0xFF),
                           static_cast<std::uint8_t>((pixel >> 8) & 0xFF),
                           static_cast<std::uint8_t>(pixel & 0xFF)});
    }
  }
  XDestroyImage(image);
  return out;
}

// The pictures a screen may show: with a cursor or blinking cells, each phase of their blink.
std::vector<display::Picture> PicturesOf(const display::Machine& machine, int width, int height) {
  std::vector<display::Picture> pictures;
  const bool blinks = display::UsesBlink(machine);
  for (int phase = 0; phase < (blinks ? 4 : 1); ++phase) {
    const display::BlinkPhase blink{(phase & 1) == 0, (phase & 2) == 0};
    pictures.push_back(display::Compose(display::Render(machine, blink),
                                        display::BorderColor(machine), width, height));
  }
  return pictures;
}

bool Same(const display::Rgb& a, const display::Rgb& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

// A small region (a few cells) around the first pixel that every phase of the next screen shows
// alike and no phase of this one shows; the whole window when there is none.
Area ChangedRegion(const std::vector<display::Picture>& now,
                   const std::vector<display::Picture>& next) {
  const display::Picture& after = next.front();
  for (int y = 0; y < after.height; ++y) {
    for (int x = 0; x < after.width; ++x) {
      const display::Rgb want = after.At(x, y);
      const auto differs = [&](const display::Picture& p) { return !Same(p.At(x, y), want); };
      if (std::any_of(next.begin(), next.end(), differs)) continue;
      if (!std::all_of(now.begin(), now.end(), differs)) continue;
      Area r;
      r.x = std::max(0, x - 16);
      r.y = std::max(0, y - 8);
      r.width = std::min(48, after.width - r.x);
      r.height = std::min(24, after.height - r.y);
      return r;
    }
  }
  return Area{0, 0, after.width, after.height};
}

// Reads the region until it shows one of the pictures; the index shown, or -1 at the deadline.
int ReadUntil(Display* x, Window window, const std::vector<display::Picture>& pictures,
              const Area& region, Clock::time_point deadline, Clock::time_point* taken) {
  while (Clock::now() < deadline) {
    XImage* image = XGetImage(x, window, region.x, region.y, static_cast<unsigned>(region.width),
                              static_cast<unsigned>(region.height), AllPlanes, ZPixmap);
    // The picture was taken by the time XGetImage returned; comparing it is our own time.
    *taken = Clock::now();
    if (image == nullptr) return -1;
    int seen = -1;
    for (std::size_t i = 0; i < pictures.size() && seen < 0; ++i) {
      if (Shows(image, pictures[i], region)) seen = static_cast<int>(i);
    }
    XDestroyImage(image);
    if (seen >= 0) return seen;
  }
  return -1;
}

struct Watched {
  Window window = 0;
  int width = 0, height = 0;
};

// Presses the named key through XTest and waits for the window to show `next`.
std::string PressAndWatch(Display* x, const Watched& w, const std::string& key,
                          const std::vector<display::Picture>& now,
                          const std::vector<display::Picture>& next) {
  const KeyCode code = KeyCodeNamed(x, key);
  if (code == 0) return "MISS no key named " + key;
  const Area region = ChangedRegion(now, next);
  const Clock::time_point pressed = Clock::now();
  Tap(x, code);
  Clock::time_point taken;
  if (ReadUntil(x, w.window, next, region, pressed + std::chrono::seconds(5), &taken) < 0) {
    return "MISS the window never showed the next screen after " + key;
  }
  const double ms = std::chrono::duration<double, std::milli>(taken - pressed).count();
  // The region is the first sign; the whole window must show the screen too.
  Clock::time_point whole;
  if (ReadUntil(x, w.window, next, Area{0, 0, w.width, w.height},
                Clock::now() + std::chrono::seconds(1), &whole) < 0) {
    return "MISS the window showed only part of the next screen after " + key;
  }
  char out[32];
  std::snprintf(out, sizeof out, "%.3f", ms);
  return out;
}

// The xterm case: telskar --terminal in a sixel xterm at the root's top left, timed from each
// key to the image of the next graphics screen there.
int WatchXterm(Display* x, const char* factors, const char* telskar) {
  int sx = 1, sy = 2;
  if (std::sscanf(factors, "%dx%d", &sx, &sy) != 2 || sx < 1 || sy < 1) {
    std::fprintf(stderr, "window_watch: --xterm wants factors such as 1x2\n");
    return 2;
  }
  const std::string inner = std::string(telskar);
  std::vector<const char*> args{
      "xterm",     "-ti",         "vt340",      "-fn",   "8x16", "-geometry",
      "80x26+0+0", "-b",          "0",          "-bw",   "0",    "+sb",
      "-bg",       "black",       "-fg",        "white", "-xrm", "XTerm*cursorBlink: false",
      "-e",        inner.c_str(), "--terminal", nullptr};
  const pid_t pid = SpawnQuiet("xterm", const_cast<char* const*>(args.data()), true);
  if (pid == 0) {
    std::fprintf(stderr, "window_watch: cannot start xterm\n");
    return 2;
  }
  const Window root = DefaultRootWindow(x);
  const int width = 640 * sx, height = 200 * sy;
  // The menu is the xterm's own text: wait until the top left is drawn and holds still.
  display::Picture last;
  bool settled = false;
  for (int i = 0; i < 100 && !settled; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (waitpid(pid, nullptr, WNOHANG) == pid) break;
    const display::Picture now = Taken(x, root, width, height);
    const bool drawn = std::any_of(now.pixels.begin(), now.pixels.end(),
                                   [](const display::Rgb& c) { return c.r | c.g | c.b; });
    settled = drawn && now.width == last.width &&
              std::equal(now.pixels.begin(), now.pixels.end(), last.pixels.begin(), Same);
    last = now;
  }
  if (!settled) {
    std::fprintf(stderr, "window_watch: the xterm never showed a settled screen\n");
    kill(pid, SIGTERM);
    return 1;
  }
  std::printf("%d 0\n", static_cast<int>(pid));
  std::fflush(stdout);
  std::optional<Window> xterm;
  {
    Window up = 0, unused = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, root, &unused, &up, &children, &count) != 0) {
      for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(x, children[i], &a) != 0 && a.map_state == IsViewable &&
            a.width >= width) {
          xterm = children[i];
        }
      }
      if (children != nullptr) XFree(children);
    }
  }
  if (xterm) XSetInputFocus(x, *xterm, RevertToPointerRoot, CurrentTime);
  XSync(x, False);
  std::vector<std::string> typed;
  std::string key;
  while (std::getline(std::cin, key)) {
    if (key.empty()) continue;
    typed.push_back(TypedText(key));
    const display::Machine next = bench::ScreenAfter(display::Adapter::kCga, typed);
    const KeyCode code = KeyCodeNamed(x, key);
    if (code == 0) {
      std::printf("MISS no key named %s\n", key.c_str());
    } else if (next.mode != display::Mode::kGraphics) {
      // Text is the xterm's own drawing: pressed, not timed.
      Tap(x, code);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::printf("TEXT\n");
    } else {
      const std::vector<display::Picture> now{Taken(x, root, width, height)};
      const std::vector<display::Picture> want{
          Scaled(display::Render(next, display::BlinkPhase{}), sx, sy)};
      std::printf("%s\n", PressAndWatch(x, Watched{root, width, height}, key, now, want).c_str());
    }
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_watch TELSKAR [OPTION...]\n");
    return 2;
  }
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) {
    std::fprintf(stderr, "window_watch: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(IgnoreXError);
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  const bool xtest = XTestQueryExtension(x, &event_base, &error_base, &major, &minor) != 0;
  if (std::strcmp(argv[1], "--xterm") == 0) {
    if (argc < 4 || !xtest) {
      std::fprintf(stderr, "usage: window_watch --xterm SXxSY TELSKAR (on a server with XTest)\n");
      return 2;
    }
    return WatchXterm(x, argv[2], argv[3]);
  }
  display::Adapter adapter = display::Adapter::kCga;
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--adapter") == 0) {
      if (const auto named = display::ParseAdapter(argv[i + 1])) adapter = *named;
    }
  }
  std::vector<std::string> typed;  // the keys so far, as the headless run types them
  display::Machine menu = bench::ScreenAfter(adapter, typed);

  std::vector<char*> args{argv[1], const_cast<char*>("--window")};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  const pid_t pid = SpawnQuiet(argv[1], args.data(), false);
  if (pid == 0) {
    std::fprintf(stderr, "window_watch: cannot start %s\n", argv[1]);
    return 2;
  }
  std::optional<Window> window;
  std::vector<display::Picture> expected;
  Watched watched;
  bool seen = false;
  while (!seen && Clock::now() - start < std::chrono::seconds(10)) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      std::fprintf(stderr, "window_watch: telskar ended before its menu was seen\n");
      return 1;
    }
    // Looked for afresh each time: SDL may replace its first window by another.
    window = FindTelskar(x, DefaultRootWindow(x));
    if (window) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(x, *window, &attributes) != 0 &&
          attributes.map_state == IsViewable) {
        if (watched.width != attributes.width || watched.height != attributes.height) {
          watched = Watched{*window, attributes.width, attributes.height};
          expected = PicturesOf(menu, attributes.width, attributes.height);
        }
        watched.window = *window;
        Clock::time_point taken;
        if (ReadUntil(x, *window, expected, Area{0, 0, watched.width, watched.height},
                      Clock::now() + std::chrono::milliseconds(1), &taken) >= 0) {
          const double ms = std::chrono::duration<double, std::milli>(taken - start).count();
          std::printf("%d %.1f\n", static_cast<int>(pid), ms);
          std::fflush(stdout);
          seen = true;
          break;
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!seen) {
    std::fprintf(stderr, "window_watch: no menu within 10 s\n");
    kill(pid, SIGTERM);
    return 1;
  }
  std::string key;
  bool focused = false;
  while (std::getline(std::cin, key)) {
    if (key.empty()) continue;
    if (!xtest) {
      std::printf("MISS the X server has no XTest\n");
      std::fflush(stdout);
      continue;
    }
    if (!focused) {
      XSetInputFocus(x, watched.window, RevertToPointerRoot, CurrentTime);
      XSync(x, False);
      focused = true;
    }
    typed.push_back(TypedText(key));
    const std::vector<display::Picture> next =
        PicturesOf(bench::ScreenAfter(adapter, typed), watched.width, watched.height);
    std::printf("%s\n", PressAndWatch(x, watched, key, expected, next).c_str());
    std::fflush(stdout);
    expected = next;
  }
  return 0;
}
