// The chord rule over the bytes a PC keyboard sends (scan-code set 1): which makes and breaks
// are presses. Each case is a sequence of bytes as the keyboard sends it for what a user does,
// and the presses expected of it: K for a key's press, L for a lone modifier's, in order.
#include "display/chord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/keys.h"

namespace display {
namespace {

std::string PressesOf(ChordRule& rule, const std::vector<std::uint8_t>& bytes) {
  std::string presses;
  for (const std::uint8_t byte : bytes) {
    switch (rule.Feed(byte)) {
      case Chord::kNothing:
        break;
      case Chord::kKeyPress:
        presses += 'K';
        break;
      case Chord::kLonePress:
        presses += 'L';
        break;
    }
  }
  return presses;
}

TEST(ChordRule, PressesOfScanCodeSequences) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* presses;
  };
  // Make codes: A 1E, C 2E, X 2D, Enter 1C, Tab 0F, Caps Lock 3A; Shift 2A / 36, Ctrl 1D and
  // E0 1D, Alt 38 and E0 38, Windows E0 5B / E0 5C, Menu E0 5D; a break is the make | 0x80.
  const Case cases[] = {
      {"a key: its make", {0x1E, 0x9E}, "K"},
      {"a held key repeats: each make", {0x1E, 0x1E, 0x1E, 0x9E}, "KKK"},
      {"a lone Shift: at its release", {0x2A, 0xAA}, "L"},
      {"the right Shift", {0x36, 0xB6}, "L"},
      {"a lone Ctrl", {0x1D, 0x9D}, "L"},
      {"the right Ctrl", {0xE0, 0x1D, 0xE0, 0x9D}, "L"},
      {"a lone Alt", {0x38, 0xB8}, "L"},
      {"the right Alt (AltGr)", {0xE0, 0x38, 0xE0, 0xB8}, "L"},
      {"the left Windows key", {0xE0, 0x5B, 0xE0, 0xDB}, "L"},
      {"the right Windows key", {0xE0, 0x5C, 0xE0, 0xDC}, "L"},
      {"the Menu key", {0xE0, 0x5D, 0xE0, 0xDD}, "L"},
      {"Shift held while it repeats is still alone", {0x2A, 0x2A, 0x2A, 0x2A, 0xAA}, "L"},
      {"a capital X: one press", {0x2A, 0x2D, 0xAD, 0xAA}, "K"},
      {"Shift let go before the X", {0x2A, 0x2D, 0xAA, 0xAD}, "K"},
      {"Shift repeats around the X", {0x2A, 0x2A, 0x2D, 0x2A, 0xAD, 0x2A, 0xAA}, "K"},
      {"Ctrl+C: one press", {0x1D, 0x2E, 0xAE, 0x9D}, "K"},
      {"Windows+A: one press", {0xE0, 0x5B, 0x1E, 0x9E, 0xE0, 0xDB}, "K"},
      {"Ctrl then Shift, Shift up first: Shift alone since it went down",
       {0x1D, 0x2A, 0xAA, 0x9D},
       "L"},
      {"Ctrl then Shift, Ctrl up first: Shift alone since it went down",
       {0x1D, 0x2A, 0x9D, 0xAA},
       "L"},
      {"Ctrl+Alt+Shift: the last one down", {0x1D, 0x38, 0x2A, 0xAA, 0xB8, 0x9D}, "L"},
      {"Shift, then Shift again after a letter", {0x2A, 0x1E, 0x9E, 0xAA, 0x2A, 0xAA}, "KL"},
      {"a break never seen made: the Enter that started the program", {0x9C}, ""},
      {"a modifier's break never seen made", {0xAA, 0x9D, 0xE0, 0xB8}, ""},
      {"Caps Lock is a key of its own", {0x3A, 0xBA}, "K"},
      {"Shift+Caps Lock", {0x2A, 0x3A, 0xBA, 0xAA}, "K"},
      // The grey keys with Num Lock on, or with Shift held: the shifts the keyboard fakes.
      {"grey Up with Num Lock on", {0xE0, 0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0xAA}, "K"},
      {"Shift+grey Up: the fake Shift break is not Shift's",
       {0x2A, 0xE0, 0xAA, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0x2A, 0xAA},
       "K"},
      {"right Shift+grey Insert",
       {0x36, 0xE0, 0xB6, 0xE0, 0x52, 0xE0, 0xD2, 0xE0, 0x36, 0xB6},
       "K"},
      {"a lone Shift around fake shifts only", {0x2A, 0xE0, 0xAA, 0xE0, 0x2A, 0xAA}, "L"},
      {"Print Screen", {0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA}, "K"},
      {"grey / with Shift", {0x2A, 0xE0, 0xAA, 0xE0, 0x35, 0xE0, 0xB5, 0xE0, 0x2A, 0xAA}, "K"},
      // Pause sends its make and break at once, with Ctrl's and Num Lock's codes inside.
      {"Pause: one press", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, "K"},
      {"Pause is not Ctrl: a lone Ctrl around it is no longer alone",
       {0x1D, 0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x9D},
       "K"},
      {"Pause, then Ctrl alone", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1D, 0x9D}, "KL"},
      {"Ctrl+Break", {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}, "K"},
      {"Alt+Print Screen (SysRq)", {0x38, 0x54, 0xD4, 0xB8}, "K"},
      // The controller's own bytes are no keys and end no chord.
      {"acknowledge and overrun bytes", {0xFA, 0x00, 0xFF, 0xFE}, ""},
      {"a lone Shift across an acknowledge", {0x2A, 0xFA, 0xAA}, "L"},
      {"an overrun drops a pending prefix", {0xE0, 0xFF, 0x1D, 0x9D}, "L"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChordRule rule;
    EXPECT_EQ(PressesOf(rule, c.bytes), c.presses);
  }
}

