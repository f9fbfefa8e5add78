// What terminfo says about the terminal's colours and how it erases. Kept apart because <term.h>
// defines macros (columns, lines, ...) that would collide with ordinary names elsewhere.
#pragma once

namespace display::terminal {

struct TerminfoColors {
  bool known = false;  // whether terminfo has an entry for TERM
  bool rgb = false;    // the RGB or Tc flag: 24-bit colour
  int colors = -1;     // the colors number; -1 when absent
  bool bce = false;    // whether erasing fills with the current background colour
};

TerminfoColors QueryTerminfo(int fd);

}  // namespace display::terminal
