// What a front-end does for the emulated PC: show its screen and feed it key presses. The display
// operations call these at the moments the program waits or polls; nothing else touches a
// front-end. A front-end ends the run early (window closed, signal) by throwing display::RunEnd.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "display/machine.h"

namespace display {

// Why the program is asking: a poll must never wait for a key that is not there; a wait may.
enum class Moment { kPoll, kWait };

class Frontend {
 public:
  virtual ~Frontend() = default;
  // Shows the machine's screen if it changed since it was last shown.
  virtual void Show(const Machine& machine, Moment moment) = 0;
  // Moves every input event that has already arrived into the machine, without waiting.
  virtual void TakeInput(Machine& machine) = 0;
  // Says that a wait begins: the input taken next is what arrived before it (pending keys).
  virtual void BeginWait() {}
  // Blocks until input may have arrived or NowMs() reaches deadline_ms, whichever comes first,
  // keeping what it shows up to date meanwhile (a new size, an expose, a blink phase). It wakes
  // for nothing else: no timer of its own, and kNoDeadline means none at all.
  virtual void AwaitInput(std::int64_t deadline_ms, Moment moment) = 0;
  // Milliseconds on this front-end's clock, from an arbitrary start.
  virtual std::int64_t NowMs() = 0;
  // Gives the platform back as it was found; the machine holds the last screen. Called once.
  virtual void Finish(const Machine& machine, int exit_code) = 0;
};

// Thrown to end a run: by EndProgram (code 0), by an untrapped failure (code 1, with a message),
// or by a front-end that must stop (window closed, terminal gone, signal).
struct RunEnd {
  int exit_code = 0;
  std::string message;
  // The user left at a screen of the front-end's own (a terminal's size notice) with a key that
  // quits the program: the program's own ending (its farewell) still runs, as after that key.
  bool leave = false;
};

// How a terminal may show the graphics screen: as it answers at start, by one protocol taken as
// given, or not at all.
enum class PixelGraphics { kAuto, kSixel, kKitty, kOff };
// The names --graphics takes: "auto", "sixel", "kitty", "off"; nullopt for anything else.
inline std::optional<PixelGraphics> ParseGraphicsOption(std::string_view name) {
  if (name == "auto") return PixelGraphics::kAuto;
  if (name == "sixel") return PixelGraphics::kSixel;
  if (name == "kitty") return PixelGraphics::kKitty;
  if (name == "off") return PixelGraphics::kOff;
  return std::nullopt;
}

// What main asks of a front-end when it opens one.
struct FrontendRequest {
  Adapter adapter = Adapter::kCga;
  // Whether the user named the adapter (--adapter); else it is the default, which a front-end
  // may change to one its display can show.
  bool adapter_chosen = false;
  // The options of single front-ends, each set by an option in that front-end's row of the
  // table (display/frontends/table.cpp); a front-end reads its own and ignores the rest.
  bool fullscreen = false;                        // window: start in full screen
  PixelGraphics graphics = PixelGraphics::kAuto;  // terminal: how it shows pixels
};

// What opening a front-end gives: the front-end, or an error for the user (one line).
struct OpenedFrontend {
  std::unique_ptr<Frontend> frontend;
  bool shows_graphics = false;      // whether the 640 x 200 graphics screen can be shown
  Adapter adapter = Adapter::kCga;  // the adapter to emulate (a colourless terminal is monochrome)
  std::string error;
};

}  // namespace display
