// The keys as terminals send them without the kitty keyboard: control codes, Alt as an ESC
// before the key, and the CSI and SS3 sequences of terminal emulators, video terminals and the
// text console (cursor keys, F1-F12, the editing keypad, the application keypad), with their
// modifier parameters, as the PC's keys.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "display/frontends/terminal/key_sequence.h"

namespace display::terminal::input {

inline constexpr std::uint8_t kCtrlC = 0x03;  // Ctrl+Break

// The PC key of a control code (Backspace, Ctrl+letter and the like) typed alone.
Key ControlCodeKey(std::uint8_t code);
// Alt+Esc, as terminals send it: two ESCs.
Key AltEsc();
// Alt with a character, as terminals send it: ESC and the character.
void EmitAlt(std::uint8_t c, std::vector<KeyEvent>& out);

// The modifier parameter of CSI sequences, 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8), as the PC's.
keys::Modifier ModifierFromParameter(int parameter);
// The key a final byte names, shared by CSI and SS3 (cursor keys, F1-F4, keypad 5).
std::optional<keys::Special> FindLetter(char final);
// The key of "CSI n ~" by its number, with the Shift that some numbers stand for.
void ReadTildeKey(int number, Sequence& seq);

// An SS3 key: the application keypad, then the letters shared with CSI.
void ReadSs3Key(const Parameters& p, char final, Sequence& seq);
// A CSI key in the legacy forms: the tilde keys (a modifier in the final byte too), Shift+Tab,
// the letters; nothing where the final names none of them.
void ReadLegacyCsiKey(const Parameters& p, char final, Sequence& seq);

}  // namespace display::terminal::input
