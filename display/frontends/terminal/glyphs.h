// How each code page 437 character reaches the terminal: as UTF-8 where the locale is UTF-8,
// else in the locale's own charset where it has the character, else from the terminal's
// line-drawing set, else as an ASCII look-alike. Never a control byte (C0, DEL or C1).
#pragma once

#include <array>
#include <string>

#include "display/frontends/terminal/charset.h"
#include "display/frontends/terminal/terminfo.h"

namespace display::terminal {

struct Glyph {
  std::string bytes;          // what the terminal is sent for the character: one cell
  bool line_drawing = false;  // sent with the line-drawing set entered
};

struct GlyphTable {
  std::array<Glyph, 256> glyphs;    // by code page 437 code
  std::string enable_line_drawing;  // sent once, before the set is first entered (may be "")
  std::string enter_line_drawing;
  std::string leave_line_drawing;
  bool uses_line_drawing = false;  // whether any glyph is drawn from the set
};

// Every code as its Unicode glyph in UTF-8.
GlyphTable Utf8Glyphs();
// The glyphs for a terminal whose locale has `charset` and whose terminfo entry is `entry`.
GlyphTable GlyphsFor(const Charset& charset, const TerminfoEntry& entry);

}  // namespace display::terminal
