#include "display/frontends/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "display/frontends/terminal/input_decoder.h"
#include "display/frontends/terminal/screen_encoder.h"
#include "display/frontends/terminal/terminfo.h"
#include "display/services.h"

namespace display::terminal {
namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;

// The signals that end the run (the terminal restored first, then the signal's own end), and
// those that stop, continue and resize it.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kHandledSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

// The write end of the self-pipe. A signal handler can reach nothing else, so this one value is
// global; it is set only while a terminal front-end is open.
volatile std::sig_atomic_t signal_pipe_write = -1;
// Set by the handler once its byte is in the pipe, so that the pipe is read only when a signal
// came in: an idle polling loop would otherwise read it, in vain, several times a cycle.
volatile std::sig_atomic_t signal_arrived = 0;

void OnSignal(int signal_number) {
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(signal_number);
  if (signal_pipe_write >= 0) (void)!write(signal_pipe_write, &byte, 1);
  signal_arrived = 1;
  errno = saved_errno;
}

bool IsEnding(int signal_number) {
  return std::find(std::begin(kEndingSignals), std::end(kEndingSignals), signal_number) !=
         std::end(kEndingSignals);
}

struct Size {
  int columns = 0;
  int rows = 0;
};

std::optional<Size> TerminalSize() {
  winsize ws{};
  if (ioctl(kOutput, TIOCGWINSZ, &ws) != 0) return std::nullopt;
  return Size{ws.ws_col, ws.ws_row};
}

bool LargeEnough(const Size& size) {
  return size.columns >= kColumns && size.rows >= kRows;
}

TerminalProfile DetectProfile() {
  const char* colorterm = std::getenv("COLORTERM");
  return ProfileFor(QueryTerminfo(kOutput), colorterm != nullptr ? colorterm : "");
}

class TerminalFrontend : public Frontend {
 public:
  TerminalFrontend(const termios& original, const TerminalProfile& profile, Size size)
      : original_(original), encoder_(profile), size_(size) {}
  ~TerminalFrontend() override;

  // Installs the signal handlers and enters raw mode; false (with errno) if that fails.
  bool Start();

  void Show(const Machine& machine, Moment moment) override;
  void TakeInput(Machine& machine) override;
  void AwaitInput(std::int64_t deadline_ms, Moment moment) override;
  std::int64_t NowMs() override;
  void Finish(const Machine& machine, int exit_code) override;

 private:
  void EnterRawMode();
  void LeaveRawMode();
  // Writes all of bytes to the terminal; a closed terminal ends the run (unless finishing).
  void Write(std::string_view bytes);
  // Takes the signals that arrived from the pipe; an ending one ends the run, the others are
  // noted for HandleSignals.
  void DrainSignals();
  // Acts on the signals that arrived: stop, continue, resize; an ending one ends the run.
  void HandleSignals();
  void ReadKeys(bool one_key);
  void Resized();
  void Redraw();
  void StopAndContinue();
  [[noreturn]] void Closed();

  termios original_;
  ScreenEncoder encoder_;
  Size size_;
  InputDecoder decoder_;
  std::vector<KeyEvent> events_;
  const Machine* last_machine_ = nullptr;  // what the terminal shows, for redraws of its own
  std::uint64_t shown_generation_ = ~std::uint64_t{0};
  bool too_small_ = false;
  bool waiting_ = false;      // whether the program is in a wait (else it polls)
  bool input_quiet_ = false;  // whether the last AwaitInput saw no input before its deadline
  bool raw_ = false;
  bool finishing_ = false;
  bool finished_ = false;
  bool drawn_ = false;  // whether anything was drawn, so that there is something to give back
  int ending_signal_ = 0;
  bool stop_pending_ = false;
  bool continue_pending_ = false;
  bool resize_pending_ = false;
  int pipe_[2] = {-1, -1};
  struct sigaction saved_actions_[std::size(kHandledSignals)] = {};
  bool handled_[std::size(kHandledSignals)] = {};
};

bool TerminalFrontend::Start() {
  if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  signal_pipe_write = pipe_[1];
  for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
    const int signal_number = kHandledSignals[i];
    sigaction(signal_number, nullptr, &saved_actions_[i]);
    // A signal ignored when the program started (nohup, a background job) stays ignored.
    if (saved_actions_[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked write or poll returns to look at the pipe
    sigaction(signal_number, &action, nullptr);
    handled_[i] = true;
  }
  EnterRawMode();
  return raw_;
}

TerminalFrontend::~TerminalFrontend() {
  if (!finished_) {
    finishing_ = true;
    if (drawn_) Write(encoder_.Restore(kRows, 1) + "\r\n");
    LeaveRawMode();
  }
  for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
    if (handled_[i]) sigaction(kHandledSignals[i], &saved_actions_[i], nullptr);
  }
  signal_pipe_write = -1;
  if (pipe_[0] >= 0) close(pipe_[0]);
  if (pipe_[1] >= 0) close(pipe_[1]);
}

void TerminalFrontend::EnterRawMode() {
  termios raw = original_;
  // Every key reaches the program as its bytes: no echo, no lines, no signals from the keyboard
  // (Ctrl+C is the PC's Ctrl+Break, Ctrl+Z and Ctrl+\ are keys), no flow control, no CR mapping.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSANOW, never a flush: keys typed ahead stay in the terminal's queue.
  raw_ = tcsetattr(kInput, TCSANOW, &raw) == 0;
}

void TerminalFrontend::LeaveRawMode() {
  if (tcsetattr(kInput, TCSANOW, &original_) == 0) raw_ = false;
}

void TerminalFrontend::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(kOutput, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      // A signal came in while the terminal would not take more: an ending one stops drawing;
      // the others wait until this frame is out.
      if (!finishing_) DrainSignals();
      continue;
    }
    if (finishing_) return;
    Closed();
  }
}

