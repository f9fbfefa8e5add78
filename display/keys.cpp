#include "display/keys.h"

#include <array>

namespace display::keys {
namespace {

// For each special key: scan code alone, with Shift, with Ctrl, with Alt (0: none).
struct Codes {
  std::uint8_t plain, shift, ctrl, alt;
};
constexpr std::array<Codes, 23> kSpecial = {{
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x53, 0x93, 0xA3},  // Del
    {0x4C, 0x4C, 0x8F, 0x00},  // keypad 5
}};

// Scan codes by ASCII character, US layout; shifted characters share their key's code.
constexpr auto kScanByChar = [] {
  std::array<std::uint8_t, 128> table{};
  const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  const std::uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; rows[r][i] != 0; ++i) {
      table[static_cast<std::uint8_t>(rows[r][i])] = static_cast<std::uint8_t>(first[r] + i);
      table[static_cast<std::uint8_t>(shifted[r][i])] = static_cast<std::uint8_t>(first[r] + i);
    }
  }
  table[' '] = kSpace;
  table[27] = kEsc;
  table[8] = kBackspace;
  table[127] = kBackspace;
  table[9] = kTab;
  table[13] = kEnter;
  table[10] = kEnter;
  // Ctrl with a letter types codes 1-26 on that letter's key.
  for (int c = 1; c <= 26; ++c) {
    if (c != 8 && c != 9 && c != 10 && c != 13) table[c] = table['a' + c - 1];
  }
  return table;
}();

}  // namespace

std::optional<Key> SpecialKey(Special key, Modifier modifier) {
  const Codes& codes = kSpecial[static_cast<int>(key)];
  std::uint8_t scan = 0;
  switch (modifier) {
    case Modifier::kNone: scan = codes.plain; break;
    case Modifier::kShift: scan = codes.shift; break;
    case Modifier::kCtrl: scan = codes.ctrl; break;
    case Modifier::kAlt: scan = codes.alt; break;
  }
  if (scan == 0) return std::nullopt;
  if (key == Special::kCenter && modifier == Modifier::kNone) return Key{'5', 0x4C};
  return Key{0, scan};
}

std::uint8_t ScanForCharacter(std::uint8_t character) {
  return character < 128 ? kScanByChar[character] : 0;
}

Key CharacterKey(std::uint8_t character) { return Key{character, ScanForCharacter(character)}; }

std::optional<Key> AltKey(std::uint8_t character) {
  if (character >= 'A' && character <= 'Z') character = static_cast<std::uint8_t>(character + 32);
  if (character >= 'a' && character <= 'z') return Key{0, kScanByChar[character]};
  if (character >= '1' && character <= '9') {
    return Key{0, static_cast<std::uint8_t>(0x78 + character - '1')};
  }
  if (character == '0') return Key{0, 0x81};
  if (character == '-') return Key{0, 0x82};
  if (character == '=') return Key{0, 0x83};
  return std::nullopt;
}

std::optional<Key> CtrlKey(std::uint8_t character) {
  if (character >= 'A' && character <= 'Z') character = static_cast<std::uint8_t>(character + 32);
  if (character >= 'a' && character <= 'z') {
    return Key{static_cast<std::uint8_t>(character - 'a' + 1), kScanByChar[character]};
  }
  switch (character) {
    case '[': return Key{0x1B, kScanByChar['[']};
    case '\\': return Key{0x1C, kScanByChar['\\']};
    case ']': return Key{0x1D, kScanByChar[']']};
    case '6': return Key{0x1E, kScanByChar['6']};
    case '-': return Key{0x1F, kScanByChar['-']};
    case '2': return Key{0x00, kScanByChar['2']};
    case ' ': return Key{' ', kSpace};
    default: return std::nullopt;
  }
}

}  // namespace display::keys
