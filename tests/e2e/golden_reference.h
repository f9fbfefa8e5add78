// The window's and the browser's screens as the golden screens (tests/golden/) say they must
// look, drawn here on the test side with nothing of display/renderer.cpp: the glyphs read from
// console-data's 8 x 8 font by Unicode code point, the colours as RGB numbers written out below,
// the picture laid out by whole factors (e2e::Placed). The monochrome screens use the font's
// 8 x 14 glyphs in 9 x 14 cells, each attribute shown as blank, normal, bright, underlined or
// reverse by the monochrome monitor's rule written out here.
#pragma once

#include <optional>
#include <string>

#include "display/machine.h"
#include "display/renderer.h"

namespace e2e {

// The golden screen the program shows after the keys (as --keys spells them, keys typed
// together in [ ]) on the adapter, by the tests' own walk through the menu and its key buffer:
// "menu", "bits:pattern", "chart_mda", "farewell", ...; nullopt for keys it does not follow
// (keys after the end, more than the buffer holds).
std::optional<std::string> GoldenAfter(display::Adapter adapter, const std::string& keys);

// The picture of a golden screen, border not included: 640 x 200 on a colour display, 720 x 350
// for a screen of the monochrome buffer; with its cursor lit, or dark (the other blink phase).
display::Picture GoldenPicture(const std::string& name, bool cursor_lit = true);
// Whether the golden screen shows a cursor, and so blinks between two pictures.
bool GoldenCursorShows(const std::string& name);

}  // namespace e2e
