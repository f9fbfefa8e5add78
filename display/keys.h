// The PC keyboard, spelled once: every key of the PC's keyboard with its scan code, what the BIOS
// puts in the buffer for it alone and with Shift, Ctrl or Alt, and the names that the other
// sources of key presses give it (USB HID usages, which SDL's scancodes are; the browser's
// KeyboardEvent.code; the kitty keyboard protocol's key codes). Every front-end reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "display/chord.h"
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
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kCenter,  // keypad 5 with Num Lock off
};

enum class Modifier { kNone, kShift, kCtrl, kAlt };

// The modifier the BIOS goes by when several are held: Alt first, then Ctrl, then Shift.
Modifier BiosModifier(bool shift, bool ctrl, bool alt);

// What a key is on the PC, which says how a front-end treats it.
enum class KeyKind : std::uint8_t {
  kCharacter,  // main block: types a character that depends on the layout
  kControl,    // Esc, Backspace, Tab, Enter: the same codes on every layout
  kFunction,   // F1-F12
  kCursor,     // the grey cursor and editing keys
  kKeypad,     // the numeric keypad; its digits move the cursor with Num Lock off
  kModifier,   // Shift, Ctrl, Alt, and the Windows and Menu keys
  kLock,       // Caps Lock, Num Lock, Scroll Lock
  kSystem,     // Print Screen, Pause
};

// A BIOS buffer word: scan code in the high byte, character in the low byte; 0 where the BIOS
// puts nothing in the buffer for that combination.
using BiosWord = std::uint16_t;

// One key of the PC's keyboard: the 104 keys of its last layout and the ISO layout's 105th.
struct PcKey {
  std::string_view code;  // KeyboardEvent.code
  std::uint16_t hid;      // USB HID usage on the keyboard page (= SDL_Scancode)
  std::uint32_t kitty;    // kitty keyboard protocol key code (0: the protocol names none)
  std::uint8_t scan;      // the position's scan code (0 for Pause, which sends a sequence)
  KeyKind kind;
  BiosWord plain, shift, ctrl, alt;  // US layout; for the keypad, with Num Lock off
  std::optional<Special> special =
      std::nullopt;                // for the keypad: what the key is with Num Lock off
  std::uint32_t kitty_moving = 0;  // the keypad's kitty code when it reports the moving key
  std::uint8_t prefix = 0;         // the byte sent before the scan code: 0, E0 or E1 (Pause)

  // The key the BIOS buffers with this modifier, or nullopt where it buffers nothing.
  std::optional<Key> Word(Modifier modifier) const;
  // The key as the chord rule and the keyboard's scan-code set 1 name it.
  ScanKey Scan() const;
};

// Every key of the table.
std::span<const PcKey> AllKeys();

// The key at a USB HID usage / SDL scancode (the ISO keyboard's key beside Enter is the US
// backslash's), a KeyboardEvent.code name, or a kitty key code; nullptr where the PC has none.
const PcKey* KeyByHid(std::uint16_t usage);
const PcKey* KeyByCode(std::string_view code);
const PcKey* KeyByKitty(std::uint32_t kitty);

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

// The character the US layout types, unshifted, at a key of the main block (0 if none, or if
// `key` is nullptr).
std::uint8_t UsCharacter(const PcKey* key);

// The modifiers a key goes down with: `alt` is an Alt that makes the PC's Alt keys (a front-end
// leaves AltGr, which types characters, out of it); Num Lock matters to the keypad alone.
struct Held {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool num_lock = false;
};

// What a key going down makes, as far as the key and the modifiers decide it; where the user's
// layout decides, the front-end finds the character.
struct BiosPress {
  enum class Kind : std::uint8_t {
    kKey,       // the BIOS buffers `key`
    kNoKey,     // a press that buffers nothing (Shift, Ctrl+Break, Alt+; ...)
    kLayout,    // the character the layout types (a key of the main block, or the keypad's digit)
    kAltEnter,  // Alt with either Enter: the front-ends' key for full screen, not the PC's
  };
  Kind kind = Kind::kNoKey;
  Key key;
};

// The press of `key` with `held`; `letter` is the letter or digit the user's layout puts on a key
// of the main block (else its US character), which Alt and Ctrl go by.
BiosPress BiosPressOf(const PcKey& key, Held held, std::uint8_t letter);

// What a front-end does with an event of its keyboard. The kinds' numbers are what the browser's
// page is told (kToggleFullscreen is 3 there).
struct KeyAction {
  enum class Kind {
    kNothing,           // not a key of the PC's keyboard: the platform's, left to it
    kKey,               // put `key` in the buffer
    kPressOnly,         // a press that buffers nothing (Shift, Ctrl, Alt, Ctrl+Break, a dead key)
    kToggleFullscreen,  // Alt+Enter (and the page's F11): the front-end's own key
    kText,              // the character comes with the text input that follows (the window's)
  };
  Kind kind = Kind::kNothing;
  Key key;
  friend bool operator==(const KeyAction&, const KeyAction&) = default;

  static KeyAction Buffer(Key key) { return KeyAction{Kind::kKey, key}; }
  static KeyAction PressOnly() { return KeyAction{Kind::kPressOnly, {}}; }
};

// The action of a press as the key and the modifiers decide it, or nothing where the user's
// layout decides (BiosPress::Kind::kLayout): the front-end then finds the character.
std::optional<KeyAction> ActionOf(const BiosPress& press);

}  // namespace display::keys
