// How the window turns SDL's keyboard events into PC key presses: the PC scan code of the key's
// position, the character as the user's layout types it (from SDL's text input, in code page
// 437), and the extended keys the PC's BIOS makes of Alt, Ctrl and the function and cursor keys.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "display/chord.h"
#include "display/keys.h"
#include "display/machine.h"

namespace display::window {

// What a keyboard event is to the PC (display/keys.h).
using keys::KeyAction;

// The PC scan code of the key at this position (0 if the PC has no such key).
std::uint8_t PcScanCode(SDL_Scancode scancode);
// The key at this position as the chord rule names it (code 0 if the PC has no such key).
ScanKey PcScanKey(SDL_Scancode scancode);

// What a key going down (or repeating) means; `keycode` is the layout's key, `mod` SDL's
// modifier state at the time. A dead key of the layout that SDL gives a keycode is known only
// once its text fails to come (see KeyTranslator::Unanswered).
KeyAction TranslateKeyDown(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t mod);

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
  // Whether the layout makes the key, with these modifiers, a dead key (one that waits to
  // compose a character with the next key).
  using DeadKeyTest = std::function<bool(SDL_Scancode, std::uint16_t)>;

  // The actions of one SDL key-down, a repeat too. A modifier (Shift, Ctrl, Alt, Windows,
  // Menu) going down is no press yet: the chord rule makes it one at its release, if no other
  // key went down meanwhile.
  KeyAction KeyDown(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t mod);
  // The action of one SDL key-up: a press only where a modifier comes up alone.
  KeyAction KeyUp(SDL_Scancode scancode);
  // The keyboard went to another window: the keys held now come up there, so their key-ups
  // here (SDL's own, when it lets go of them) are nothing.
  void LoseFocus() { chord_.LoseFocus(); }
  // The actions of one SDL text input event.
  std::vector<KeyAction> Text(std::string_view utf8);
  // The key-down still waiting for its text, given up on: its scan code and the layout's plain
  // character (a press without a key where code page 437 lacks it), or a bare press where
  // `is_dead` finds it a dead key; nullopt if none waits. `is_dead` is asked only here, as
  // rarely as that, because asking the layout may cost a round trip to the display server.
  std::optional<KeyAction> Unanswered(const DeadKeyTest& is_dead = nullptr);

 private:
  ChordRule chord_;
  bool swallow_text_ = false;
  std::uint8_t text_scan_ = 0;
  std::optional<KeyAction> unanswered_;  // what the waiting key-down is without its text
  SDL_Scancode waiting_scancode_ = SDL_SCANCODE_UNKNOWN;
  std::uint16_t waiting_mod_ = 0;
};

}  // namespace display::window
