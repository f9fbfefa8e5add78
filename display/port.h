// The display port: what a video card, its BIOS and the keyboard carry out for the display
// operations (display/services.cpp), which hold the rules (endings, wrapping, zones, scrolling,
// the attribute, line stepping and cutting, the error trap) once, over these calls. A port is
// bound at link time: exactly one file defines the functions of display::port. Two ports exist:
// the emulated machine that the front-ends show (display/machine_port.cpp) and the PC's own BIOS
// (display/bios/). The header stands freestanding: no heap, no exceptions, no library beyond
// <cstdint> and <cstddef>, so the operations build for the PC with it alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/screen.h"
#include "display/segments.h"

namespace display {

namespace port {

// The state the operations keep; the same object on every call of a run.
Screen& State();
DisplayKind Kind();

// Video. Rows and columns count from 1, pixels from 0; every value passed lies on the screen.
// Sets the mode. Text (80 x 25): always granted; all of it blank in 7 on 0, no border, the
// cursor's scan lines back to those of the start-up mode, its visibility kept. Graphics
// (640 x 200 two-colour): every pixel 0, or false, nothing changed, where the display has none.
// The operations set the colours and the cursor's place after it.
bool SetMode(Mode mode);
// A character at a cell: in the text mode with its attribute; in the graphics mode its 8 x 8
// glyph in colour 1 on 0, over the whole cell.
void WriteCell(int row, int column, std::uint8_t code, std::uint8_t attribute);
// Rows top to bottom (1-25) move up by lines; the rows freed at the bottom are blank (text: in
// attribute; graphics: pixels 0). lines 0: all the rows blank.
void ScrollUp(int top, int bottom, int lines, std::uint8_t attribute);
// Puts the cursor at row 1-25, column 1-81 (81: after the last column, wrap pending).
void PlaceCursor(int row, int column);
// The cursor's visibility and scan lines (0-31), kept where the BIOS keeps them (0x0460/0x0461,
// bit 5 of the start line for a hidden cursor).
void ShapeCursor(bool visible, int start_line, int stop_line);
// The colour display's border setting: colour 0-15, + 16 for bright backgrounds.
void SetBorder(std::uint8_t value);
// Sets count pixels (count >= 1) to colour 1, from (x, y) to the right, all on the screen.
void SetPixels(int x, int y, int count);
// Sets count pixels (count >= 1) to colour 1, from (x, y) down (step 1) or up (step -1), all
// on the screen.
void SetColumnPixels(int x, int y, int count, int step);
// A byte into a text buffer (segment kColorSegment or kMonoSegment; offset inside it); the
// buffer of a display that is not there takes nothing.
void PokeText(std::uint16_t segment, int offset, std::uint8_t code);
// A byte of the BIOS data area, 0-255 from its start (absolute address 0x0400).
std::uint8_t BiosByte(int offset);
// An operation has finished a step that may have changed what the screen shows. The emulated
// port shows a screen and sees a polling loop go quiet by these; the PC's card needs nothing.
void Changed();

// Keys and time.
// Whether a key is in the keyboard buffer. Called once by each PollKey, never waits for a key;
// a port may idle here once polls have gone quiet, until something can change (its own rule).
bool KeyPending();
// The oldest key of the buffer, removed; only after KeyPending said one is there.
Key ReadKey();
// Every press so far, buffered or not (lone Shift, Ctrl and Alt; Ctrl+Break): a wait ends when
// it moves. Counts on, wrapping.
std::uint32_t PressCount();
// Milliseconds of a clock that only goes forward (across midnight too), from any start.
std::int64_t NowMs();
// A wait begins: the presses that arrived before it are taken now (pending, not the press it
// waits for), and the screen is shown.
void BeginWait();
// Blocks until a press may have come or NowMs() reaches deadline_ms (kNoDeadline: never).
void AwaitInput(std::int64_t deadline_ms);
// The wait has ended (by a press or its time).
void EndWait();

// Ends the run: an untrapped failure, with its message (not terminated; length bytes).
[[noreturn]] void Stop(const char* message, std::size_t length);
// The end. A video mode as the BIOS numbers it, with its text columns and rows: the one the run
// found, and the one the display is in now.
struct VideoMode {
  std::uint8_t number = 3;
  std::uint8_t columns = 80;
  std::uint8_t rows = 25;
  friend constexpr bool operator==(const VideoMode&, const VideoMode&) = default;
};
VideoMode StartupMode();
VideoMode CurrentMode();
// Sets the start-up mode again, its screen cleared as a mode set clears it; returns it in the
// operations' terms.
Mode SetStartupMode();
// Ends the run with exit code 0: whatever the port took for the run given back, and the cursor
// its start-up shape (the card's, in the text mode; the BIOS's record of it, in any mode).
[[noreturn]] void End();

}  // namespace port
}  // namespace display
