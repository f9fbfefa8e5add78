#include "display/frontends/window/window_keys.h"

#include <optional>

#include "display/cp437.h"
#include "display/keys.h"

namespace display::window {
namespace {

using keys::Modifier;
using keys::Special;

// The character the US layout types, unshifted, at a position of the main block (0 if none).
char UsCharacterAt(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return static_cast<char>('a' + (scancode - SDL_SCANCODE_A));
  }
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
    return static_cast<char>('1' + (scancode - SDL_SCANCODE_1));
  }
  switch (scancode) {
    case SDL_SCANCODE_0:
      return '0';
    case SDL_SCANCODE_MINUS:
      return '-';
    case SDL_SCANCODE_EQUALS:
      return '=';
    case SDL_SCANCODE_LEFTBRACKET:
      return '[';
    case SDL_SCANCODE_RIGHTBRACKET:
      return ']';
    case SDL_SCANCODE_BACKSLASH:
      return '\\';
    case SDL_SCANCODE_NONUSHASH:
      return '\\';  // the ISO keyboard's key in the same place
    case SDL_SCANCODE_SEMICOLON:
      return ';';
    case SDL_SCANCODE_APOSTROPHE:
      return '\'';
    case SDL_SCANCODE_GRAVE:
      return '`';
    case SDL_SCANCODE_COMMA:
      return ',';
    case SDL_SCANCODE_PERIOD:
      return '.';
    case SDL_SCANCODE_SLASH:
      return '/';
    case SDL_SCANCODE_SPACE:
      return ' ';
    default:
      return 0;
  }
}

// The keys with an extended code of their own; keypad keys only where they act as cursor keys.
std::optional<Special> SpecialAt(SDL_Scancode scancode, bool keypad_moves) {
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
    return static_cast<Special>(static_cast<int>(Special::kF1) + (scancode - SDL_SCANCODE_F1));
  }
  switch (scancode) {
    case SDL_SCANCODE_UP:
      return Special::kUp;
    case SDL_SCANCODE_DOWN:
      return Special::kDown;
    case SDL_SCANCODE_LEFT:
      return Special::kLeft;
    case SDL_SCANCODE_RIGHT:
      return Special::kRight;
    case SDL_SCANCODE_HOME:
      return Special::kHome;
    case SDL_SCANCODE_END:
      return Special::kEnd;
    case SDL_SCANCODE_PAGEUP:
      return Special::kPageUp;
    case SDL_SCANCODE_PAGEDOWN:
      return Special::kPageDown;
    case SDL_SCANCODE_INSERT:
      return Special::kInsert;
    case SDL_SCANCODE_DELETE:
      return Special::kDelete;
    default:
      break;
  }
  if (!keypad_moves) return std::nullopt;
  switch (scancode) {
    case SDL_SCANCODE_KP_8:
      return Special::kUp;
    case SDL_SCANCODE_KP_2:
      return Special::kDown;
    case SDL_SCANCODE_KP_4:
      return Special::kLeft;
    case SDL_SCANCODE_KP_6:
      return Special::kRight;
    case SDL_SCANCODE_KP_7:
      return Special::kHome;
    case SDL_SCANCODE_KP_1:
      return Special::kEnd;
    case SDL_SCANCODE_KP_9:
      return Special::kPageUp;
    case SDL_SCANCODE_KP_3:
      return Special::kPageDown;
    case SDL_SCANCODE_KP_0:
      return Special::kInsert;
    case SDL_SCANCODE_KP_PERIOD:
      return Special::kDelete;
    case SDL_SCANCODE_KP_5:
      return Special::kCenter;
    default:
      return std::nullopt;
  }
}

bool IsKeypadDigitOrPoint(SDL_Scancode scancode) {
  return (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_0) ||
         scancode == SDL_SCANCODE_KP_PERIOD;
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

// The letter or digit a key stands for: the layout's where it types one, else the US one.
std::uint8_t LetterOf(SDL_Scancode scancode, SDL_Keycode keycode) {
  if ((keycode >= 'a' && keycode <= 'z') || (keycode >= '0' && keycode <= '9')) {
    return static_cast<std::uint8_t>(keycode);
  }
  return static_cast<std::uint8_t>(UsCharacterAt(scancode));
}

// One UTF-8 code point from text, advancing pos; nullopt on a malformed sequence.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  int length = lead < 0x80         ? 1
               : (lead >> 5) == 6  ? 2
               : (lead >> 4) == 14 ? 3
               : (lead >> 3) == 30 ? 4
                                   : 0;
  if (length == 0 || pos + length > text.size()) {
    ++pos;
    return std::nullopt;
  }
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return std::nullopt;
    }
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  pos += length;
  return cp;
}

}  // namespace

