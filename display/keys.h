// The PC keyboard's scan codes and extended keys, shared by every front-end that turns a real
// keyboard into PC key presses. An extended key reaches PollKey as code 0 and its scan code.
#pragma once

#include <cstdint>
#include <optional>

#include "display/machine.h"

namespace display::keys {

// Scan codes of the plain keys (US layout positions).
inline constexpr std::uint8_t kEsc = 0x01;
inline constexpr std::uint8_t kBackspace = 0x0E;
inline constexpr std::uint8_t kTab = 0x0F;
inline constexpr std::uint8_t kEnter = 0x1C;
inline constexpr std::uint8_t kSpace = 0x39;

// The keys that have an extended code of their own, with or without a modifier.
enum class Special {
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete,
  kCenter,  // keypad 5 with Num Lock off
};

enum class Modifier { kNone, kShift, kCtrl, kAlt };

// The key the PC's BIOS puts in the buffer for a special key with a modifier held, or nullopt
// where the BIOS gives nothing (e.g. Shift+Up reads as Up; Alt+Center gives nothing).
std::optional<Key> SpecialKey(Special key, Modifier modifier);

// The scan code of the key that types this character on a US keyboard (0 if none, e.g. for
// characters outside ASCII, which the PC typed with Alt and the keypad).
std::uint8_t ScanForCharacter(std::uint8_t character);

// An ordinary key: the character and the scan code of the key that types it.
Key CharacterKey(std::uint8_t character);

// Alt with a letter (a-z, either case) or a digit: an extended key; nullopt for other characters.
std::optional<Key> AltKey(std::uint8_t character);

// Ctrl with a key that types `character` unshifted on a US keyboard: a letter gives its control
// code (1-26) with the letter's scan code; [ \ ] 6 - give 27-31, 2 gives code 0 (an extended
// key 0x03), Space stays a space; nullopt where the BIOS gives nothing.
std::optional<Key> CtrlKey(std::uint8_t character);

}  // namespace display::keys