void TerminalFrontend::Closed() {
  throw RunEnd{1, "the terminal was closed"};
}

std::int64_t TerminalFrontend::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TerminalFrontend::Show(const Machine& machine, Moment moment) {
  last_machine_ = &machine;
  waiting_ = moment == Moment::kWait;
  HandleSignals();
  if (too_small_) return;
  // A polling loop shows the same screen hundreds of times a second: compare only what moved.
  if (machine.generation == shown_generation_ && encoder_.valid()) return;
  shown_generation_ = machine.generation;
  const std::string frame = encoder_.Encode(machine);
  if (!frame.empty()) {
    drawn_ = true;
    Write(frame);
  }
}

void TerminalFrontend::Redraw() {
  encoder_.Invalidate();
  if (last_machine_ != nullptr && !too_small_) Write(encoder_.Encode(*last_machine_));
}

void TerminalFrontend::Resized() {
  const std::optional<Size> size = TerminalSize();
  if (!size) return;
  size_ = *size;
  too_small_ = !LargeEnough(size_);
  if (!too_small_) return Redraw();
  // In place of the screen, a short notice in the middle until the terminal is large enough.
  const std::string notice = "Please enlarge the terminal to 80 x 25 (now " +
                             std::to_string(size_.columns) + " x " + std::to_string(size_.rows) +
                             ")";
  const std::string shown = notice.substr(0, static_cast<std::size_t>(std::max(size_.columns, 1)));
  const int row = std::max(1, (size_.rows + 1) / 2);
  const int column = std::max(1, (size_.columns - static_cast<int>(shown.size())) / 2 + 1);
  Write(encoder_.Notice(row, column, shown));
}

void TerminalFrontend::StopAndContinue() {
  // Give the terminal back, stop as the signal asks, and take it again once continued.
  finishing_ = true;
  Write(encoder_.Restore(kRows, 1) + "\r\n");
  finishing_ = false;
  LeaveRawMode();
  std::size_t index = 0;
  while (kHandledSignals[index] != SIGTSTP) ++index;
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  // Here once continued; HandleSignals takes the terminal again.
  if (handled_[index]) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
  }
}

void TerminalFrontend::DrainSignals() {
  unsigned char signals[64];
  // Cleared before reading: a signal that comes in meanwhile sets it again, its byte is read
  // now or next time, never left behind.
  const bool arrived = signal_arrived != 0;
  signal_arrived = 0;
  while (arrived) {
    const ssize_t n = read(pipe_[0], signals, sizeof signals);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const int signal_number = signals[i];
      if (IsEnding(signal_number)) {
        if (ending_signal_ == 0) ending_signal_ = signal_number;
      } else if (signal_number == SIGWINCH) {
        resize_pending_ = true;
      } else if (signal_number == SIGCONT) {
        continue_pending_ = true;
      } else if (signal_number == SIGTSTP) {
        stop_pending_ = true;
      }
    }
  }
  if (ending_signal_ != 0) throw RunEnd{128 + ending_signal_, ""};
}

void TerminalFrontend::HandleSignals() {
  DrainSignals();
  if (stop_pending_) {
    stop_pending_ = false;
    StopAndContinue();
    DrainSignals();  // the continue, if it has come in already
    continue_pending_ = true;
  }
  if (continue_pending_) {
    // Also after a stop that could not be caught: the shell may have changed the modes.
    continue_pending_ = false;
    EnterRawMode();
    resize_pending_ = true;
  }
  if (resize_pending_) {
    resize_pending_ = false;
    Resized();
  }
}

