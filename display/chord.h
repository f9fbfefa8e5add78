// The chord rule: which of the PC keyboard's makes and breaks are presses, the presses a wait
// ends on. A key that types or moves is a press when it goes down, every repeat too. A Shift,
// Ctrl, Alt, Windows or Menu key is a press only alone: when it comes up with no other key gone
// down since it went down. Held with another key, it is part of that key's press, so a capital
// letter or Ctrl+C is one press and never ends two waits.
//
// Every key source goes through it: the window, the browser and the terminal's kitty keyboard
// give it the makes and breaks they see, and the PC's own keyboard interrupt gives it the bytes
// from port 60h. So it is plain and small: no library, no heap, no exceptions; it builds
// freestanding for a 16-bit target.
#pragma once

#include <stdint.h>  // NOLINT(modernize-deprecated-headers): the freestanding build has no <cstdint>

namespace display {

// A key of the PC keyboard as scan-code set 1 names it: its make code (1-0x7F; its break is the
// same with bit 7 set) and the prefix byte it comes after (0, 0xE0 for the keys the 101-key
// keyboard added, 0xE1 for Pause).
struct ScanKey {
  uint8_t code = 0;
  uint8_t prefix = 0;
};

inline constexpr uint8_t kPrefixE0 = 0xE0;
inline constexpr uint8_t kPrefixE1 = 0xE1;

enum class Chord : uint8_t {
  kNothing,    // no press
  kKeyPress,   // a key went down (or repeats): its own press, which may put a key in the buffer
  kLonePress,  // a Shift, Ctrl, Alt, Windows or Menu key came up alone: a press with no key
};

// Whether the key is one that presses only alone: Shift, Ctrl, Alt, Windows (E0 5B, E0 5C) or
// Menu (E0 5D).
bool IsChordModifier(ScanKey key);

class ChordRule {
 public:
  // One byte as the keyboard sends it, prefixes included. A Pause (E1 1D 45 E1 9D C5) is one
  // press; the shifts the keyboard fakes around the grey keys (E0 2A, E0 AA, E0 36, E0 B6) and
  // the controller's own bytes (00, FA, FE, FF) are none.
  Chord Feed(uint8_t byte);

  // A key went down, or repeats while held.
  Chord Make(ScanKey key);
  // A key came up. One whose going down was not seen here (the Enter that started the program)
  // is nothing.
  Chord Break(ScanKey key);
  // The keys went to someone else (the window lost the focus, Alt+Tab): what is held now comes
  // up there, and its break here is nothing.
  void LoseFocus();

 private:
  // Bit i of held_ and lone_ for each of the nine modifier keys.
  uint16_t held_ = 0;
  uint16_t lone_ = 0;  // held and no other key gone down since
  uint8_t prefix_ = 0;
  uint8_t e1_bytes_ = 0;  // bytes of a Pause sequence read after its E1
};

}  // namespace display
