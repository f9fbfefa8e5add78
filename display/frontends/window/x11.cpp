#include "display/frontends/window/x11.h"

#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <dlfcn.h>

#include <initializer_list>

#include "display/frontends/window/sdl_library.h"
#include "display/keys.h"

namespace display::window {
namespace {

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

// The program's window, once it is watched, and whether it is gone. There is one window in a
// process, and the handler is a plain function, so these are global too.
XID watched_window = None;
bool window_destroyed = false;

// SDL wakes its own waits with a client message that it sends to our window over a second
// connection. One sent for the last key may reach the X server after the window is gone, and
// the server answers it with BadWindow, which Xlib's default handler makes fatal (exit 1) when
// SDL closes that connection. A message to a window that is gone is harmless: it is forgiven.
// So is every request on our window that failed because another client destroyed it (SDL
// selects input on it, draws into it, destroys it again): the run then ends as on a close.
int OnXError(Display* display, XErrorEvent* error) {
  constexpr int kSendEventRequest = 25;  // X_SendEvent in the core protocol
  if (error->error_code == BadWindow && error->request_code == kSendEventRequest) return 0;
  const bool on_our_window = watched_window != None && error->resourceid == watched_window;
  if (on_our_window && (error->error_code == BadWindow || error->error_code == BadDrawable ||
                        error->error_code == BadMatch)) {
    window_destroyed = true;
    return 0;
  }
  return previous_x_error_handler != nullptr ? previous_x_error_handler(display, error) : 0;
}

// The window's X display and window, or nulls when it is not on X11.
struct X11Window {
  Display* display = nullptr;
  ::Window window = None;
};
X11Window X11WindowOf(SDL_Window* window) {
  if (window == nullptr) return {};
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (Sdl().GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return {};
  }
  return {info.info.x11.display, info.info.x11.window};
}

Display* X11DisplayOf(SDL_Window* window) {
  return X11WindowOf(window).display;
}

// Xlib's call after the connection broke. Returning (where the default handler would exit)
// leaves the connection dead, so that every later Xlib call returns at once.
void OnDisplayGone(Display* /*display*/, void* gone) {
  *static_cast<bool*>(gone) = true;
}

}  // namespace

void InstallXErrorHandler() {
  static bool installed = false;
  if (installed) return;
  const auto set = Xlib<XErrorHandler (*)(XErrorHandler)>("XSetErrorHandler");
  if (set == nullptr) return;
  installed = true;
  previous_x_error_handler = set(OnXError);
}

// An X server without direct rendering (Xvfb, a remote display over ssh, a virtual machine
// without a GPU driver) leaves OpenGL to a software rasterizer, which costs some 90 MB and 70 ms
// of start-up for a picture that SDL's own software renderer scales just as well. Elsewhere
// (Wayland, or when the display cannot be asked) SDL chooses as it always does.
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

// A window manager that manages windows says so on the root window.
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

// SDL tells a dead key only by giving no text, which a lost composition does too, so the layout
// is asked. The PC's scan codes of the main block are the X server's key codes less 8 (the
// kernel numbers keys as the PC did).
bool IsDeadKey(SDL_Window* window, SDL_Scancode scancode, std::uint16_t mod) {
  const keys::PcKey* key = keys::KeyByHid(static_cast<std::uint16_t>(scancode));
  if (key == nullptr || key->kind != keys::KeyKind::kCharacter) return false;
  Display* display = X11DisplayOf(window);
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

// Asks Xlib to tell us, instead of ending the process, when the X server goes away; the run then
// ends through the one road every failure takes, with a message that says so.
XConnection WatchDisplay(SDL_Window* window, bool* gone) {
  Display* display = X11DisplayOf(window);
  using IOErrorHandler = int (*)(Display*);
  using IOErrorExitHandler = void (*)(Display*, void*);
  const auto set_handler = Xlib<IOErrorHandler (*)(IOErrorHandler)>("XSetIOErrorHandler");
  const auto set_exit_handler =
      Xlib<void (*)(Display*, IOErrorExitHandler, void*)>("XSetIOErrorExitHandler");
  if (display == nullptr || set_handler == nullptr || set_exit_handler == nullptr) return {};
  XConnection connection;
  const char* name = DisplayString(display);
  connection.display_name = name != nullptr ? name : "";
  connection.fd = ConnectionNumber(display);
  // Xlib's own report would print its message and exit; this one leaves both to us.
  set_handler([](Display*) { return 0; });
  set_exit_handler(display, OnDisplayGone, gone);
  return connection;
}

void WatchDestruction(SDL_Window* window) {
  const X11Window x = X11WindowOf(window);
  if (x.display == nullptr) return;
  watched_window = x.window;
  // SDL hands on the X events it does not handle itself, DestroyNotify among them, only when
  // asked to.
  Sdl().EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void NoteDestruction(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return;
  }
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type == DestroyNotify && watched_window != None &&
      x.xdestroywindow.window == watched_window) {
    window_destroyed = true;
  }
}

bool WindowDestroyed() {
  return window_destroyed;
}

}  // namespace display::window
