#include "display/frontends/window/sdl_library.h"

#include <dlfcn.h>

#include <cassert>

namespace display::window {
namespace {

// The runtime package's name for SDL 2, whatever minor version is installed.
constexpr const char* kSoname = "libSDL2-2.0.so.0";

struct Loaded {
  SdlLibrary library;
  std::string error;
};

Loaded Load() {
  Loaded loaded;
  // Local: SDL's symbols and those of its own libraries stay out of the program's namespace.
  void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    loaded.error = std::string("SDL2 (") + kSoname + ") cannot be loaded" +
                   (reason != nullptr ? std::string(": ") + reason : std::string());
    return loaded;
  }
  SdlLibrary& sdl = loaded.library;
  sdl.handle = handle;
#define TELSKAR_SDL_RESOLVE(name)                                                       \
  sdl.name = reinterpret_cast<decltype(sdl.name)>(dlsym(handle, "SDL_" #name));         \
  if (sdl.name == nullptr && loaded.error.empty()) {                                    \
    loaded.error = std::string("the installed SDL2 is too old: it lacks SDL_") + #name; \
  }
  TELSKAR_SDL_FUNCTIONS(TELSKAR_SDL_RESOLVE)
#undef TELSKAR_SDL_RESOLVE
  // Never unloaded: SDL may leave threads and exit handlers of its libraries behind.
  return loaded;
}

}  // namespace

const SdlLibrary* LoadSdl(std::string* error) {
  static const Loaded loaded = Load();
  if (!loaded.error.empty()) {
    if (error != nullptr) *error = loaded.error;
    return nullptr;
  }
  return &loaded.library;
}

const SdlLibrary& Sdl() {
  const SdlLibrary* sdl = LoadSdl(nullptr);
  assert(sdl != nullptr && "SDL used before it was loaded");
  return *sdl;
}

}  // namespace display::window
