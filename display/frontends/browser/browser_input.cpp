#include "display/frontends/browser/browser_input.h"

#include <optional>

#include "display/cp437.h"
#include "display/keys.h"
#include "display/renderer.h"

namespace display::browser {
namespace {

// One code point, when the text is exactly one (KeyboardEvent.key names keys with longer words).
std::optional<char32_t> SingleCodePoint(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t pos = 0;
  const std::optional<char32_t> cp = NextUtf8(text, pos);
  if (pos != text.size()) return std::nullopt;
  return cp;
}

// The typed character with the position's scan code; a character that code page 437 lacks (or
// a dead key, which types nothing yet) is still a press.
KeyAction Typed(std::string_view key, std::uint8_t scan) {
  const std::optional<char32_t> cp = SingleCodePoint(key);
  if (!cp) return KeyAction::PressOnly();
  const std::optional<std::uint8_t> code = UnicodeToCp437(*cp);
  if (!code || *code == 0) return KeyAction::PressOnly();
  return KeyAction::Buffer(Key{*code, scan != 0 ? scan : keys::ScanForCharacter(*code)});
}

// The letter or digit a key stands for: the layout's where it types one, else the US one.
std::uint8_t LetterOf(const keys::PcKey* pc, std::string_view key) {
  if (key.size() == 1) {
    const char c = key[0] >= 'A' && key[0] <= 'Z' ? static_cast<char>(key[0] - 'A' + 'a') : key[0];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return static_cast<std::uint8_t>(c);
  }
  return keys::UsCharacter(pc);
}

}  // namespace

KeyAction TranslateKey(std::string_view code, std::string_view key, KeyModifiers modifiers) {
  const keys::PcKey* pc = keys::KeyByCode(code);
  if (pc == nullptr) return KeyAction{};  // no such key on the PC
  const KeyAction fullscreen{KeyAction::Kind::kToggleFullscreen, {}};
  // F11 toggles full screen as the browser's own F11 would, but through the page.
  if (code == "F11" && !modifiers.shift && !modifiers.ctrl && !modifiers.alt) return fullscreen;
  const keys::BiosPress press = keys::BiosPressOf(*pc, modifiers, LetterOf(pc, key));
  if (const std::optional<KeyAction> action = keys::ActionOf(press)) return *action;
  return Typed(key, pc->scan);
}

KeyAction PageKeys::KeyDown(std::string_view code, std::string_view key, KeyModifiers modifiers) {
  const keys::PcKey* pc = keys::KeyByCode(code);
  if (pc != nullptr && chord_.Make(pc->Scan()) == Chord::kNothing) return KeyAction{};
  return TranslateKey(code, key, modifiers);
}

KeyAction PageKeys::KeyUp(std::string_view code) {
  const keys::PcKey* pc = keys::KeyByCode(code);
  if (pc == nullptr || chord_.Break(pc->Scan()) != Chord::kLonePress) return KeyAction{};
  return KeyAction::PressOnly();
}

bool IsBrowserShortcut(std::string_view code, std::string_view key, KeyModifiers modifiers) {
  if (code == "F5") return true;                   // reload
  if (modifiers.alt && code == "F4") return true;  // close the window
  if (!modifiers.ctrl || modifiers.alt) return false;
  if (code == "F4") return true;  // close the tab
  // The browser follows the layout's letter; the US position covers a layout typing none.
  const std::uint8_t letter = LetterOf(keys::KeyByCode(code), key);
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
