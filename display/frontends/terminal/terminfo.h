// What the terminal's terminfo entry says it has: colours, how it erases, the cursor controls
// and its line-drawing set. Kept apart because <term.h> defines macros (columns, lines, ...)
// that would collide with ordinary names elsewhere.
#pragma once

#include <string>

namespace display::terminal {

struct TerminfoEntry {
  bool known = false;              // whether terminfo has an entry for TERM
  bool rgb = false;                // the RGB or Tc flag: 24-bit colour
  int colors = -1;                 // the colors number; -1 when absent
  bool bce = false;                // whether erasing fills with the current background colour
  bool cursor_shape = false;       // Ss: the cursor's shape can be set
  bool cursor_visibility = false;  // civis and cnorm: the cursor can be hidden and shown again
  bool mouse = false;              // kmous: the terminal reports the mouse
  std::string civis;               // hides the cursor
  std::string cnorm;               // shows it again, in its normal form
  std::string ss_block;            // Ss with 1: a blinking block
  std::string ss_underline;        // Ss with 3: a blinking underline
  std::string se;                  // the terminal's own cursor shape again (Se, else Ss with 0)
  std::string acsc;   // pairs of (VT100 line-drawing character, the terminal's own character)
  std::string smacs;  // enters the line-drawing set ("" where there is none)
  std::string rmacs;  // leaves it
  std::string enacs;  // makes the line-drawing set reachable, once, before smacs
};

// The entry for TERM, read as the terminal on fd would be set up.
TerminfoEntry QueryTerminfo(int fd);
// The entry of the named terminal type; `known` false where terminfo has none.
TerminfoEntry QueryTerminfoFor(const char* term);

}  // namespace display::terminal
