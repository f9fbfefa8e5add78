#include "display/frontends/window/window_keys.h"

#include <optional>
#include <utility>

#include "display/cp437.h"
#include "display/keys.h"

namespace display::window {
namespace {

using keys::Modifier;

// The PC's key at an SDL scancode (SDL's scancodes are the USB HID usages), or nullptr.
const keys::PcKey* KeyAt(SDL_Scancode scancode) {
  return keys::KeyByHid(static_cast<std::uint16_t>(scancode));
}

// The letter or digit a key stands for: the layout's where it types one, else the US one.
std::uint8_t LetterOf(const keys::PcKey& key, SDL_Keycode keycode) {
  if ((keycode >= 'a' && keycode <= 'z') || (keycode >= '0' && keycode <= '9')) {
    return static_cast<std::uint8_t>(keycode);
  }
  return keys::UsCharacter(&key);
}

// A key that waited for its text in vain: the layout's plain character for the key (SDL's
// keycode, a code point; for the keypad its digit), in code page 437, with the key's scan code.
KeyAction WithoutText(SDL_Scancode scancode, SDL_Keycode keycode) {
  const keys::PcKey* key = KeyAt(scancode);
  const std::uint8_t scan = key == nullptr ? 0 : key->scan;
  std::optional<std::uint8_t> code;
  if (keycode > 0 && (keycode & SDLK_SCANCODE_MASK) == 0) {
    code = UnicodeToCp437(static_cast<char32_t>(keycode));
  } else if (key != nullptr && key->kind == keys::KeyKind::kKeypad) {
    if (const auto digit = key->Word(Modifier::kShift)) code = digit->character;
  }
  if (!code || *code == 0) return KeyAction::PressOnly();
  return KeyAction::Buffer(Key{*code, scan});
}

}  // namespace

std::uint8_t PcScanCode(SDL_Scancode scancode) {
  const keys::PcKey* key = KeyAt(scancode);
  return key == nullptr ? 0 : key->scan;
}

ScanKey PcScanKey(SDL_Scancode scancode) {
  const keys::PcKey* key = KeyAt(scancode);
  return key == nullptr ? ScanKey{} : key->Scan();
}

KeyAction TranslateKeyDown(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t mod) {
  const keys::PcKey* key = KeyAt(scancode);
  if (key == nullptr) return KeyAction{};  // no such key on the PC
  // Right Alt is AltGr on most layouts, which types characters: only left Alt makes Alt keys.
  const keys::Held held{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_LALT) != 0,
                        (mod & KMOD_NUM) != 0};
  const keys::BiosPress press = keys::BiosPressOf(*key, held, LetterOf(*key, keycode));
  if (const std::optional<KeyAction> action = keys::ActionOf(press)) return *action;
  // A dead key is a press of its own; the character it composes comes with the next key's text.
  // (SDL gives some dead keys no character: their keycode is the bare scancode mark.)
  if (key->kind == keys::KeyKind::kCharacter && keycode == SDLK_SCANCODE_MASK)
    return KeyAction::PressOnly();
  return KeyAction{KeyAction::Kind::kText, {}};
}

std::vector<KeyAction> TranslateText(std::string_view utf8, std::uint8_t scan) {
  std::vector<KeyAction> actions;
  std::size_t pos = 0;
  bool first = true;
  while (pos < utf8.size()) {
    const std::optional<char32_t> cp = NextUtf8(utf8, pos);
    if (!cp) continue;
    const std::optional<std::uint8_t> code = UnicodeToCp437(*cp);
    if (!code || *code == 0) {
      actions.push_back(KeyAction::PressOnly());
    } else {
      const std::uint8_t key_scan = first && scan != 0 ? scan : keys::ScanForCharacter(*code);
      actions.push_back(KeyAction::Buffer(Key{*code, key_scan}));
    }
    first = false;
  }
  return actions;
}

KeyAction KeyTranslator::KeyDown(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t mod) {
  if (const keys::PcKey* key = KeyAt(scancode);
      key != nullptr && chord_.Make(key->Scan()) == Chord::kNothing) {
    swallow_text_ = true;
    text_scan_ = 0;
    unanswered_.reset();
    return KeyAction{};
  }
  const KeyAction action = TranslateKeyDown(scancode, keycode, mod);
  swallow_text_ = action.kind != KeyAction::Kind::kText;
  text_scan_ = action.kind == KeyAction::Kind::kText ? PcScanCode(scancode) : 0;
  unanswered_.reset();
  if (action.kind == KeyAction::Kind::kText) {
    unanswered_ = WithoutText(scancode, keycode);
    waiting_scancode_ = scancode;
    waiting_mod_ = mod;
  }
  return action;
}

KeyAction KeyTranslator::KeyUp(SDL_Scancode scancode) {
  const keys::PcKey* key = KeyAt(scancode);
  if (key == nullptr || chord_.Break(key->Scan()) != Chord::kLonePress) return KeyAction{};
  return KeyAction::PressOnly();
}

std::optional<KeyAction> KeyTranslator::Unanswered(const DeadKeyTest& is_dead) {
  std::optional<KeyAction> action = std::exchange(unanswered_, std::nullopt);
  if (!action) return action;
  // Its text, should it come after all, is the press already counted.
  swallow_text_ = true;
  // A dead key gives no text either: a press of its own, whose character the next key composes.
  if (is_dead && is_dead(waiting_scancode_, waiting_mod_)) return KeyAction::PressOnly();
  return action;
}

std::vector<KeyAction> KeyTranslator::Text(std::string_view utf8) {
  if (swallow_text_) {
    swallow_text_ = false;
    return {};
  }
  std::vector<KeyAction> actions = TranslateText(utf8, text_scan_);
  text_scan_ = 0;
  unanswered_.reset();
  return actions;
}

}  // namespace display::window
