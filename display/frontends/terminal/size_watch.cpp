#include "display/frontends/terminal/size_watch.h"

#include <algorithm>
#include <cstdint>

#include "display/frontends/terminal/sequences.h"
#include "display/machine.h"

namespace display::terminal {
namespace {

// How long a terminal asked for room may take to say its new size.
constexpr int kGrowWaitMs = 200;

bool SameSize(const tty::Size& a, const tty::Size& b) {
  return a.columns == b.columns && a.rows == b.rows && a.width_px == b.width_px &&
         a.height_px == b.height_px;
}

bool LargeEnough(const tty::Size& size) {
  return size.columns >= kColumns && size.rows >= kRows;
}

}  // namespace

bool SizeWatch::too_small() const {
  return !LargeEnough(size_);
}

void SizeWatch::AskForRoom(tty::Tty& terminal) {
  if (LargeEnough(size_)) return;
  // Ask for room only where the terminal lacks it, never smaller than it is; a terminal that
  // honours the request tells its new size within a moment.
  const tty::Size before = size_;
  if (terminal.Write(SizeRequest(std::max(size_.rows, kRows), std::max(size_.columns, kColumns))) ==
      tty::WriteResult::kDone) {
    const std::int64_t deadline = tty::Tty::NowMs() + kGrowWaitMs;
    while (terminal.WaitReadable(deadline) == tty::Readiness::kSignal) {
      const tty::SignalEvents events = terminal.TakeSignals();
      if (events.ending != 0) break;  // kept: the first look at the signals ends the run
      const std::optional<tty::Size> now = terminal.CurrentSize();
      if (now && LargeEnough(*now)) break;
    }
  }
  if (const std::optional<tty::Size> now = terminal.CurrentSize()) size_ = *now;
  if (size_.rows > before.rows || size_.columns > before.columns) grown_from_ = before;
}

bool SizeWatch::Differs(const tty::Tty& terminal) const {
  const std::optional<tty::Size> now = terminal.CurrentSize();
  return now && !SameSize(*now, size_);
}

bool SizeWatch::Reread(const tty::Tty& terminal) {
  const std::optional<tty::Size> now = terminal.CurrentSize();
  if (!now) return false;
  size_ = *now;
  return true;
}

std::string SizeWatch::AskBack() const {
  return grown_from_ ? SizeRequest(grown_from_->rows, grown_from_->columns) : "";
}

}  // namespace display::terminal
