// The window's start-up time as a user sees it: starts telskar --window on the X display in
// DISPLAY and reads the window's pixels back (XGetImage) until they are the renderer's picture
// of the menu, composed for the window's size. Prints "PID MS" (MS from the start of telskar
// to the first read that showed the whole menu) and leaves telskar running for the caller.
//
//   window_watch TELSKAR [OPTION...]     exits 0 once the menu is seen, 1 after 10 s without
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/screens.h"
#include "display/renderer.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int IgnoreXError(Display*, XErrorEvent*) {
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

// Whether the window's pixels are the expected picture (24-bit TrueColor images only).
bool Shows(XImage* image, const display::Picture& expected) {
  if (image->width != expected.width || image->height != expected.height) return false;
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const display::Rgb want = expected.At(x, y);
      if (((pixel >> 16) & 0xFF) != want.r || ((pixel >> 8) & 0xFF) != want.g ||
          (pixel & 0xFF) != want.b) {
        return false;
      }
    }
  }
  return true;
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
  const display::Machine menu = bench::ScreenNamed("menu");
  const display::Picture picture = display::Render(menu, display::BlinkPhase{});

  std::vector<char*> args{argv[1], const_cast<char*>("--window")};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  // telskar's output goes nowhere, so that our caller sees the end of ours when we end.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[1], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "window_watch: cannot start %s\n", argv[1]);
    return 2;
  }
  std::optional<Window> window;
  display::Picture expected;
  while (Clock::now() - start < std::chrono::seconds(10)) {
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
        if (expected.width != attributes.width || expected.height != attributes.height) {
          expected = display::Compose(picture, display::BorderColor(menu), attributes.width,
                                      attributes.height);
        }
        XImage* image = XGetImage(x, *window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        // The picture was taken by the time XGetImage returned; comparing it is our own time.
        const Clock::time_point taken = Clock::now();
        if (image != nullptr) {
          const bool seen = Shows(image, expected);
          XDestroyImage(image);
          if (seen) {
            const double ms = std::chrono::duration<double, std::milli>(taken - start).count();
            std::printf("%d %.1f\n", static_cast<int>(pid), ms);
            return 0;
          }
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::fprintf(stderr, "window_watch: no menu within 10 s\n");
  kill(pid, SIGTERM);
  return 1;
}