TEST(ChordRule, AModifierHeldWhenTheFocusGoesIsNothingWhenItComesUp) {
  // Alt+Tab: the Tab goes to the desktop, and so do the keys until the focus comes back.
  ChordRule rule;
  EXPECT_EQ(PressesOf(rule, {0x38}), "");
  rule.LoseFocus();
  EXPECT_EQ(PressesOf(rule, {0xB8}), "");
  // Afterwards the rule is as new: Alt alone is a press again.
  EXPECT_EQ(PressesOf(rule, {0x38, 0xB8}), "L");
  // A modifier that went down before the focus went and comes up after it went again.
  EXPECT_EQ(PressesOf(rule, {0x2A}), "");
  rule.LoseFocus();
  EXPECT_EQ(PressesOf(rule, {0x1E, 0x9E, 0xAA}), "K");
}

TEST(ChordRule, TheKeyTableNamesTheKeysAsTheKeyboardSendsThem) {
  struct Case {
    const char* code;
    std::uint8_t scan;
    std::uint8_t prefix;
    bool modifier;
  };
  const Case cases[] = {
      {"KeyA", 0x1E, 0, false},           {"Enter", 0x1C, 0, false},
      {"NumpadEnter", 0x1C, 0xE0, false}, {"ShiftLeft", 0x2A, 0, true},
      {"ShiftRight", 0x36, 0, true},      {"ControlLeft", 0x1D, 0, true},
      {"ControlRight", 0x1D, 0xE0, true}, {"AltLeft", 0x38, 0, true},
      {"AltRight", 0x38, 0xE0, true},     {"MetaLeft", 0x5B, 0xE0, true},
      {"MetaRight", 0x5C, 0xE0, true},    {"ContextMenu", 0x5D, 0xE0, true},
      {"ArrowUp", 0x48, 0xE0, false},     {"Numpad8", 0x48, 0, false},
      {"Delete", 0x53, 0xE0, false},      {"NumpadDivide", 0x35, 0xE0, false},
      {"PrintScreen", 0x37, 0xE0, false}, {"Pause", 0x45, 0xE1, false},
      {"NumLock", 0x45, 0, false},        {"CapsLock", 0x3A, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const keys::PcKey* key = keys::KeyByCode(c.code);
    ASSERT_NE(key, nullptr);
    const ScanKey scan = key->Scan();
    EXPECT_EQ(scan.code, c.scan);
    EXPECT_EQ(scan.prefix, c.prefix);
    EXPECT_EQ(IsChordModifier(scan), c.modifier);
  }
}

}  // namespace
}  // namespace display
