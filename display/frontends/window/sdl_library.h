// SDL2, loaded the first time a window is asked for rather than by the dynamic loader at start:
// SDL brings some fifty libraries with it (sound, X11, Wayland, D-Bus), which the terminal
// front-end would otherwise pay for in start-up time and memory without ever using them.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

#include <memory>
#include <string>

namespace display::window {

// Every SDL function the window uses, as one list so that the table and its loading agree.
// clang-format off
#define TELSKAR_SDL_FUNCTIONS(X)                                                              \
  X(SetHint) X(InitSubSystem) X(QuitSubSystem) X(Quit) X(GetError) X(GetCurrentVideoDriver)   \
  X(GetDesktopDisplayMode) X(GetDisplayBounds) X(CreateWindow) X(DestroyWindow)               \
  X(GetWindowSize) X(SetWindowSize) X(GetWindowPosition) X(SetWindowPosition)                 \
  X(SetWindowMinimumSize) X(SetWindowTitle) X(GetWindowFlags) X(SetWindowFullscreen)          \
  X(ShowWindow) X(GetWindowWMInfo) X(GetVersion) X(CreateRenderer) X(DestroyRenderer)         \
  X(GetRendererOutputSize)                                                                    \
  X(SetRenderDrawColor) X(RenderClear) X(RenderCopy) X(RenderPresent) X(CreateTexture)        \
  X(DestroyTexture) X(UpdateTexture) X(SetTextureScaleMode) X(PollEvent) X(WaitEventTimeout)  \
  X(StartTextInput) X(GetTicks64) X(GetRendererInfo) X(GetWindowSurface)                     \
  X(UpdateWindowSurfaceRects) X(GetKeyboardFocus) X(EventState)
// clang-format on

struct SdlLibrary {
// The argument names a member, which cannot stand in parentheses.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define TELSKAR_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
  TELSKAR_SDL_FUNCTIONS(TELSKAR_SDL_MEMBER)
#undef TELSKAR_SDL_MEMBER
  void* handle = nullptr;  // the loaded library, for looking up what SDL itself loaded
};

// SDL2's runtime library, loaded on the first call and kept for the life of the process; null
// (with the reason in *error, one line) when it is not installed or lacks a function we need.
const SdlLibrary* LoadSdl(std::string* error);

// The loaded SDL; only reached once Open or DisplayAnswers has loaded it.
const SdlLibrary& Sdl();

// SDL's objects, each destroyed by the loaded library's own function.
struct SdlDestroy {
  void operator()(SDL_Window* window) const { Sdl().DestroyWindow(window); }
  void operator()(SDL_Renderer* renderer) const { Sdl().DestroyRenderer(renderer); }
  void operator()(SDL_Texture* texture) const { Sdl().DestroyTexture(texture); }
};
using WindowPtr = std::unique_ptr<SDL_Window, SdlDestroy>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDestroy>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDestroy>;

}  // namespace display::window
