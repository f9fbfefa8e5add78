#include "display/keys.h"

#include <algorithm>
#include <array>

namespace display::keys {
namespace {

using enum KeyKind;
using enum Special;

// kitty's private-use key codes for the keys that type no character.
constexpr std::uint32_t kKittyInsert = 57348;
constexpr std::uint32_t kKittyF1 = 57364;
constexpr std::uint32_t kKittyLeftShift = 57441;
constexpr std::uint32_t kKittyRightShift = 57447;

constexpr std::uint16_t kHidBackslash = 0x31;
constexpr std::uint16_t kHidNonUsHash = 0x32;

constexpr BiosWord Ext(std::uint8_t scan) {
  return static_cast<BiosWord>(scan << 8);
}

// A letter key: its character, the capital with Shift, the control code with Ctrl, extended
// with Alt.
constexpr PcKey Letter(std::string_view code, char letter, std::uint8_t scan) {
  const auto word = [scan](int character) { return static_cast<BiosWord>(scan << 8 | character); };
  return {code,
          static_cast<std::uint16_t>(0x04 + letter - 'a'),
          static_cast<std::uint32_t>(letter),
          scan,
          kCharacter,
          word(letter),
          word(letter - 32),
          word(letter - 'a' + 1),
          word(0)};
}

// A function key: extended codes only (F11 and F12 have new ones, not their position's).
constexpr PcKey Function(std::string_view code, int n, std::uint8_t scan, std::uint8_t plain,
                         std::uint8_t shift, std::uint8_t ctrl, std::uint8_t alt) {
  return {code,
          static_cast<std::uint16_t>(0x3A + n - 1),
          kKittyF1 + static_cast<std::uint32_t>(n - 1),
          scan,
          kFunction,
          Ext(plain),
          Ext(shift),
          Ext(ctrl),
          Ext(alt),
          static_cast<Special>(static_cast<int>(kF1) + n - 1)};
}

// The keys that send a prefix byte before their scan code: E0 for the enhanced keyboard's grey
// keys and right-hand twins, E1 for Pause.
constexpr PcKey E0(PcKey key) {
  key.prefix = kPrefixE0;
  return key;
}
constexpr PcKey E1(PcKey key) {
  key.prefix = kPrefixE1;
  return key;
}

// clang-format off
constexpr std::array kKeys = std::to_array<PcKey>({
    // code            HID   kitty  scan  kind        plain   shift   ctrl    alt
    {"Escape",         0x29, 27,    0x01, kControl,   0x011B, 0x011B, 0x011B, 0x0100},
    {"Digit1",         0x1E, '1',   0x02, kCharacter, 0x0231, 0x0221, 0,      0x7800},
    {"Digit2",         0x1F, '2',   0x03, kCharacter, 0x0332, 0x0340, 0x0300, 0x7900},
    {"Digit3",         0x20, '3',   0x04, kCharacter, 0x0433, 0x0423, 0,      0x7A00},
    {"Digit4",         0x21, '4',   0x05, kCharacter, 0x0534, 0x0524, 0,      0x7B00},
    {"Digit5",         0x22, '5',   0x06, kCharacter, 0x0635, 0x0625, 0,      0x7C00},
    {"Digit6",         0x23, '6',   0x07, kCharacter, 0x0736, 0x075E, 0x071E, 0x7D00},
    {"Digit7",         0x24, '7',   0x08, kCharacter, 0x0837, 0x0826, 0,      0x7E00},
    {"Digit8",         0x25, '8',   0x09, kCharacter, 0x0938, 0x092A, 0,      0x7F00},
    {"Digit9",         0x26, '9',   0x0A, kCharacter, 0x0A39, 0x0A28, 0,      0x8000},
    {"Digit0",         0x27, '0',   0x0B, kCharacter, 0x0B30, 0x0B29, 0,      0x8100},
    {"Minus",          0x2D, '-',   0x0C, kCharacter, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {"Equal",          0x2E, '=',   0x0D, kCharacter, 0x0D3D, 0x0D2B, 0,      0x8300},
    {"Backspace",      0x2A, 127,   0x0E, kControl,   0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {"Tab",            0x2B, 9,     0x0F, kControl,   0x0F09, 0x0F00, 0,      0xA500},
    Letter("KeyQ", 'q', 0x10), Letter("KeyW", 'w', 0x11), Letter("KeyE", 'e', 0x12),
    Letter("KeyR", 'r', 0x13), Letter("KeyT", 't', 0x14), Letter("KeyY", 'y', 0x15),
    Letter("KeyU", 'u', 0x16), Letter("KeyI", 'i', 0x17), Letter("KeyO", 'o', 0x18),
    Letter("KeyP", 'p', 0x19),
    {"BracketLeft",    0x2F, '[',   0x1A, kCharacter, 0x1A5B, 0x1A7B, 0x1A1B, 0},
    {"BracketRight",   0x30, ']',   0x1B, kCharacter, 0x1B5D, 0x1B7D, 0x1B1D, 0},
    {"Enter",          0x28, 13,    0x1C, kControl,   0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {"ControlLeft",    0xE0, 57442, 0x1D, kModifier,  0,      0,      0,      0},
    Letter("KeyA", 'a', 0x1E), Letter("KeyS", 's', 0x1F), Letter("KeyD", 'd', 0x20),
    Letter("KeyF", 'f', 0x21), Letter("KeyG", 'g', 0x22), Letter("KeyH", 'h', 0x23),
    Letter("KeyJ", 'j', 0x24), Letter("KeyK", 'k', 0x25), Letter("KeyL", 'l', 0x26),
    {"Semicolon",      0x33, ';',   0x27, kCharacter, 0x273B, 0x273A, 0,      0},
    {"Quote",          0x34, '\'',  0x28, kCharacter, 0x2827, 0x2822, 0,      0},
    {"Backquote",      0x35, '`',   0x29, kCharacter, 0x2960, 0x297E, 0,      0},
    {"ShiftLeft",      0xE1, kKittyLeftShift, 0x2A, kModifier, 0, 0,  0,      0},
    {"Backslash",      0x31, '\\',  0x2B, kCharacter, 0x2B5C, 0x2B7C, 0x2B1C, 0},
    Letter("KeyZ", 'z', 0x2C), Letter("KeyX", 'x', 0x2D), Letter("KeyC", 'c', 0x2E),
    Letter("KeyV", 'v', 0x2F), Letter("KeyB", 'b', 0x30), Letter("KeyN", 'n', 0x31),
    Letter("KeyM", 'm', 0x32),
    {"Comma",          0x36, ',',   0x33, kCharacter, 0x332C, 0x333C, 0,      0},
    {"Period",         0x37, '.',   0x34, kCharacter, 0x342E, 0x343E, 0,      0},
    {"Slash",          0x38, '/',   0x35, kCharacter, 0x352F, 0x353F, 0,      0},
    {"ShiftRight",     0xE5, kKittyRightShift, 0x36, kModifier, 0, 0, 0,      0},
    {"NumpadMultiply", 0x55, 57411, 0x37, kKeypad,    0x372A, 0x372A, 0,      0},
    {"AltLeft",        0xE2, 57443, 0x38, kModifier,  0,      0,      0,      0},
    {"Space",          0x2C, ' ',   0x39, kCharacter, 0x3920, 0x3920, 0x3920, 0x3920},
    {"CapsLock",       0x39, 57358, 0x3A, kLock,      0,      0,      0,      0},
    Function("F1", 1, 0x3B, 0x3B, 0x54, 0x5E, 0x68),
    Function("F2", 2, 0x3C, 0x3C, 0x55, 0x5F, 0x69),
    Function("F3", 3, 0x3D, 0x3D, 0x56, 0x60, 0x6A),
    Function("F4", 4, 0x3E, 0x3E, 0x57, 0x61, 0x6B),
    Function("F5", 5, 0x3F, 0x3F, 0x58, 0x62, 0x6C),
    Function("F6", 6, 0x40, 0x40, 0x59, 0x63, 0x6D),
    Function("F7", 7, 0x41, 0x41, 0x5A, 0x64, 0x6E),
    Function("F8", 8, 0x42, 0x42, 0x5B, 0x65, 0x6F),
    Function("F9", 9, 0x43, 0x43, 0x5C, 0x66, 0x70),
    Function("F10", 10, 0x44, 0x44, 0x5D, 0x67, 0x71),
    {"NumLock",        0x53, 57360, 0x45, kLock,      0,      0,      0,      0},
    {"ScrollLock",     0x47, 57359, 0x46, kLock,      0,      0,      0,      0},
    // The keypad with Num Lock off; Shift (or Num Lock) gives its digit.   special  kitty moving
    {"Numpad7",        0x5F, 57406, 0x47, kKeypad,    0x4700, 0x4737, 0x7700, 0, kHome,     57423},
    {"Numpad8",        0x60, 57407, 0x48, kKeypad,    0x4800, 0x4838, 0x8D00, 0, kUp,       57419},
    {"Numpad9",        0x61, 57408, 0x49, kKeypad,    0x4900, 0x4939, 0x8400, 0, kPageUp,   57421},
    {"NumpadSubtract", 0x56, 57412, 0x4A, kKeypad,    0x4A2D, 0x4A2D, 0,      0},
    {"Numpad4",        0x5C, 57403, 0x4B, kKeypad,    0x4B00, 0x4B34, 0x7300, 0, kLeft,     57417},
    // Keypad 5 has nothing to move; alone it types its 5.
    {"Numpad5",        0x5D, 57404, 0x4C, kKeypad,    0x4C35, 0x4C35, 0x8F00, 0, kCenter,   57427},
    {"Numpad6",        0x5E, 57405, 0x4D, kKeypad,    0x4D00, 0x4D36, 0x7400, 0, kRight,    57418},
    {"NumpadAdd",      0x57, 57413, 0x4E, kKeypad,    0x4E2B, 0x4E2B, 0,      0},
    {"Numpad1",        0x59, 57400, 0x4F, kKeypad,    0x4F00, 0x4F31, 0x7500, 0, kEnd,      57424},
    {"Numpad2",        0x5A, 57401, 0x50, kKeypad,    0x5000, 0x5032, 0x9100, 0, kDown,     57420},
    {"Numpad3",        0x5B, 57402, 0x51, kKeypad,    0x5100, 0x5133, 0x7600, 0, kPageDown, 57422},
    {"Numpad0",        0x62, 57399, 0x52, kKeypad,    0x5200, 0x5230, 0x9200, 0, kInsert,   57425},
    {"NumpadDecimal",  0x63, 57409, 0x53, kKeypad,    0x5300, 0x532E, 0x9300, 0, kDelete,   57426},
    // The 102nd key of the ISO keyboard: the US PC's BIOS has no character for it.
    {"IntlBackslash",  0x64, 0,     0x56, kCharacter, 0,      0,      0,      0},
    Function("F11", 11, 0x57, 0x85, 0x87, 0x89, 0x8B),
    Function("F12", 12, 0x58, 0x86, 0x88, 0x8A, 0x8C),
    // The enhanced keyboard's keys that send E0 before a scan code of the keys above.
    E0({"NumpadEnter",    0x58, 57414, 0x1C, kKeypad,    0x1C0D, 0x1C0D, 0x1C0A, 0}),
    E0({"ControlRight",   0xE4, 57448, 0x1D, kModifier,  0,      0,      0,      0}),
    E0({"NumpadDivide",   0x54, 57410, 0x35, kKeypad,    0x352F, 0x352F, 0,      0}),
    E0({"PrintScreen",    0x46, 57361, 0x37, kSystem,    0,      0,      0,      0}),
    E0({"AltRight",       0xE6, 57449, 0x38, kModifier,  0,      0,      0,      0}),
    E0({"Home",           0x4A, 57356, 0x47, kCursor,    0x4700, 0x4700, 0x7700, 0x9700, kHome}),
    E0({"ArrowUp",        0x52, 57352, 0x48, kCursor,    0x4800, 0x4800, 0x8D00, 0x9800, kUp}),
    E0({"PageUp",         0x4B, 57354, 0x49, kCursor,    0x4900, 0x4900, 0x8400, 0x9900, kPageUp}),
    E0({"ArrowLeft",      0x50, 57350, 0x4B, kCursor,    0x4B00, 0x4B00, 0x7300, 0x9B00, kLeft}),
    E0({"ArrowRight",     0x4F, 57351, 0x4D, kCursor,    0x4D00, 0x4D00, 0x7400, 0x9D00, kRight}),
    E0({"End",            0x4D, 57357, 0x4F, kCursor,    0x4F00, 0x4F00, 0x7500, 0x9F00, kEnd}),
    E0({"ArrowDown",      0x51, 57353, 0x50, kCursor,    0x5000, 0x5000, 0x9100, 0xA000, kDown}),
    E0({"PageDown",       0x4E, 57355, 0x51, kCursor,    0x5100, 0x5100, 0x7600, 0xA100, kPageDown}),
    E0({"Insert",         0x49, kKittyInsert, 0x52, kCursor, 0x5200, 0x5200, 0x9200, 0xA200, kInsert}),
    E0({"Delete",         0x4C, 57349, 0x53, kCursor,    0x5300, 0x5300, 0x9300, 0xA300, kDelete}),
    // Pause sends E1 1D 45 and no scan code of its own; with Ctrl it is Break.
    E1({"Pause",          0x48, 57362, 0,    kSystem,    0,      0,      0,      0}),
    // The 104-key keyboard's Windows and Menu keys: the BIOS buffers nothing for them; like
    // Shift, Ctrl and Alt, alone they are a press at their release.
    E0({"MetaLeft",       0xE3, 57444, 0x5B, kModifier,  0,      0,      0,      0}),
    E0({"MetaRight",      0xE7, 57450, 0x5C, kModifier,  0,      0,      0,      0}),
    E0({"ContextMenu",    0x65, 57363, 0x5D, kModifier,  0,      0,      0,      0}),
});
// clang-format on

constexpr std::uint8_t CharOf(BiosWord word) {
  return static_cast<std::uint8_t>(word & 0xFF);
}
constexpr std::uint8_t ScanOf(BiosWord word) {
  return static_cast<std::uint8_t>(word >> 8);
}

// Scan codes by ASCII character: the key that types it alone or with Shift; then the control
// codes of Ctrl with Enter (line feed), Backspace (DEL) and the letters.
constexpr auto kScanByChar = [] {
  std::array<std::uint8_t, 128> table{};
  for (const PcKey& key : kKeys) {
    if (key.kind != kCharacter && key.kind != kControl) continue;
    for (const BiosWord word : {key.plain, key.shift}) {
      if (word != 0 && CharOf(word) != 0 && table[CharOf(word)] == 0) {
        table[CharOf(word)] = ScanOf(word);
      }
    }
  }
  for (const PcKey& key : kKeys) {
    const bool letter = CharOf(key.plain) >= 'a' && CharOf(key.plain) <= 'z';
    if (key.kind != kControl && !letter) continue;
    if (key.ctrl != 0 && CharOf(key.ctrl) != 0 && table[CharOf(key.ctrl)] == 0) {
      table[CharOf(key.ctrl)] = ScanOf(key.ctrl);
    }
  }
  return table;
}();

// (The lookups use std::find_if: the browser build's C++ library has no std::ranges algorithms.)

// The main block's key that types `character` alone (a lower-case letter for letters).
const PcKey* KeyTyping(std::uint8_t character) {
  if (character >= 'A' && character <= 'Z') character = static_cast<std::uint8_t>(character + 32);
  const auto* it = std::find_if(kKeys.begin(), kKeys.end(), [character](const PcKey& key) {
    return key.kind == kCharacter && key.plain != 0 && CharOf(key.plain) == character;
  });
  return it == kKeys.end() ? nullptr : &*it;
}

}  // namespace

Modifier BiosModifier(bool shift, bool ctrl, bool alt) {
  return alt ? Modifier::kAlt : ctrl ? Modifier::kCtrl : shift ? Modifier::kShift : Modifier::kNone;
}

std::optional<Key> PcKey::Word(Modifier modifier) const {
  BiosWord word = 0;
  switch (modifier) {
    case Modifier::kNone:
      word = plain;
      break;
    case Modifier::kShift:
      word = shift;
      break;
    case Modifier::kCtrl:
      word = ctrl;
      break;
    case Modifier::kAlt:
      word = alt;
      break;
  }
  if (word == 0) return std::nullopt;
  return Key{CharOf(word), ScanOf(word)};
}

ScanKey PcKey::Scan() const {
  // Pause sends E1, then Ctrl's code and Num Lock's.
  constexpr std::uint8_t kPauseCode = 0x45;
  return ScanKey{prefix == kPrefixE1 ? kPauseCode : scan, prefix};
}

std::span<const PcKey> AllKeys() {
  return kKeys;
}

const PcKey* KeyByHid(std::uint16_t usage) {
  if (usage == kHidNonUsHash) usage = kHidBackslash;  // the same place on an ISO keyboard
  const auto* it = std::find_if(kKeys.begin(), kKeys.end(),
                                [usage](const PcKey& key) { return key.hid == usage; });
  return it == kKeys.end() ? nullptr : &*it;
}

const PcKey* KeyByCode(std::string_view code) {
  const auto* it = std::find_if(kKeys.begin(), kKeys.end(),
                                [code](const PcKey& key) { return key.code == code; });
  return it == kKeys.end() ? nullptr : &*it;
}

const PcKey* KeyByKitty(std::uint32_t kitty) {
  if (kitty == 0) return nullptr;
  const auto* it = std::find_if(kKeys.begin(), kKeys.end(), [kitty](const PcKey& key) {
    return key.kitty == kitty || key.kitty_moving == kitty;
  });
  return it == kKeys.end() ? nullptr : &*it;
}

std::optional<Key> SpecialKey(Special key, Modifier modifier) {
  // The grey keys carry the special keys' codes; the keypad only keypad 5's, which has no grey
  // twin.
  const KeyKind kind = key == kCenter ? kKeypad : key <= kF12 ? kFunction : kCursor;
  const auto* it = std::find_if(kKeys.begin(), kKeys.end(), [&](const PcKey& row) {
    return row.kind == kind && row.special == key;
  });
  return it->Word(modifier);
}

std::uint8_t ScanForCharacter(std::uint8_t character) {
  return character < 128 ? kScanByChar[character] : 0;
}

Key CharacterKey(std::uint8_t character) {
  return Key{character, ScanForCharacter(character)};
}

std::optional<Key> AltKey(std::uint8_t character) {
  const PcKey* key = KeyTyping(character);
  // Alt makes extended keys of the letters, the digits and - =; elsewhere the BIOS gives none.
  if (key == nullptr || key->alt == 0 || CharOf(key->alt) != 0) return std::nullopt;
  return key->Word(Modifier::kAlt);
}

std::uint8_t UsCharacter(const PcKey* key) {
  if (key == nullptr || key->kind != KeyKind::kCharacter || key->plain == 0) return 0;
  return key->Word(Modifier::kNone)->character;
}

namespace {

// Ctrl with a key that types `character` unshifted on a US keyboard: a letter gives its control
// code (1-26) with the letter's scan code; [ \ ] 6 - give 27-31, 2 gives code 0 (an extended
// key 0x03), Space stays a space; nullopt where the BIOS gives nothing.
std::optional<Key> CtrlKey(std::uint8_t character) {
  const PcKey* key = KeyTyping(character);
  if (key == nullptr) return std::nullopt;
  return key->Word(Modifier::kCtrl);
}

// Alt (which wins over Ctrl) or Ctrl with a key of the main block, as the BIOS buffers it:
// `letter` is the letter or digit the user's layout puts on the key (else the US character);
// Ctrl with a non-letter goes by the key's US character, and the scan code stays the key's
// position whatever the layout. nullopt where the BIOS buffers nothing.
std::optional<Key> AltOrCtrlKey(const PcKey& key, bool alt, std::uint8_t letter) {
  if (alt) {
    if (key.scan == kSpace) return Key{' ', kSpace};
    return AltKey(letter);
  }
  const bool is_letter = letter >= 'a' && letter <= 'z';
  std::optional<Key> ctrl_key = CtrlKey(is_letter ? letter : UsCharacter(&key));
  if (ctrl_key) ctrl_key->scan = key.scan;
  return ctrl_key;
}

}  // namespace

BiosPress BiosPressOf(const PcKey& key, Held held, std::uint8_t letter) {
  using Kind = BiosPress::Kind;
  const auto buffered = [](std::optional<Key> word) {
    return word ? BiosPress{Kind::kKey, *word} : BiosPress{};
  };
  const Modifier modifier = BiosModifier(held.shift, held.ctrl, held.alt);
  switch (key.kind) {
    case kModifier:
    case kLock:    // Ctrl+Scroll Lock is Break on the PC's keyboard
    case kSystem:  // Ctrl+Pause is Ctrl+Break; Pause alone buffers nothing
      return BiosPress{};
    case kControl:
      if (held.alt && key.scan == kEnter) return BiosPress{Kind::kAltEnter, {}};
      return buffered(key.Word(modifier));
    case kFunction:
    case kCursor:
      return buffered(key.Word(modifier));
    case kKeypad: {
      if (key.scan == kEnter) {  // the keypad's Enter is Enter, Alt+Enter included
        if (held.alt) return BiosPress{Kind::kAltEnter, {}};
        return buffered(key.Word(modifier));
      }
      // With Num Lock off (Shift reverses it, as on the PC) the digits move the cursor, and
      // Shift is no modifier of its own there.
      const bool keypad_moves = !held.num_lock != held.shift;
      if (key.special && keypad_moves) {
        return buffered(
            SpecialKey(*key.special, modifier == Modifier::kShift ? Modifier::kNone : modifier));
      }
      // Alt with the keypad composed a code on the PC; here it only counts as a press.
      if (held.alt || held.ctrl) return BiosPress{};
      return BiosPress{Kind::kLayout, {}};
    }
    case kCharacter:
      break;
  }
  if (held.alt || held.ctrl) return buffered(AltOrCtrlKey(key, held.alt, letter));
  return BiosPress{Kind::kLayout, {}};
}

std::optional<KeyAction> ActionOf(const BiosPress& press) {
  switch (press.kind) {
    case BiosPress::Kind::kKey:
      return KeyAction::Buffer(press.key);
    case BiosPress::Kind::kNoKey:
      return KeyAction::PressOnly();
    case BiosPress::Kind::kAltEnter:
      return KeyAction{KeyAction::Kind::kToggleFullscreen, {}};
    case BiosPress::Kind::kLayout:
      break;
  }
  return std::nullopt;
}

}  // namespace display::keys
