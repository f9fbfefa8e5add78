#include "display/frontends/browser/browser_input.h"

#include <array>
#include <optional>
#include <utility>

#include "display/cp437.h"
#include "display/keys.h"
#include "display/renderer.h"

namespace display::browser {
namespace {

using keys::Modifier;
using keys::Special;

// The character the US layout types, unshifted, at a position of the main block (0 if none).
char UsCharacterAt(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    return static_cast<char>(code[3] - 'A' + 'a');
  }
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
    return code[5];
  }
  static constexpr std::array<std::pair<std::string_view, char>, 13> kPunctuation = {{
      {"Minus", '-'},
      {"Equal", '='},
      {"BracketLeft", '['},
      {"BracketRight", ']'},
      {"Backslash", '\\'},
      {"Semicolon", ';'},
      {"Quote", '\''},
      {"Backquote", '`'},
      {"Comma", ','},
      {"Period", '.'},
      {"Slash", '/'},
      {"Space", ' '},
      {"IntlHash", '\\'},  // the ISO keyboard's key in the same place
  }};
  for (const auto& [name, c] : kPunctuation) {
    if (code == name) return c;
  }
  return 0;
}

std::optional<Special> FunctionKey(std::string_view code) {
  if (code.size() < 2 || code.size() > 3 || code[0] != 'F') return std::nullopt;
  int n = 0;
  for (char c : code.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 12) return std::nullopt;
  return static_cast<Special>(static_cast<int>(Special::kF1) + n - 1);
}

struct NamedSpecial {
  std::string_view code;
  Special special;
  std::uint8_t scan;
};

// The cursor block, and the keypad's keys where Num Lock makes them cursor keys.
constexpr std::array<NamedSpecial, 10> kCursorBlock = {{
    {"ArrowUp", Special::kUp, 0x48},
    {"ArrowDown", Special::kDown, 0x50},
    {"ArrowLeft", Special::kLeft, 0x4B},
    {"ArrowRight", Special::kRight, 0x4D},
    {"Home", Special::kHome, 0x47},
    {"End", Special::kEnd, 0x4F},
    {"PageUp", Special::kPageUp, 0x49},
    {"PageDown", Special::kPageDown, 0x51},
    {"Insert", Special::kInsert, 0x52},
    {"Delete", Special::kDelete, 0x53},
}};
constexpr std::array<NamedSpecial, 11> kKeypad = {{
    {"Numpad8", Special::kUp, 0x48},
    {"Numpad2", Special::kDown, 0x50},
    {"Numpad4", Special::kLeft, 0x4B},
    {"Numpad6", Special::kRight, 0x4D},
    {"Numpad7", Special::kHome, 0x47},
    {"Numpad1", Special::kEnd, 0x4F},
    {"Numpad9", Special::kPageUp, 0x49},
    {"Numpad3", Special::kPageDown, 0x51},
    {"Numpad0", Special::kInsert, 0x52},
    {"NumpadDecimal", Special::kDelete, 0x53},
    {"Numpad5", Special::kCenter, 0x4C},
}};

