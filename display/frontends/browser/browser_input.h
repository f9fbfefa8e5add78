// How the browser front-end turns a page's keys and taps into PC key presses: the PC key at
// KeyboardEvent.code in the one key table (display/keys.h), the character the user's layout typed
// (KeyboardEvent.key, in code page 437), the extended keys the PC's BIOS makes of Alt, Ctrl and
// the function and cursor keys, and the key a tap on the screen stands for. No browser here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "display/chord.h"
#include "display/keys.h"
#include "display/machine.h"

namespace display::browser {

// The modifier state of a key event; alt and ctrl are false while AltGr is what is held.
using KeyModifiers = keys::Held;

// What a keyboard event is to the PC (display/keys.h).
using keys::KeyAction;

// What one keydown (or repeat) means: `code` is KeyboardEvent.code, `key` KeyboardEvent.key.
KeyAction TranslateKey(std::string_view code, std::string_view key, KeyModifiers modifiers);

// The page's keydowns and keyups through the chord rule: a modifier (Shift, Ctrl, Alt, the
// Windows key, Menu) going down is no press yet; alone, it is one at its keyup. Every other
// keydown (a repeat too) is TranslateKey's.
class PageKeys {
 public:
  KeyAction KeyDown(std::string_view code, std::string_view key, KeyModifiers modifiers);
  KeyAction KeyUp(std::string_view code);
  // The page lost the keyboard (another window or tab has it): the keys held now come up there.
  void LoseFocus() { chord_.LoseFocus(); }

 private:
  ChordRule chord_;
};

// Whether the browser must keep this key for itself: its reload and close shortcuts (F5,
// Ctrl+R, Ctrl+W, Ctrl+F4, Alt+F4, Ctrl+Q, with or without Shift). Such a key still counts as a
// press for the program.
bool IsBrowserShortcut(std::string_view code, std::string_view key, KeyModifiers modifiers);

// The key a tap on the text cell at (row, column) presses while the program polls: the letter
// of a one-letter box (╔═╗ / ║X║ / ╚═╝) that holds the cell, as its key types it (lower case);
// nullopt anywhere else.
std::optional<Key> BoxKeyAt(const Machine& machine, int row, int column);

// The text cell (from 1) under a device pixel of an area of area_w x area_h device pixels that
// shows the adapter's picture as Compose lays it; nullopt on the border.
struct Cell {
  int row = 0;
  int column = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};
std::optional<Cell> CellAt(Adapter adapter, int area_w, int area_h, int x, int y);

}  // namespace display::browser
