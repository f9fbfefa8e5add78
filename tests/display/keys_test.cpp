// The one key table: each key's scan code and BIOS buffer words as the PC's keyboard tables give
// them, and the names that USB HID, the browser and the kitty keyboard protocol give it.
#include "display/keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace display::keys {
namespace {

// Checks the key table from both ends: a hand-written list of keys is looked up by name and
// compared field by field, then the table itself is walked to see that no name is used twice. The
// lookups by code, HID usage and kitty number must lead back to the same table entry, so the tests
// compare pointers. Numbers that stand for a key under a second name, numbers with no key, and the
// order of precedence among modifiers are tested apart. The two Hex functions turn key words into
// text, so that a failed comparison can be read against the table.
std::string Hex(std::optional<Key> key) {
  if (!key) return "none";
  // Two bytes print as four hex digits, which with the terminator take five of the eight
  // characters.
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X", key->scan, key->character);
  return text;
}

// The low byte of a word is the character and the high byte the scan code, so 0x1E61 becomes
// Key{0x61, 0x1E} and prints as "1E61". Zero means that the key gives no word, and prints as
// "none".
std::string Hex(BiosWord word) {
  return word == 0
             ? "none"
             : Hex(Key{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)});
}

// A zero in the last four columns says that the key gives no word with that modifier; a zero in
// the kitty column says that it has no kitty number.
TEST(KeyTable, KeysAsThePcAndTheOtherSourcesNameThem) {
  struct Case {
    const char* code;
    std::uint16_t hid;
    std::uint32_t kitty;
    std::uint8_t scan;
    BiosWord plain, shift, ctrl, alt;
  };
  // clang-format off
  const Case cases[] = {
      // code             HID   kitty  scan  plain   shift   ctrl    alt
      {"KeyA",            0x04, 97,    0x1E, 0x1E61, 0x1E41, 0x1E01, 0x1E00},
      {"KeyQ",            0x14, 113,   0x10, 0x1071, 0x1051, 0x1011, 0x1000},
      {"KeyM",            0x10, 109,   0x32, 0x326D, 0x324D, 0x320D, 0x3200},
      {"KeyZ",            0x1D, 122,   0x2C, 0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},
      {"Digit1",          0x1E, 49,    0x02, 0x0231, 0x0221, 0,      0x7800},
      {"Digit2",          0x1F, 50,    0x03, 0x0332, 0x0340, 0x0300, 0x7900},
      {"Digit6",          0x23, 54,    0x07, 0x0736, 0x075E, 0x071E, 0x7D00},
      {"Digit0",          0x27, 48,    0x0B, 0x0B30, 0x0B29, 0,      0x8100},
      {"Minus",           0x2D, 45,    0x0C, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
      {"Equal",           0x2E, 61,    0x0D, 0x0D3D, 0x0D2B, 0,      0x8300},
      {"BracketLeft",     0x2F, 91,    0x1A, 0x1A5B, 0x1A7B, 0x1A1B, 0},
      {"Backslash",       0x31, 92,    0x2B, 0x2B5C, 0x2B7C, 0x2B1C, 0},
      {"Semicolon",       0x33, 59,    0x27, 0x273B, 0x273A, 0,      0},
      {"Backquote",       0x35, 96,    0x29, 0x2960, 0x297E, 0,      0},
      {"Slash",           0x38, 47,    0x35, 0x352F, 0x353F, 0,      0},
      {"Space",           0x2C, 32,    0x39, 0x3920, 0x3920, 0x3920, 0x3920},
      {"Escape",          0x29, 27,    0x01, 0x011B, 0x011B, 0x011B, 0x0100},
      {"Backspace",       0x2A, 127,   0x0E, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
      {"Tab",             0x2B, 9,     0x0F, 0x0F09, 0x0F00, 0,      0xA500},
      {"Enter",           0x28, 13,    0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
      {"F1",              0x3A, 57364, 0x3B, 0x3B00, 0x5400, 0x5E00, 0x6800},
      {"F10",             0x43, 57373, 0x44, 0x4400, 0x5D00, 0x6700, 0x7100},
      {"F11",             0x44, 57374, 0x57, 0x8500, 0x8700, 0x8900, 0x8B00},
      {"F12",             0x45, 57375, 0x58, 0x8600, 0x8800, 0x8A00, 0x8C00},
      {"ArrowUp",         0x52, 57352, 0x48, 0x4800, 0x4800, 0x8D00, 0x9800},
      {"ArrowLeft",       0x50, 57350, 0x4B, 0x4B00, 0x4B00, 0x7300, 0x9B00},
      {"Home",            0x4A, 57356, 0x47, 0x4700, 0x4700, 0x7700, 0x9700},
      {"PageDown",        0x4E, 57355, 0x51, 0x5100, 0x5100, 0x7600, 0xA100},
      {"Insert",          0x49, 57348, 0x52, 0x5200, 0x5200, 0x9200, 0xA200},
      {"Delete",          0x4C, 57349, 0x53, 0x5300, 0x5300, 0x9300, 0xA300},
      {"Numpad7",         0x5F, 57406, 0x47, 0x4700, 0x4737, 0x7700, 0},
      {"Numpad2",         0x5A, 57401, 0x50, 0x5000, 0x5032, 0x9100, 0},
      {"Numpad0",         0x62, 57399, 0x52, 0x5200, 0x5230, 0x9200, 0},
      {"NumpadDecimal",   0x63, 57409, 0x53, 0x5300, 0x532E, 0x9300, 0},
      {"NumpadSubtract",  0x56, 57412, 0x4A, 0x4A2D, 0x4A2D, 0,      0},
      {"NumpadAdd",       0x57, 57413, 0x4E, 0x4E2B, 0x4E2B, 0,      0},
      {"NumpadMultiply",  0x55, 57411, 0x37, 0x372A, 0x372A, 0,      0},
      {"NumpadDivide",    0x54, 57410, 0x35, 0x352F, 0x352F, 0,      0},
      {"NumpadEnter",     0x58, 57414, 0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0},
      {"ShiftLeft",       0xE1, 57441, 0x2A, 0,      0,      0,      0},
      {"ShiftRight",      0xE5, 57447, 0x36, 0,      0,      0,      0},
      {"ControlLeft",     0xE0, 57442, 0x1D, 0,      0,      0,      0},
      {"ControlRight",    0xE4, 57448, 0x1D, 0,      0,      0,      0},
      {"AltLeft",         0xE2, 57443, 0x38, 0,      0,      0,      0},
      {"AltRight",        0xE6, 57449, 0x38, 0,      0,      0,      0},
      {"CapsLock",        0x39, 57358, 0x3A, 0,      0,      0,      0},
      {"NumLock",         0x53, 57360, 0x45, 0,      0,      0,      0},
      {"ScrollLock",      0x47, 57359, 0x46, 0,      0,      0,      0},
      {"PrintScreen",     0x46, 57361, 0x37, 0,      0,      0,      0},
      {"IntlBackslash",   0x64, 0,     0x56, 0,      0,      0,      0},
      {"MetaLeft",        0xE3, 57444, 0x5B, 0,      0,      0,      0},
      {"MetaRight",       0xE7, 57450, 0x5C, 0,      0,      0,      0},
      {"ContextMenu",     0x65, 57363, 0x5D, 0,      0,      0,      0},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Adds the key's name to any failure below, since the checks themselves show only numbers.
    SCOPED_TRACE(c.code);
    const PcKey* key = KeyByCode(c.code);
    // An ASSERT because the lines below dereference the pointer; a missing key ends the whole
    // test, with the later rows unchecked.
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->hid, c.hid);
    EXPECT_EQ(key->kitty, c.kitty);
    EXPECT_EQ(key->scan, c.scan);
    // Compared as text so that a failure shows 1E61 and not the decimal 7777.
    EXPECT_EQ(Hex(key->Word(Modifier::kNone)), Hex(c.plain));
    EXPECT_EQ(Hex(key->Word(Modifier::kShift)), Hex(c.shift));
    EXPECT_EQ(Hex(key->Word(Modifier::kCtrl)), Hex(c.ctrl));
    EXPECT_EQ(Hex(key->Word(Modifier::kAlt)), Hex(c.alt));
    // Compares addresses: the lookup by usage must return the very entry that the lookup by name
    // found, not an equal one.
    EXPECT_EQ(KeyByHid(c.hid), key);
    // Zero marks a key without a kitty number, as IntlBackslash here, and looking up zero finds
    // nothing.
    if (c.kitty != 0) {
      EXPECT_EQ(KeyByKitty(c.kitty), key);
    }
  }
}

// insert().second is false when the value was already in the set, so a repeated name fails at the
// second key that carries it.
TEST(KeyTable, EachNameBelongsToOneKey) {
  std::set<std::string_view> codes;
  std::set<std::uint16_t> usages;
  std::set<std::uint32_t> kitty;
  // Taken by reference, because the address of key is compared with what the lookups return; a
  // copy would have another address.
  for (const PcKey& key : AllKeys()) {
    EXPECT_TRUE(codes.insert(key.code).second) << key.code;
    EXPECT_TRUE(usages.insert(key.hid).second) << key.code;
    // Both kitty numbers go into one set, so one key's moving number may not equal another key's
    // plain number either. Zeros are skipped, as a missing number may repeat.
    for (const std::uint32_t code : {key.kitty, key.kitty_moving}) {
      if (code != 0) {
        EXPECT_TRUE(kitty.insert(code).second) << key.code;
      }
    }
    EXPECT_EQ(KeyByCode(key.code), &key);
    EXPECT_EQ(KeyByHid(key.hid), &key);
  }
  // The PC's 104 keys and the ISO keyboard's 105th.
  EXPECT_EQ(AllKeys().size(), 105U);
}

// These numbers are not the main ones of their keys: Backslash has usage 0x31 in the table above,
// yet 0x32 must find it too.
TEST(KeyTable, LookupsOfOtherNames) {
  // The ISO keyboard's key left of Enter sits where the US backslash is.
  EXPECT_EQ(KeyByHid(0x32), KeyByCode("Backslash"));
  // kitty names the keypad's moving keys apart from its digits.
  EXPECT_EQ(KeyByKitty(57423), KeyByCode("Numpad7"));        // KP_HOME
  EXPECT_EQ(KeyByKitty(57417), KeyByCode("Numpad4"));        // KP_LEFT
  EXPECT_EQ(KeyByKitty(57427), KeyByCode("Numpad5"));        // KP_BEGIN
  EXPECT_EQ(KeyByKitty(57426), KeyByCode("NumpadDecimal"));  // KP_DELETE
  // Keys the PC's keyboard lacks.
  EXPECT_EQ(KeyByCode("F13"), nullptr);
  EXPECT_EQ(KeyByHid(0x68), nullptr);     // F13
  EXPECT_EQ(KeyByKitty(57445), nullptr);  // LEFT_HYPER
  // Zero must find nothing, although entries without a kitty number hold zero in that field.
  EXPECT_EQ(KeyByKitty(0), nullptr);
}

// The arguments are shift, ctrl and alt in that order. One modifier is chosen even when several
// are held: with all three down the answer is Alt.
TEST(KeyTable, TheBiosTakesAltThenCtrlThenShift) {
  EXPECT_EQ(BiosModifier(false, false, false), Modifier::kNone);
  EXPECT_EQ(BiosModifier(true, false, false), Modifier::kShift);
  EXPECT_EQ(BiosModifier(true, true, false), Modifier::kCtrl);
  EXPECT_EQ(BiosModifier(true, true, true), Modifier::kAlt);
  EXPECT_EQ(BiosModifier(false, true, true), Modifier::kAlt);
}

}  // namespace
}  // namespace display::keys
