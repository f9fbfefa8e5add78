// The user's terminal as every terminal front-end needs it: raw mode and its exact restore, the
// signals that end, stop, continue and resize the run (through a self-pipe), the size in cells
// and pixels, and writes and reads that a signal or a stalled terminal cannot hang.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace display::tty {

struct Size {
  int columns = 0;
  int rows = 0;
  int width_px = 0;  // 0 where the terminal does not tell its pixels
  int height_px = 0;
};

// What the signals that came in since the last look ask of the front-end.
struct SignalEvents {
  int ending = 0;          // SIGTERM, SIGHUP, SIGINT or SIGQUIT: restore, then end by it
  bool resized = false;    // the size may have changed (also after a continue)
  bool continued = false;  // the run went on after a stop: the terminal's state is unknown
};

enum class WriteResult { kDone, kEnding, kClosed };
enum class Readiness { kInput, kSignal, kTimeout, kClosed };

struct ReadResult {
  std::size_t bytes = 0;
  bool closed = false;  // the terminal has gone (hang-up, end of input, a read error)
};

class Tty {
 public:
  // Takes the terminal on standard input and output: both must be one and tell their modes. On
  // failure returns null and sets *error to one line for the user. Changes nothing yet.
  static std::unique_ptr<Tty> Open(std::string* error);
  // Installs the signal handlers and enters raw mode, waiting (stopped, as the shell does it)
  // while the job is in the background; false with *error set if the terminal refuses.
  bool Start(std::string* error);
  // Restores the terminal if that has not happened yet and puts the signal actions back.
  ~Tty();
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  // The bytes to send after raw mode is entered again on a continue (set-up), and before the
  // terminal is given back, on a stop and on every way out (tear-down). Either may be empty.
  void SetSetUp(std::function<std::string()> set_up) { set_up_ = std::move(set_up); }
  void SetTearDown(std::function<std::string()> tear_down) { tear_down_ = std::move(tear_down); }

  // The terminal's size now, or none if it does not tell.
  std::optional<Size> CurrentSize() const;

  // Writes all of bytes. Stops early when an ending signal comes in (kEnding) or the terminal
  // has gone (kClosed); other signals are noted for TakeSignals. The rest of bytes is dropped.
  WriteResult Write(std::string_view bytes);
  // Whether an ending signal cut a Write off after part of its bytes went out: the terminal may
  // be inside a sequence or a string, which the tear-down must end first.
  bool write_cut() const { return cut_; }

  // Reads what has arrived, up to size bytes, without waiting.
  ReadResult ReadAvailable(char* buffer, std::size_t size);

  // Waits until input or a signal arrives, the terminal goes, or deadline_ms (on NowMs's clock)
  // passes; no deadline waits for ever.
  Readiness WaitReadable(std::optional<std::int64_t> deadline_ms);

  // Takes the signals that arrived. A stop is carried out here: tear-down, the modes given back,
  // the stop itself, and once continued raw mode and the set-up again (reported as continued).
  SignalEvents TakeSignals();

  // Gives the terminal back: the tear-down bytes (final, if given, in their place), then the
  // modes as found and the signal actions as they were. Once an ending signal has come in, all
  // of it must go out within kRestoreDeadlineMs of that signal, so that a terminal that reads
  // nothing cannot hold the end up.
  // Idempotent.
  void Restore(std::optional<std::string> final_bytes = std::nullopt);

  // After Restore: ends the process as the signal would have, the terminal whole again.
  [[noreturn]] void EndBySignal(int signal_number);

  // Milliseconds on a steady clock.
  static std::int64_t NowMs();

  // The first ending signal that came in, or 0.
  int ending_signal() const { return pending_.ending; }

  // How long the giving back may take after an ending signal when the terminal reads nothing.
  static constexpr int kRestoreDeadlineMs = 500;

 private:
  Tty(int input, int output, const termios& original);
  bool InstallSignals();
  void PutSignalsBack();
  bool EnterRawMode();
  bool LeaveRawMode();
  void DrainPipe();
  // Writes bytes, within kRestoreDeadlineMs of the ending signal once one has come in; what has
  // not gone out by then is dropped.
  void WriteBounded(std::string_view bytes);
  void StopAndContinue();

  int input_;
  int output_;
  termios original_;
  bool raw_ = false;
  bool restored_ = false;
  bool cut_ = false;
  int pipe_[2] = {-1, -1};
  std::function<std::string()> set_up_;
  std::function<std::string()> tear_down_;
  SignalEvents pending_;
  std::int64_t ending_at_ms_ = 0;  // when the ending signal was taken
  bool stop_pending_ = false;
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace display::tty
