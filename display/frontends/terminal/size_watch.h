// The terminal's size as the terminal front-end follows it: read at start (where it lacks room
// for the 80 x 25 cells, the terminal is asked to grow), and again whenever the front-end looks
// (a resize signal, each new screen, each wait, the notice's twice a second: one ioctl each, for
// a terminal that is never told of a resize); and the size to ask back at the end where it grew
// on request.
#pragma once

#include <optional>
#include <string>

#include "display/frontends/tty/tty.h"

namespace display::terminal {

class SizeWatch {
 public:
  explicit SizeWatch(tty::Size size) : size_(size) {}

  const tty::Size& size() const { return size_; }
  // Whether the screen's cells do not fit: a notice stands in for them.
  bool too_small() const;

  // At start, where the cells do not fit: asks the terminal for room (never smaller than it is)
  // and waits a moment for its new size. An ending signal meanwhile is left to the first look
  // at the signals.
  void AskForRoom(tty::Tty& terminal);
  // Whether the terminal's size now differs from the one followed.
  bool Differs(const tty::Tty& terminal) const;
  // Follows the size the terminal has now; false where it does not tell one (kept as it was).
  bool Reread(const tty::Tty& terminal);

  // What asks a terminal that grew on request to go back to the size it had; "" elsewhere.
  std::string AskBack() const;

 private:
  tty::Size size_;
  std::optional<tty::Size> grown_from_;  // the size before the terminal grew on request
};

}  // namespace display::terminal
