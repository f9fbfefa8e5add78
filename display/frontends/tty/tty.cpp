#include "display/frontends/tty/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iterator>

namespace display::tty {
namespace {

// The signals that end the run (the terminal restored first, then the signal's own end), and
// those that stop, continue and resize it.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kHandledSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

// The write end of the self-pipe. A signal handler can reach nothing else, so this one value is
// global; it is set only while a terminal is taken.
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

// The alarm only interrupts a write that would block past its deadline.
void OnAlarm(int /*signal_number*/) {}

bool IsEnding(int signal_number) {
  return std::find(std::begin(kEndingSignals), std::end(kEndingSignals), signal_number) !=
         std::end(kEndingSignals);
}

void Catch(int signal_number, void (*handler)(int), struct sigaction* saved) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked write or poll returns to look at the pipe
  sigaction(signal_number, &action, saved);
}

// Repeats until the deadline so that an alarm falling just before a write cannot leave that
// write blocked: the next one interrupts it.
void ArmAlarm(int first_ms) {
  itimerval timer{};
  timer.it_value.tv_sec = first_ms / 1000;
  timer.it_value.tv_usec = (first_ms % 1000) * 1000 + 1;
  timer.it_interval.tv_usec = 20'000;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

void DisarmAlarm() {
  itimerval timer{};
  setitimer(ITIMER_REAL, &timer, nullptr);
}

}  // namespace

struct Tty::Saved {
  struct sigaction actions[std::size(kHandledSignals)] = {};
  bool handled[std::size(kHandledSignals)] = {};
};

Tty::Tty(int input, int output, const termios& original)
    : input_(input), output_(output), original_(original), saved_(std::make_unique<Saved>()) {}

std::unique_ptr<Tty> Tty::Open(std::string* error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *error = "the terminal front-end needs standard input and output on a terminal";
    return nullptr;
  }
  termios original{};
  if (tcgetattr(STDIN_FILENO, &original) != 0) {
    *error = "cannot read the terminal's modes";
    return nullptr;
  }
  return std::unique_ptr<Tty>(new Tty(STDIN_FILENO, STDOUT_FILENO, original));
}

bool Tty::Start(std::string* error) {
  if (!InstallSignals() || !EnterRawMode()) {
    *error = "cannot put the terminal into raw mode";
    return false;
  }
  return true;
}

Tty::~Tty() {
  Restore();
  signal_pipe_write = -1;
  if (pipe_[0] >= 0) close(pipe_[0]);
  if (pipe_[1] >= 0) close(pipe_[1]);
}

bool Tty::InstallSignals() {
  if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  signal_pipe_write = pipe_[1];
  for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
    const int signal_number = kHandledSignals[i];
    sigaction(signal_number, nullptr, &saved_->actions[i]);
    // A signal ignored when the program started (nohup, a background job) stays ignored.
    if (saved_->actions[i].sa_handler == SIG_IGN) continue;
    Catch(signal_number, OnSignal, nullptr);
    saved_->handled[i] = true;
  }
  return true;
}

void Tty::PutSignalsBack() {
  for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
    if (saved_->handled[i]) sigaction(kHandledSignals[i], &saved_->actions[i], nullptr);
    saved_->handled[i] = false;
  }
}

bool Tty::EnterRawMode() {
  termios raw = original_;
  // Every key reaches the program as its bytes: no echo, no lines, no signals from the keyboard
  // (Ctrl+C is the PC's Ctrl+Break, Ctrl+Z and Ctrl+\ are keys), no flow control, no CR mapping.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSANOW, never a flush: keys typed ahead stay in the terminal's queue. In the background the
  // change stops the job until it is brought to the foreground; the continue interrupts the
  // call, which then goes through.
  while (tcsetattr(input_, TCSANOW, &raw) != 0) {
    if (errno != EINTR) return false;
  }
  raw_ = true;
  return true;
}

bool Tty::LeaveRawMode() {
  while (tcsetattr(input_, TCSANOW, &original_) != 0) {
    if (errno != EINTR) return false;
  }
  raw_ = false;
  return true;
}

std::optional<Size> Tty::CurrentSize() const {
  winsize ws{};
  if (ioctl(output_, TIOCGWINSZ, &ws) != 0) return std::nullopt;
  return Size{ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel};
}

std::int64_t Tty::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Tty::DrainPipe() {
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
        if (pending_.ending == 0) {
          pending_.ending = signal_number;
          ending_at_ms_ = NowMs();
        }
      } else if (signal_number == SIGWINCH) {
        pending_.resized = true;
      } else if (signal_number == SIGCONT) {
        pending_.continued = true;
      } else if (signal_number == SIGTSTP) {
        stop_pending_ = true;
      }
    }
  }
}

