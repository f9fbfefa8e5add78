// Asks a window to close the way a window manager does when the user clicks its close button:
// a WM_DELETE_WINDOW client message. The e2e tests run without a window manager, and
// `xdotool windowclose` would destroy the window under the program instead of asking it.
//
//   window_close WINDOW_ID     exit 0: sent; 1: the window does not take the message; 2: error
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_close WINDOW_ID\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "window_close: cannot open the display\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);

  // Only a window that lists WM_DELETE_WINDOW among its protocols expects the message.
  Atom* listed = nullptr;
  int count = 0;
  bool takes_it = false;
  if (XGetWMProtocols(display, window, &listed, &count) != 0) {
    for (int i = 0; i < count; ++i) takes_it = takes_it || listed[i] == delete_window;
    XFree(listed);
  }
  if (!takes_it) {
    std::fprintf(stderr, "window_close: window %s does not take WM_DELETE_WINDOW\n", argv[1]);
    XCloseDisplay(display);
    return 1;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(delete_window);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