const NamedSpecial* Find(std::string_view code, const auto& table) {
  for (const NamedSpecial& entry : table) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

bool IsModifierOrLock(std::string_view code) {
  static constexpr std::array<std::string_view, 11> kCodes = {
      "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft",    "AltRight",
      "CapsLock",  "NumLock",    "ScrollLock",  "Pause",        "PrintScreen"};
  for (std::string_view c : kCodes) {
    if (code == c) return true;
  }
  return false;
}

bool IsKeypadSymbol(std::string_view code) {
  return code == "NumpadAdd" || code == "NumpadSubtract" || code == "NumpadMultiply" ||
         code == "NumpadDivide";
}

// The scan code of a key the PC has that is not a cursor, keypad or function key.
std::uint8_t ScanOfMainKey(std::string_view code) {
  if (const char c = UsCharacterAt(code); c != 0) {
    return keys::ScanForCharacter(static_cast<std::uint8_t>(c));
  }
  if (code == "IntlBackslash") return 0x56;
  if (code == "NumpadAdd") return 0x4E;
  if (code == "NumpadSubtract") return 0x4A;
  if (code == "NumpadMultiply") return 0x37;
  if (code == "NumpadDivide") return 0x35;
  return 0;
}

KeyAction Buffer(Key key) {
  return KeyAction{KeyAction::Kind::kKey, key};
}
KeyAction PressOnly() {
  return KeyAction{KeyAction::Kind::kPressOnly, {}};
}
KeyAction BufferOrPress(std::optional<Key> key) {
  return key ? Buffer(*key) : PressOnly();
}

// One code point, when the text is exactly one (KeyboardEvent.key names keys with longer words).
std::optional<char32_t> SingleCodePoint(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  const std::size_t length = lead < 0x80         ? 1
                             : (lead >> 5) == 6  ? 2
                             : (lead >> 4) == 14 ? 3
                             : (lead >> 3) == 30 ? 4
                                                 : 0;
  if (length == 0 || length != text.size()) return std::nullopt;
  char32_t cp = length == 1 ? lead : lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(i) & 0x3Fu);
  }
  return cp;
}

// The typed character with the position's scan code; a character that code page 437 lacks (or
// a dead key, which types nothing yet) is still a press.
KeyAction Typed(std::string_view key, std::uint8_t scan) {
  const std::optional<char32_t> cp = SingleCodePoint(key);
  if (!cp) return PressOnly();
  const std::optional<std::uint8_t> code = UnicodeToCp437(*cp);
  if (!code || *code == 0) return PressOnly();
  return Buffer(Key{*code, scan != 0 ? scan : keys::ScanForCharacter(*code)});
}

// The letter or digit a key stands for: the layout's where it types one, else the US one.
std::uint8_t LetterOf(std::string_view code, std::string_view key) {
  if (key.size() == 1) {
    const char c = key[0] >= 'A' && key[0] <= 'Z' ? static_cast<char>(key[0] - 'A' + 'a') : key[0];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return static_cast<std::uint8_t>(c);
  }
  return static_cast<std::uint8_t>(UsCharacterAt(code));
}

}  // namespace