WriteResult Tty::Write(std::string_view bytes) {
  // Once an ending signal is in, nothing may start a write that a stalled terminal would hold.
  if (pending_.ending != 0) return WriteResult::kEnding;
  bool wrote = false;
  while (!bytes.empty()) {
    const ssize_t n = write(output_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      wrote = true;
    }
    if (n > 0 || (n < 0 && errno == EINTR)) {
      // A signal may have cut the write short: an ending one stops drawing; the others wait
      // until this frame is out.
      DrainPipe();
      if (pending_.ending != 0) {
        cut_ = wrote && !bytes.empty();
        return WriteResult::kEnding;
      }
      continue;
    }
    return WriteResult::kClosed;
  }
  return WriteResult::kDone;
}

void Tty::WriteBounded(std::string_view bytes) {
  if (bytes.empty()) return;
  struct sigaction saved_alarm {};
  Catch(SIGALRM, OnAlarm, &saved_alarm);
  // Without an ending signal the terminal gets all the time it takes; once one comes in, what
  // is left must be out within the deadline, counted from the signal.
  std::optional<std::int64_t> give_up;
  if (pending_.ending != 0) give_up = ending_at_ms_ + kRestoreDeadlineMs;
  while (!bytes.empty()) {
    if (give_up) {
      const std::int64_t left = *give_up - NowMs();
      if (left <= 0) break;
      ArmAlarm(static_cast<int>(left));
    }
    const ssize_t n = write(output_, bytes.data(), bytes.size());
    const int saved_errno = errno;
    if (give_up) DisarmAlarm();
    if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
    if (n > 0 || (n < 0 && saved_errno == EINTR)) {
      DrainPipe();
      if (pending_.ending != 0 && !give_up) give_up = ending_at_ms_ + kRestoreDeadlineMs;
      continue;
    }
    break;
  }
  sigaction(SIGALRM, &saved_alarm, nullptr);
}

ReadResult Tty::ReadAvailable(char* buffer, std::size_t size) {
  ReadResult result;
  pollfd fd{input_, POLLIN, 0};
  if (poll(&fd, 1, 0) <= 0) return result;
  if ((fd.revents & POLLIN) == 0) {
    result.closed = (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    return result;
  }
  const ssize_t n = read(input_, buffer, size);
  if (n > 0) {
    result.bytes = static_cast<std::size_t>(n);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    result.closed = true;
  }
  return result;
}

Readiness Tty::WaitReadable(std::optional<std::int64_t> deadline_ms) {
  int timeout = -1;
  if (deadline_ms) {
    timeout = static_cast<int>(std::clamp<std::int64_t>(*deadline_ms - NowMs(), 0, 60'000));
  }
  pollfd fds[2] = {{input_, POLLIN, 0}, {pipe_[0], POLLIN, 0}};
  const int ready = poll(fds, 2, timeout);
  if (ready < 0) return Readiness::kSignal;  // its byte is in the pipe
  if (ready == 0) return Readiness::kTimeout;
  if (fds[0].revents & POLLIN) return Readiness::kInput;
  if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return Readiness::kClosed;
  return Readiness::kSignal;
}

SignalEvents Tty::TakeSignals() {
  DrainPipe();
  // An ending signal wins over a stop and a continue: the run ends, nothing more is drawn.
  if (stop_pending_ && pending_.ending == 0) {
    stop_pending_ = false;
    StopAndContinue();
    DrainPipe();  // the continue, if it has come in already
    pending_.continued = true;
  }
  if (pending_.continued && pending_.ending == 0) {
    // Also after a stop that could not be caught: the shell may have changed the modes.
    EnterRawMode();
    if (set_up_) {
      if (const std::string bytes = set_up_(); !bytes.empty()) Write(bytes);
    }
    pending_.resized = true;
  }
  SignalEvents events = pending_;
  pending_.resized = false;
  pending_.continued = false;
  return events;
}

void Tty::StopAndContinue() {
  // Give the terminal back, stop as the signal asks, and take it again once continued.
  if (tear_down_) WriteBounded(tear_down_());
  if (pending_.ending != 0) return;  // ended while the tear-down was held up: no stop
  LeaveRawMode();
  std::size_t index = 0;
  while (kHandledSignals[index] != SIGTSTP) ++index;
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  // Here once continued; TakeSignals takes the terminal again.
  if (saved_->handled[index]) Catch(SIGTSTP, OnSignal, nullptr);
}

void Tty::Restore(std::optional<std::string> final_bytes) {
  if (restored_) return;
  restored_ = true;
  DrainPipe();
  std::string bytes;
  if (final_bytes) {
    bytes = std::move(*final_bytes);
  } else if (tear_down_) {
    bytes = tear_down_();
  }
  WriteBounded(bytes);
  if (raw_) LeaveRawMode();
  // From here a signal acts as it would on any program; one that came in meanwhile is kept.
  PutSignalsBack();
  DrainPipe();
}

void Tty::EndBySignal(int signal_number) {
  Restore();
  signal(signal_number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

}  // namespace display::tty