std::uint8_t PcScanCode(SDL_Scancode scancode) {
  if (const char c = UsCharacterAt(scancode); c != 0) {
    return keys::ScanForCharacter(static_cast<std::uint8_t>(c));
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
    return static_cast<std::uint8_t>(0x3B + (scancode - SDL_SCANCODE_F1));
  }
  switch (scancode) {
    case SDL_SCANCODE_NONUSBACKSLASH:
      return 0x56;
    case SDL_SCANCODE_RETURN:
      return keys::kEnter;
    case SDL_SCANCODE_ESCAPE:
      return keys::kEsc;
    case SDL_SCANCODE_BACKSPACE:
      return keys::kBackspace;
    case SDL_SCANCODE_TAB:
      return keys::kTab;
    case SDL_SCANCODE_F11:
      return 0x57;
    case SDL_SCANCODE_F12:
      return 0x58;
    case SDL_SCANCODE_LSHIFT:
      return 0x2A;
    case SDL_SCANCODE_RSHIFT:
      return 0x36;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
      return 0x1D;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
      return 0x38;
    case SDL_SCANCODE_CAPSLOCK:
      return 0x3A;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return 0x45;
    case SDL_SCANCODE_SCROLLLOCK:
      return 0x46;
    case SDL_SCANCODE_PRINTSCREEN:
    case SDL_SCANCODE_KP_MULTIPLY:
      return 0x37;
    case SDL_SCANCODE_KP_MINUS:
      return 0x4A;
    case SDL_SCANCODE_KP_PLUS:
      return 0x4E;
    case SDL_SCANCODE_KP_DIVIDE:
      return 0x35;
    case SDL_SCANCODE_KP_ENTER:
      return keys::kEnter;
    case SDL_SCANCODE_KP_7:
    case SDL_SCANCODE_HOME:
      return 0x47;
    case SDL_SCANCODE_KP_8:
    case SDL_SCANCODE_UP:
      return 0x48;
    case SDL_SCANCODE_KP_9:
    case SDL_SCANCODE_PAGEUP:
      return 0x49;
    case SDL_SCANCODE_KP_4:
    case SDL_SCANCODE_LEFT:
      return 0x4B;
    case SDL_SCANCODE_KP_5:
      return 0x4C;
    case SDL_SCANCODE_KP_6:
    case SDL_SCANCODE_RIGHT:
      return 0x4D;
    case SDL_SCANCODE_KP_1:
    case SDL_SCANCODE_END:
      return 0x4F;
    case SDL_SCANCODE_KP_2:
    case SDL_SCANCODE_DOWN:
      return 0x50;
    case SDL_SCANCODE_KP_3:
    case SDL_SCANCODE_PAGEDOWN:
      return 0x51;
    case SDL_SCANCODE_KP_0:
    case SDL_SCANCODE_INSERT:
      return 0x52;
    case SDL_SCANCODE_KP_PERIOD:
    case SDL_SCANCODE_DELETE:
      return 0x53;
    default:
      return 0;
  }
}

