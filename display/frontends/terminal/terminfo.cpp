#include "display/frontends/terminal/terminfo.h"

#include <curses.h>
#include <term.h>

namespace display::terminal {

TerminfoColors QueryTerminfo(int fd) {
  TerminfoColors result;
  int error = 0;
  if (setupterm(nullptr, fd, &error) != OK) return result;
  result.known = true;
  // terminfo's query functions take non-const names for historical reasons.
  char rgb[] = "RGB";
  char tc[] = "Tc";
  char colors[] = "colors";
  char bce[] = "bce";
  result.rgb = tigetflag(rgb) > 0 || tigetflag(tc) > 0;
  result.colors = tigetnum(colors);
  result.bce = tigetflag(bce) > 0;
  del_curterm(cur_term);
  return result;
}

}  // namespace display::terminal
