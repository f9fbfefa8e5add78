// How the window turns SDL's keyboard events into PC key presses: the PC scan code of the key's
// position, the character as the user's layout types it (from SDL's text input, in code page
// 437), and the extended keys the PC's BIOS makes of Alt, Ctrl and the function and cursor keys.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "display/machine.h"

namespace display::window {

struct KeyAction {
  enum class Kind {
    kNothing,           // not a key of the PC's keyboard
    kKey,               // put `key` in the buffer
    kPressOnly,         // a press that buffers nothing (Shift, Ctrl, Alt, Ctrl+Break, ...)
    kText,              // the character comes with the text input that follows
    kToggleFullscreen,  // Alt+Enter: the window's own key
  };
  Kind kind = Kind::kNothing;
  Key key;
  friend bool operator==(const KeyAction&, const KeyAction&) = default;
};

// The PC scan code of the key at this position (0 if the PC has no such key).
std::uint8_t PcScanCode(SDL_Scancode scancode);

// What a key going down (or repeating) means; `keycode` is the layout's key, `mod` SDL's
// modifier state at the time, `dead` whether the layout makes it a dead key (one that waits to
// compose a character with the next key) with those modifiers.
KeyAction TranslateKeyDown(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t mod,
                           bool dead = false);

// The presses that SDL's text input stands for: one per character, the first with `scan` (the
// position of the key that went down just before it, 0 if none) and any further ones with the
// scan code of their US key. A character outside code page 437 is a press that buffers nothing.
std::vector<KeyAction> TranslateText(std::string_view utf8, std::uint8_t scan);

// Tracks what one key-down leaves for the text input after it: every key-down that is fully
// handled swallows its text (X11 sends text even with Alt held), an ordinary one waits for it.
// A key whose text does not come (a letter that a dead key before it failed to compose with)
// is still a press: Unanswered gives it with the layout's plain character.
class KeyTranslator {
 public:
  // The actions of one SDL key-down.
  KeyAction KeyDown(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t mod,
                    bool dead = false);
  // The actions of one SDL text input event.
  std::vector<KeyAction> Text(std::string_view utf8);
  // The key-down still waiting for its text, given up on: its scan code and the layout's plain
  // character (a press without a key where code page 437 lacks it); nullopt if none waits.
  std::optional<KeyAction> Unanswered();

 private:
  bool swallow_text_ = false;
  std::uint8_t text_scan_ = 0;
  std::optional<KeyAction> unanswered_;  // what the waiting key-down is without its text
};

}  // namespace display::window