// Reads what the terminal has sent: everything (in slices, so that a flood cannot hold the
// program up), or only up to the first complete key.
void TerminalFrontend::ReadKeys(bool one_key) {
  char buffer[4096];
  const std::size_t chunk = one_key ? 1 : sizeof buffer;
  for (int reads = 0; reads < (one_key ? 64 : 16); ++reads) {
    pollfd fd{kInput, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) break;
    if ((fd.revents & POLLIN) == 0) {
      if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) Closed();
      break;
    }
    const ssize_t n = read(kInput, buffer, chunk);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) Closed();
    if (n < 0) break;
    decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), NowMs(), events_);
    if (one_key && std::any_of(events_.begin(), events_.end(),
                               [](const KeyEvent& e) { return e.kind == KeyEvent::Kind::kKey; })) {
      break;
    }
  }
}

void TerminalFrontend::TakeInput(Machine& machine) {
  last_machine_ = &machine;
  HandleSignals();
  // While the program polls, keys are read one at a time and only once the buffer is empty, so
  // the bytes of keys it never asks for stay in the terminal's queue for whatever runs next. A
  // wait takes in everything that has arrived, as the PC's keyboard interrupt would have.
  // Nothing to read right after an AwaitInput that ran out with no input.
  if (input_quiet_) {
    input_quiet_ = false;
  } else if (waiting_) {
    ReadKeys(/*one_key=*/false);
  } else if (machine.pending_keys() == 0) {
    ReadKeys(/*one_key=*/true);
  }
  decoder_.Expire(NowMs(), events_);
  for (const KeyEvent& event : events_) {
    if (event.kind == KeyEvent::Kind::kBreak) {
      machine.PressWithoutKey();
    } else {
      machine.PressKey(event.key);
    }
  }
  events_.clear();
  if (machine.bell) {
    machine.bell = false;
    Write("\a");
  }
}

void TerminalFrontend::AwaitInput(std::int64_t deadline_ms, Moment moment) {
  waiting_ = moment == Moment::kWait;
  HandleSignals();
  std::int64_t until = deadline_ms;
  if (const auto held = decoder_.deadline_ms()) until = std::min(until, *held);
  int timeout = -1;
  if (until != std::numeric_limits<std::int64_t>::max()) {
    timeout = static_cast<int>(std::clamp<std::int64_t>(until - NowMs(), 0, 60'000));
  }
  pollfd fds[2] = {{kInput, POLLIN, 0}, {pipe_[0], POLLIN, 0}};
  const int ready = poll(fds, 2, timeout);
  if (ready < 0) return;  // a signal: its byte is in the pipe
  input_quiet_ = ready == 0;
  if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && (fds[0].revents & POLLIN) == 0) {
    Closed();
  }
}

void TerminalFrontend::Finish(const Machine& machine, int exit_code) {
  finishing_ = true;
  finished_ = true;
  std::string out;
  if (exit_code == 0 && !too_small_) {
    // The last screen (the farewell) stays; the shell goes on at the program's cursor.
    out = encoder_.Encode(machine);
    out += encoder_.Restore(machine.cursor.row, std::min(machine.cursor.column, kColumns));
  } else if (drawn_) {
    // Any other end leaves the screen as it was and goes on below it.
    out = encoder_.Restore(kRows, 1) + "\r\n";
  }
  Write(out);
  LeaveRawMode();
  for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
    if (handled_[i]) sigaction(kHandledSignals[i], &saved_actions_[i], nullptr);
    handled_[i] = false;
  }
  if (ending_signal_ != 0) {
    // End as the signal would have ended the program, now that the terminal is whole again.
    signal(ending_signal_, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, ending_signal_);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(ending_signal_);
    _exit(128 + ending_signal_);
  }
}

}  // namespace

OpenedFrontend Open(const FrontendRequest& request) {
  OpenedFrontend opened;
  opened.adapter = request.adapter;
  opened.shows_graphics = false;
  if (!isatty(kInput) || !isatty(kOutput)) {
    opened.error = "the terminal front-end needs standard input and output on a terminal";
    return opened;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") {
    opened.error = "this terminal (TERM=" + std::string(term != nullptr ? term : "") +
                   ") cannot place the cursor";
    return opened;
  }
  const std::optional<Size> size = TerminalSize();
  if (!size || !LargeEnough(*size)) {
    opened.error = size ? "the terminal has " + std::to_string(size->columns) + " x " +
                              std::to_string(size->rows) + " cells; it needs at least 80 x 25"
                        : "the terminal does not tell its size";
    return opened;
  }
  termios original{};
  if (tcgetattr(kInput, &original) != 0) {
    opened.error = "cannot read the terminal's modes";
    return opened;
  }
  const TerminalProfile profile = DetectProfile();
  auto frontend = std::make_unique<TerminalFrontend>(original, profile, *size);
  if (!frontend->Start()) {
    opened.error = "cannot put the terminal into raw mode";
    return opened;
  }
  opened.adapter = AdapterFor(request.adapter, profile.depth);
  opened.frontend = std::move(frontend);
  return opened;
}

}  // namespace display::terminal
