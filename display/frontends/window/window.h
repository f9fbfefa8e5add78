// The window front-end: the emulated monitor in an SDL2 window, every pixel of the adapter's
// picture a sharp block of whole device pixels, the border colour around it, the keyboard as
// the PC's. Only this target uses SDL2, and it loads the library only when a window opens.
#pragma once

#include <string>

#include "display/frontend.h"
#include "display/renderer.h"

namespace display::window {

// Whether a graphical display answers; cheap and silent, for choosing the front-end.
bool DisplayAnswers();

// Opens the window (full screen if asked), or says in one line why it cannot.
OpenedFrontend Open(const FrontendRequest& request);

// The window's title: the adapter, its picture size and the factors, e.g.
// "TELSKAR — CGA 640×200 ×2×5".
std::string WindowTitle(Adapter adapter, Scale scale);

}  // namespace display::window
