// The browser front-end: the emulated monitor on a page's canvas, every pixel of the adapter's
// picture a sharp block of whole device pixels with the border colour around it, the page's
// keyboard and taps as the PC's keys. Built with emscripten only; the page (index.html, page.js)
// holds the event handlers and wakes the program's waits.
#pragma once

#include "display/frontend.h"

namespace display::browser {

// Opens the front-end on the page's canvas.
OpenedFrontend Open(const FrontendRequest& request);

}  // namespace display::browser
