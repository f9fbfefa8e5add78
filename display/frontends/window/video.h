// SDL's video started on the environment's display, and the window made on it: the part of the
// window front-end that runs once, before the first picture.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "display/frontends/window/sdl_library.h"
#include "display/renderer.h"

namespace display::window {

// SDL's video subsystem while it is up: dropping it shuts SDL down, so it outlives every object
// made on it.
class Video {
 public:
  Video() = default;
  Video(const Video&) = delete;
  Video& operator=(const Video&) = delete;
  ~Video();
};

// Whether the environment names a display (DISPLAY or WAYLAND_DISPLAY).
bool HasDisplayVariable();
// Whether the environment variable is set and not empty.
bool IsSet(const char* name);

// The first driver of SDL_VIDEODRIVER's list that shows nothing (dummy, offscreen), if the user
// names one, and the line that refuses it.
std::optional<std::string> InvisibleDriverAsked();
std::string InvisibleDriverMessage(const std::string& driver);

// Starts SDL's video on the environment's display, quietly; null with the reason in *error.
std::unique_ptr<Video> StartVideo(std::string* error);

// What the window is made of; released in the reverse order, SDL itself last.
struct WindowParts {
  std::unique_ptr<Video> video;
  WindowPtr window;
  RendererPtr renderer;
  TexturePtr texture;
};

// The window, its renderer and the picture's streaming texture, still hidden; no texture and
// the reason in *error where SDL cannot make them.
WindowParts MakeParts(Adapter adapter, std::unique_ptr<Video> video, std::string* error);

}  // namespace display::window