KeyAction TranslateKey(std::string_view code, std::string_view key, KeyModifiers modifiers) {
  const bool alt = modifiers.alt, ctrl = modifiers.ctrl, shift = modifiers.shift;

  if (IsModifierOrLock(code)) return PressOnly();
  if (code == "Enter" || code == "NumpadEnter") {
    if (alt) return KeyAction{KeyAction::Kind::kToggleFullscreen, {}};
    return Buffer(Key{static_cast<std::uint8_t>(ctrl ? 0x0A : 0x0D), keys::kEnter});
  }
  if (code == "F11" && !alt && !ctrl && !shift)
    return KeyAction{KeyAction::Kind::kToggleFullscreen, {}};
  if (code == "Escape") return alt ? PressOnly() : Buffer(Key{0x1B, keys::kEsc});
  if (code == "Backspace") {
    if (alt) return PressOnly();
    return Buffer(Key{static_cast<std::uint8_t>(ctrl ? 0x7F : 0x08), keys::kBackspace});
  }
  if (code == "Tab") {
    if (alt || ctrl) return PressOnly();
    return Buffer(shift ? Key{0, keys::kTab} : Key{0x09, keys::kTab});
  }

  // The BIOS looks at Alt first, then Ctrl, then Shift; Shift on the keypad only toggles Num Lock.
  const auto special_key = [&](Special special, bool keypad) {
    const Modifier modifier = alt                  ? Modifier::kAlt
                              : ctrl               ? Modifier::kCtrl
                              : (shift && !keypad) ? Modifier::kShift
                                                   : Modifier::kNone;
    return BufferOrPress(keys::SpecialKey(special, modifier));
  };
  if (const auto function = FunctionKey(code)) return special_key(*function, false);
  if (const NamedSpecial* entry = Find(code, kCursorBlock)) {
    return special_key(entry->special, false);
  }
  if (const NamedSpecial* entry = Find(code, kKeypad)) {
    // As on the PC, Shift reverses Num Lock for the keypad's digits.
    const bool keypad_moves = !modifiers.num_lock != shift;
    if (keypad_moves) return special_key(entry->special, true);
    // Alt with the keypad composed a code on the PC; here it only counts as a press.
    if (alt || ctrl) return PressOnly();
    return Typed(key, entry->scan);
  }

  const std::uint8_t scan = ScanOfMainKey(code);
  if (scan == 0) return KeyAction{};  // no such key on the PC
  if (IsKeypadSymbol(code)) {
    if (alt || ctrl) return PressOnly();
    return Typed(key, scan);
  }
  if (alt) {
    if (code == "Space") return Buffer(Key{' ', keys::kSpace});
    return BufferOrPress(keys::AltKey(LetterOf(code, key)));
  }
  if (ctrl) {
    const std::uint8_t letter = LetterOf(code, key);
    const bool is_letter = letter >= 'a' && letter <= 'z';
    std::optional<Key> ctrl_key =
        keys::CtrlKey(is_letter ? letter : static_cast<std::uint8_t>(UsCharacterAt(code)));
    if (ctrl_key) ctrl_key->scan = scan;  // the scan code is the position's, whatever the layout
    return BufferOrPress(ctrl_key);
  }
  return Typed(key, scan);
}

bool IsBrowserShortcut(std::string_view code, std::string_view key, KeyModifiers modifiers) {
  if (code == "F5") return true;                   // reload
  if (modifiers.alt && code == "F4") return true;  // close the window
  if (!modifiers.ctrl || modifiers.alt) return false;
  if (code == "F4") return true;  // close the tab
  // The browser follows the layout's letter; the US position covers a layout typing none.
  const std::uint8_t letter = LetterOf(code, key);
  return letter == 'r' || letter == 'w' || letter == 'q';
}

std::optional<Key> BoxKeyAt(const Machine& machine, int row, int column) {
  const auto at = [&](int r, int c) -> std::uint8_t {
    if (r < 1 || r > kRows || c < 1 || c > kColumns) return 0;
    return machine.CharAt(r, c);
  };
  for (int top = row - 2; top <= row; ++top) {
    for (int left = column - 2; left <= column; ++left) {
      const bool framed = at(top, left) == 0xC9 && at(top, left + 1) == 0xCD &&
                          at(top, left + 2) == 0xBB && at(top + 1, left) == 0xBA &&
                          at(top + 1, left + 2) == 0xBA && at(top + 2, left) == 0xC8 &&
                          at(top + 2, left + 1) == 0xCD && at(top + 2, left + 2) == 0xBC;
      const std::uint8_t letter = at(top + 1, left + 1);
      if (framed && letter >= 'A' && letter <= 'Z') {
        return keys::CharacterKey(static_cast<std::uint8_t>(letter - 'A' + 'a'));
      }
    }
  }
  return std::nullopt;
}

std::optional<Cell> CellAt(Adapter adapter, int area_w, int area_h, int x, int y) {
  const int picture_w = PictureWidth(adapter), picture_h = PictureHeight(adapter);
  const Placement p = PlacePicture(area_w, area_h, picture_w, picture_h);
  if (x < p.x || y < p.y || x >= p.x + p.width || y >= p.y + p.height) return std::nullopt;
  const int px = (x - p.x) / p.scale.x, py = (y - p.y) / p.scale.y;
  return Cell{py / (picture_h / kRows) + 1, px / (picture_w / kColumns) + 1};
}

}  // namespace display::browser
