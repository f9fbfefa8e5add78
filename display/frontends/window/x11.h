// What the window asks of X11 beneath SDL: whether the display renders on a graphics card, has a
// window manager or a dead key at a key, and what to do when the server goes away. Xlib is
// reached through the functions SDL itself loaded, so the program links none of it; every call
// answers harmlessly off X11.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

namespace display::window {

// Forgives the X errors SDL provokes after the window is gone; once, before SDL starts.
void InstallXErrorHandler();

// Whether OpenGL on this window's display would run on a graphics card (true where it cannot
// be asked).
bool HasDirectRendering(SDL_Window* window);

// Whether a window manager runs on the window's X display; true off X11.
bool HasWindowManager(SDL_Window* window);

// Whether the X keyboard layout makes this key, with these SDL modifiers, a dead key.
bool IsDeadKey(SDL_Window* window, SDL_Scancode scancode, std::uint16_t mod);

// The window's X server connection, watched for its loss: Xlib then reports to `gone` instead
// of ending the process.
struct XConnection {
  int fd = -1;  // where SDL drives one; -1 off X11
  std::string display_name;
};
XConnection WatchDisplay(SDL_Window* window, bool* gone);

// Watches the window for its destruction by another client (`xdotool windowclose`, a client of
// the window manager's): from then on a request on it that fails because it is gone ends
// nothing, and WindowDestroyed() says so. Off X11 nothing.
void WatchDestruction(SDL_Window* window);

// Takes in an event: the server's word that the watched window was destroyed, if it is that.
void NoteDestruction(const SDL_Event& event);

// Whether another client destroyed the watched window.
bool WindowDestroyed();

}  // namespace display::window
