// The display and keyboard operations the program is written against, with their error trap.
// They act through the display port the program is linked with (display/port.h): on Linux the
// one current machine and its front-end, which the host binds around the program
// (display/host.h). A value outside an operation's range is a failure: with a trap armed the
// handler runs and the caller goes on with its next step; without one (or inside the handler) the
// run ends with a message. Freestanding: no heap, no exceptions, no library beyond these headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "display/segments.h"

// How a PrintText ends: at column 1 of the next row, right after the text, or at the next zone.
enum class Ending { kEndOfLine, kNothing, kNextZone };

// A key as PollKey gives it, in two bytes: none (empty), one character, or code 0 and the scan
// code (an extended key). It reads as that text: key == "C", key.empty().
class PolledKey {
 public:
  constexpr PolledKey() = default;
  static constexpr PolledKey Character(char character) { return PolledKey(character, 0); }
  static constexpr PolledKey Extended(std::uint8_t scan) {
    return PolledKey('\0', static_cast<char>(scan));
  }

  constexpr std::size_t size() const { return bytes_[0] != 0 ? 1 : bytes_[1] != 0 ? 2 : 0; }
  constexpr bool empty() const { return size() == 0; }
  constexpr char& operator[](std::size_t i) { return bytes_[i]; }
  constexpr char operator[](std::size_t i) const { return bytes_[i]; }
  constexpr char* begin() { return bytes_; }
  constexpr char* end() { return bytes_ + size(); }
  // The key's characters; valid while this key is.
  constexpr std::string_view text() const { return std::string_view(bytes_, size()); }

  friend constexpr bool operator==(const PolledKey& key, std::string_view text) {
    return key.text() == text;
  }
  friend constexpr bool operator==(const PolledKey&, const PolledKey&) = default;

 private:
  constexpr PolledKey(char first, char second) : bytes_{first, second} {}
  char bytes_[2] = {0, 0};
};

// Mode 80 x 25 text; in it already: no change.
void SetTextMode();
// Mode 640 x 200 two-colour graphics; refused (a failure, nothing changed) without a colour
// display.
void SetGraphicsMode();
// All 25 rows (and all pixels) blank in the current background, cursor at row 1, column 1.
void ClearScreen();
// Moves the cursor; the second form also sets visibility (1 shows it) and the scan lines.
void Locate(int row, int column);
void Locate(int row, int column, int visible, int start_line, int stop_line);
// Sets the colours; an omitted value (nullopt) stays as it was.
void SetColor(std::optional<int> foreground, std::optional<int> background = std::nullopt,
              std::optional<int> border = std::nullopt);
// Prints code page 437 text at the cursor in the current colours.
void PrintText(std::string_view text, Ending ending);
// Sets a solid line of pixels to colour 1, ends included; what lies off the screen is cut away.
void DrawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
// The oldest pending key, removed: "" if none, one character, or code 0 and the scan code.
// Never waits for a key that is not there. A loop of polls that find nothing, with nothing drawn
// between them, is idle from its third poll on: there the display's port may rest until
// something can change (the emulated display sleeps until input, a resize or the next blink
// phase; the PC halts until the next interrupt). The program cannot see the difference.
PolledKey PollKey();
// Returns after the seconds (0: no limit) or at the next key press; the key stays pending.
void WaitForKey(int seconds);
// Stores a byte in a text buffer (segment 0xB800 or 0xB000); an absent buffer ignores it.
void PokeTextCell(std::uint16_t segment, int offset, std::uint8_t code);
// A byte of the BIOS data area, by absolute address (0x0400-0x04FF).
std::uint8_t ReadBiosByte(std::uint32_t address);
// Arms the trap: from now on a failing operation runs handler, which must end with ResumeNext.
void SetErrorTrap(void (*handler)());
// Leaves the handler; the run goes on with the step after the one that failed.
void ResumeNext();
// Ends the run with exit code 0, giving back the start-up mode and cursor shape.
[[noreturn]] void EndProgram();