KeyAction TranslateKeyDown(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t mod) {
  // Right Alt is AltGr on most layouts, which types characters: only left Alt makes Alt keys.
  const bool alt = (mod & KMOD_LALT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  const bool shift = (mod & KMOD_SHIFT) != 0;
  // As on the PC, Shift reverses Num Lock for the keypad's digits.
  const bool keypad_moves = ((mod & KMOD_NUM) == 0) != shift;

  switch (scancode) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:  // Ctrl+Scroll Lock is Break on the PC's keyboard
    case SDL_SCANCODE_PAUSE:       // Ctrl+Pause is Ctrl+Break; Pause alone buffers nothing
    case SDL_SCANCODE_PRINTSCREEN:
      return PressOnly();
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      if (alt) return KeyAction{KeyAction::Kind::kToggleFullscreen, {}};
      return Buffer(Key{static_cast<std::uint8_t>(ctrl ? 0x0A : 0x0D), keys::kEnter});
    case SDL_SCANCODE_ESCAPE:
      if (alt) return PressOnly();
      return Buffer(Key{0x1B, keys::kEsc});
    case SDL_SCANCODE_BACKSPACE:
      if (alt) return PressOnly();
      return Buffer(Key{static_cast<std::uint8_t>(ctrl ? 0x7F : 0x08), keys::kBackspace});
    case SDL_SCANCODE_TAB:
      if (alt || ctrl) return PressOnly();
      return Buffer(shift ? Key{0, keys::kTab} : Key{0x09, keys::kTab});
    default:
      break;
  }

  const bool keypad = IsKeypadDigitOrPoint(scancode);
  if (const auto special = SpecialAt(scancode, keypad_moves)) {
    // The BIOS looks at Alt first, then Ctrl, then Shift; Shift on the keypad only toggled it.
    const Modifier modifier = alt                  ? Modifier::kAlt
                              : ctrl               ? Modifier::kCtrl
                              : (shift && !keypad) ? Modifier::kShift
                                                   : Modifier::kNone;
    return BufferOrPress(keys::SpecialKey(*special, modifier));
  }
  const bool keypad_symbol =
      scancode == SDL_SCANCODE_KP_MINUS || scancode == SDL_SCANCODE_KP_PLUS ||
      scancode == SDL_SCANCODE_KP_MULTIPLY || scancode == SDL_SCANCODE_KP_DIVIDE;
  if (keypad || keypad_symbol) {
    // Alt with the keypad composed a code on the PC; here it only counts as a press.
    if (alt || ctrl) return PressOnly();
    return KeyAction{KeyAction::Kind::kText, {}};
  }

  const std::uint8_t scan = PcScanCode(scancode);
  if (scan == 0) return KeyAction{};  // no such key on the PC
  if (alt) {
    if (scancode == SDL_SCANCODE_SPACE) return Buffer(Key{' ', keys::kSpace});
    return BufferOrPress(keys::AltKey(LetterOf(scancode, keycode)));
  }
  if (ctrl) {
    const std::uint8_t letter = LetterOf(scancode, keycode);
    const bool is_letter = letter >= 'a' && letter <= 'z';
    std::optional<Key> key =
        keys::CtrlKey(is_letter ? letter : static_cast<std::uint8_t>(UsCharacterAt(scancode)));
    if (key) key->scan = scan;  // the scan code is the position's, whatever the layout
    return BufferOrPress(key);
  }
  return KeyAction{KeyAction::Kind::kText, {}};
}

std::vector<KeyAction> TranslateText(std::string_view utf8, std::uint8_t scan) {
  std::vector<KeyAction> actions;
  std::size_t pos = 0;
  bool first = true;
  while (pos < utf8.size()) {
    const std::optional<char32_t> cp = NextCodePoint(utf8, pos);
    if (!cp) continue;
    const std::optional<std::uint8_t> code = UnicodeToCp437(*cp);
    if (!code || *code == 0) {
      actions.push_back(PressOnly());
    } else {
      const std::uint8_t key_scan = first && scan != 0 ? scan : keys::ScanForCharacter(*code);
      actions.push_back(Buffer(Key{*code, key_scan}));
    }
    first = false;
  }
  return actions;
}

KeyAction KeyTranslator::KeyDown(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t mod) {
  const KeyAction action = TranslateKeyDown(scancode, keycode, mod);
  swallow_text_ = action.kind != KeyAction::Kind::kText;
  text_scan_ = action.kind == KeyAction::Kind::kText ? PcScanCode(scancode) : 0;
  return action;
}

std::vector<KeyAction> KeyTranslator::Text(std::string_view utf8) {
  if (swallow_text_) {
    swallow_text_ = false;
    return {};
  }
  std::vector<KeyAction> actions = TranslateText(utf8, text_scan_);
  text_scan_ = 0;
  return actions;
}

}  // namespace display::window
