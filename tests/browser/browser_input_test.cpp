// The page's keys and taps against the keys the PC's BIOS puts in its buffer.
#include "display/frontends/browser/browser_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/program.h"
#include "support/run.h"

namespace display::browser {
namespace {

using Kind = KeyAction::Kind;

// Turns an action into text, so that a failed comparison can be read: K('a', 0x1E) becomes "key
// 97/0x1E". For the other kinds the key is left out, so two such actions match here whatever key
// they carry.
std::string Describe(const KeyAction& a) {
  // Indexed by the numeric value of the kind, so the order here must follow that of the
  // enumerators.
  const char* kinds[] = {"nothing", "key", "press only", "toggle full screen"};
  std::string out = kinds[static_cast<int>(a.kind)];
  if (a.kind == Kind::kKey) {
    char text[16];
    std::snprintf(text, sizeof text, " %d/0x%02X", a.key.character, a.key.scan);
    out += text;
  }
  return out;
}

// A character of 0 marks a key that is told by its scan code alone, such as F1 or an arrow.
KeyAction K(std::uint8_t character, std::uint8_t scan) {
  return {Kind::kKey, Key{character, scan}};
}
const KeyAction kPress{Kind::kPressOnly, {}};
const KeyAction kNothing{Kind::kNothing, {}};
const KeyAction kFullscreen{Kind::kToggleFullscreen, {}};

constexpr KeyModifiers kNone{};
constexpr KeyModifiers kShift{.shift = true};
constexpr KeyModifiers kCtrl{.ctrl = true};
constexpr KeyModifiers kAlt{.alt = true};
constexpr KeyModifiers kNumLock{.num_lock = true};

// Each case gives the browser's code for the key's place, its key value and the modifiers. The
// place decides the scan code and the key value the character: a z typed at KeyY is 'z' with 0x15.
// A modifier alone gives a press here, straight from TranslateKey; PageKeys, tested below, holds
// that press back until the key comes up.
TEST(BrowserKeys, KeyEventsAsTheBiosBuffersThem) {
  struct Case {
    const char* what;
    const char* code;
    const char* key;
    KeyModifiers modifiers;
    KeyAction expected;
  };
  // Modifiers can change either half of the pair. Ctrl turns c into 3, its place in the alphabet,
  // and keeps scan code 0x2E; Alt makes the character 0. On F1 it is the scan code that moves,
  // from 0x3B to 0x54, 0x5E or 0x68. Characters beyond ASCII arrive as UTF-8 and are looked up in
  // code page 437, where é is 0x82.
  const Case cases[] = {
      {"a", "KeyA", "a", kNone, K('a', 0x1E)},
      {"Shift+a", "KeyA", "A", kShift, K('A', 0x1E)},
      {"c", "KeyC", "c", kNone, K('c', 0x2E)},
      {"space", "Space", " ", kNone, K(' ', 0x39)},
      {"1", "Digit1", "1", kNone, K('1', 0x02)},
      {"Enter", "Enter", "Enter", kNone, K(0x0D, 0x1C)},
      {"Ctrl+Enter", "Enter", "Enter", kCtrl, K(0x0A, 0x1C)},
      {"Esc", "Escape", "Escape", kNone, K(0x1B, 0x01)},
      // The enhanced keyboard's BIOS gives Alt with Esc, Backspace and Tab extended codes.
      {"Alt+Esc", "Escape", "Escape", kAlt, K(0, 0x01)},
      {"Alt+Backspace", "Backspace", "Backspace", kAlt, K(0, 0x0E)},
      {"Alt+Tab", "Tab", "Tab", kAlt, K(0, 0xA5)},
      {"Backspace", "Backspace", "Backspace", kNone, K(0x08, 0x0E)},
      {"Tab", "Tab", "Tab", kNone, K(0x09, 0x0F)},
      {"Shift+Tab", "Tab", "Tab", kShift, K(0, 0x0F)},
      {"F1", "F1", "F1", kNone, K(0, 0x3B)},
      {"Shift+F1", "F1", "F1", kShift, K(0, 0x54)},
      {"Ctrl+F1", "F1", "F1", kCtrl, K(0, 0x5E)},
      {"Alt+F1", "F1", "F1", kAlt, K(0, 0x68)},
      {"F10", "F10", "F10", kNone, K(0, 0x44)},
      {"F12", "F12", "F12", kNone, K(0, 0x86)},
      {"Up", "ArrowUp", "ArrowUp", kNone, K(0, 0x48)},
      {"Shift+Up reads as Up", "ArrowUp", "ArrowUp", kShift, K(0, 0x48)},
      {"Ctrl+Left", "ArrowLeft", "ArrowLeft", kCtrl, K(0, 0x73)},
      {"Delete", "Delete", "Delete", kNone, K(0, 0x53)},
      {"keypad 8, Num Lock off", "Numpad8", "ArrowUp", kNone, K(0, 0x48)},
      {"keypad 8, Num Lock on", "Numpad8", "8", kNumLock, K('8', 0x48)},
      {"keypad 8, Num Lock on, Shift",
       "Numpad8",
       "ArrowUp",
       {.shift = true, .num_lock = true},
       K(0, 0x48)},
      {"keypad +", "NumpadAdd", "+", kNumLock, K('+', 0x4E)},
      {"Alt+C", "KeyC", "c", kAlt, K(0, 0x2E)},
      {"Ctrl+C", "KeyC", "c", kCtrl, K(0x03, 0x2E)},
      {"Alt+space", "Space", " ", kAlt, K(' ', 0x39)},
      {"the German layout's z, at the US Y", "KeyY", "z", kNone, K('z', 0x15)},
      {"the French layout's é, at the US 2", "Digit2", "\xC3\xA9", kNone, K(0x82, 0x03)},
      {"AltGr+Q on the German layout types @", "KeyQ", "@", kNone, K('@', 0x10)},
      {"a character code page 437 lacks (€)", "KeyE", "\xE2\x82\xAC", kNone, kPress},
      {"a dead key", "BracketLeft", "Dead", kNone, kPress},
      {"lone Shift", "ShiftLeft", "Shift", kShift, kPress},
      {"lone right Ctrl", "ControlRight", "Control", kCtrl, kPress},
      {"lone Alt", "AltLeft", "Alt", kAlt, kPress},
      {"Caps Lock", "CapsLock", "CapsLock", kNone, kPress},
      {"Alt+Enter", "Enter", "Enter", kAlt, kFullscreen},
      {"F11", "F11", "F11", kNone, kFullscreen},
      {"the left Windows key", "MetaLeft", "Meta", kNone, kPress},
      {"the right Windows key", "MetaRight", "Meta", kNone, kPress},
      {"the Menu key", "ContextMenu", "ContextMenu", kNone, kPress},
      {"a key the PC has not (F13)", "F13", "F13", kNone, kNothing},
      {"an unidentified key", "", "Unidentified", kNone, kNothing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(TranslateKey(c.code, c.key, c.modifiers)), Describe(c.expected)) << c.what;
  }
}

// Keydowns (with their KeyboardEvent.key) and keyups through the chord rule: what each gives.
TEST(BrowserKeys, ModifiersFollowTheChordRule) {
  struct Edge {
    bool down;
    const char* code;
    const char* key;
    KeyModifiers modifiers;
  };
  // The modifiers are those in force during the event, so the keydown of Shift itself already
  // carries kShift.
  const auto down = [](const char* code, const char* key, KeyModifiers m = kNone) {
    return Edge{true, code, key, m};
  };
  // KeyUp is given the code alone; the empty key and kNone only fill the struct.
  const auto up = [](const char* code) { return Edge{false, code, "", kNone}; };
  struct Case {
    const char* what;
    std::vector<Edge> edges;
    std::vector<KeyAction> expected;
  };
  // A modifier's keydown gives nothing, since a chord may follow. Its keyup gives a press only if
  // no other key went down in between; its own repeats do not count as another key. The Windows
  // key is not among the modifiers passed, so Windows+e yields a plain e. A keyup with no keydown
  // before it gives nothing.
  const Case cases[] = {
      {"lone Shift", {down("ShiftLeft", "Shift", kShift), up("ShiftLeft")}, {kNothing, kPress}},
      {"lone Alt, repeating",
       {down("AltLeft", "Alt", kAlt), down("AltLeft", "Alt", kAlt), up("AltLeft")},
       {kNothing, kNothing, kPress}},
      {"lone Windows key", {down("MetaLeft", "Meta"), up("MetaLeft")}, {kNothing, kPress}},
      {"lone Menu key",
       {down("ContextMenu", "ContextMenu"), up("ContextMenu")},
       {kNothing, kPress}},
      {"Shift+x: the X alone",
       {down("ShiftLeft", "Shift", kShift), down("KeyX", "X", kShift), up("KeyX"), up("ShiftLeft")},
       {kNothing, K('X', 0x2D), kNothing, kNothing}},
      {"Ctrl+c",
       {down("ControlLeft", "Control", kCtrl), down("KeyC", "c", kCtrl), up("KeyC"),
        up("ControlLeft")},
       {kNothing, K(3, 0x2E), kNothing, kNothing}},
      {"Windows+e",
       {down("MetaLeft", "Meta"), down("KeyE", "e"), up("KeyE"), up("MetaLeft")},
       {kNothing, K('e', 0x12), kNothing, kNothing}},
      {"the Enter that started the page comes up", {up("Enter")}, {kNothing}},
      {"a Shift held before the page had the keyboard comes up", {up("ShiftRight")}, {kNothing}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh for each case, so a key left held in one cannot affect the next.
    PageKeys keys;
    // Edges and expected actions are paired by index, so unequal lengths must stop the test before
    // the loop reads past the shorter list.
    ASSERT_EQ(c.edges.size(), c.expected.size());
    for (std::size_t i = 0; i < c.edges.size(); ++i) {
      const Edge& e = c.edges[i];
      const KeyAction got = e.down ? keys.KeyDown(e.code, e.key, e.modifiers) : keys.KeyUp(e.code);
      EXPECT_EQ(Describe(got), Describe(c.expected[i])) << "edge " << i;
    }
  }
}

// Losing the keyboard forgets the held Alt, so its later keyup is no lone press. The second down
// and up show that the key works as usual afterwards.
TEST(BrowserKeys, AModifierHeldAsThePageLosesTheKeyboardIsNothingWhenItComesUp) {
  PageKeys keys;
  EXPECT_EQ(keys.KeyDown("AltLeft", "Alt", kAlt), kNothing);
  keys.LoseFocus();
  EXPECT_EQ(keys.KeyUp("AltLeft"), kNothing);
  EXPECT_EQ(keys.KeyDown("AltLeft", "Alt", kAlt), kNothing);
  EXPECT_EQ(keys.KeyUp("AltLeft"), kPress);
}

// Ctrl+R, Ctrl+W and Ctrl+Q are matched by the letter typed, not by the key's place, and the two
// cases with Shift added to Ctrl are kept as well. F4 needs Ctrl or Alt, while F5 counts alone.
// Ctrl+C is not kept by the browser, which leaves it to be translated to character 3 as in the
// table above.
TEST(BrowserKeys, TheBrowserKeepsItsReloadAndCloseShortcuts) {
  struct Case {
    const char* code;
    const char* key;
    KeyModifiers modifiers;
    bool kept;
  };
  const Case cases[] = {
      {"F5", "F5", kNone, true},
      {"KeyR", "r", kCtrl, true},
      {"KeyR", "R", {.shift = true, .ctrl = true}, true},
      {"KeyW", "w", kCtrl, true},
      {"KeyW", "W", {.shift = true, .ctrl = true}, true},
      {"KeyQ", "q", kCtrl, true},
      {"F4", "F4", kCtrl, true},
      {"F4", "F4", kAlt, true},
      {"KeyO", "r", kCtrl, true},  // a layout with R where the US O is
      {"KeyR", "r", kNone, false},
      {"KeyR", "r", kAlt, false},
      {"KeyC", "c", kCtrl, false},
      {"F4", "F4", kNone, false},
      {"Tab", "Tab", kNone, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsBrowserShortcut(c.code, c.key, c.modifiers), c.kept)
        << c.code << " " << c.key << " shift " << c.modifiers.shift << " ctrl " << c.modifiers.ctrl
        << " alt " << c.modifiers.alt;
  }
}

// The menu as the program draws it: boxes in columns 18-20 of rows 12-14 (A), 15-17 (C) and
// 18-20 (Q).
Machine Menu() {
  // No batches means no keys are fed in, so the final machine shows the screen the program reaches
  // by itself.
  std::vector<headless::Batch> none;
  return headless::RunScript(Adapter::kCga, none, telskar::RunProgram).final_machine;
}

TEST(BrowserTaps, AMenuBoxPressesItsLetterAndNothingElseDoes) {
  const Machine menu = Menu();
  // Row 13, column 19 is the middle of the first box. If the menu is not on the screen, the checks
  // below would mean nothing, so the test stops here.
  ASSERT_EQ(menu.CharAt(13, 19), 'A');
  // The nine rows split into three boxes of three: up to 14 is A, up to 17 is C, the rest is Q.
  // All 27 cells are tried, so the borders of a box count as much as its letter.
  for (int row = 12; row <= 20; ++row) {
    // The keys A, C and Q as the PC types them: the small letter and its scan code.
    const Key expected = row <= 14 ? Key{'a', 0x1E} : row <= 17 ? Key{'c', 0x2E} : Key{'q', 0x10};
    for (int column = 18; column <= 20; ++column) {
      const std::optional<Key> key = BoxKeyAt(menu, row, column);
      // Has to be an ASSERT, because the next line dereferences the key.
      ASSERT_TRUE(key.has_value()) << row << "," << column;
      EXPECT_EQ(*key, expected) << row << "," << column;
    }
  }
  // Hides, within this test, the Cell that CellAt returns in the next one.
  struct Cell {
    int row, column;
  };
  // Beside the boxes: the options' words, "Press a key-", the frame, the rows between.
  for (const Cell c : {Cell{13, 17}, Cell{13, 21}, Cell{13, 24}, Cell{16, 30}, Cell{10, 15},
                       Cell{11, 19}, Cell{21, 19}, Cell{1, 1}, Cell{25, 80}}) {
    // Columns 17 and 21 and rows 11 and 21 touch the boxes from outside, so a box taken one cell
    // too large fails here.
    EXPECT_FALSE(BoxKeyAt(menu, c.row, c.column).has_value()) << c.row << "," << c.column;
  }
}

TEST(BrowserTaps, ADevicePixelFallsInTheCellThePictureShowsThere) {
  // The input is x before y but a Cell is row before column. Pixel (280, 580) in the 1280 x 1000
  // area is 280 / 16 = 17 columns and 580 / 40 = 14 rows in, counted from 1 as Cell{15, 18}. An
  // empty expected value means the pixel lies in the border.
  struct Case {
    Adapter adapter;
    int area_w, area_h, x, y;
    std::optional<Cell> expected;
  };
  // 1280 x 1000: the colour picture at x2 x5 from (0, 0), cells 16 x 40 device pixels; the
  // monochrome one at x1 x2 from (280, 150), cells 9 x 28. 1300 x 1000: 10 pixels of border
  // each side of the colour picture.
  const Case cases[] = {
      {Adapter::kCga, 1280, 1000, 0, 0, Cell{1, 1}},
      {Adapter::kCga, 1280, 1000, 15, 39, Cell{1, 1}},
      {Adapter::kCga, 1280, 1000, 16, 40, Cell{2, 2}},
      {Adapter::kCga, 1280, 1000, 1279, 999, Cell{25, 80}},
      {Adapter::kCga, 1280, 1000, 17 * 16 + 8, 14 * 40 + 20, Cell{15, 18}},
      {Adapter::kCga, 1300, 1000, 9, 500, std::nullopt},
      {Adapter::kCga, 1300, 1000, 10, 500, Cell{13, 1}},
      {Adapter::kCga, 1300, 1000, 1290, 500, std::nullopt},
      {Adapter::kMda, 1280, 1000, 280, 150, Cell{1, 1}},
      {Adapter::kMda, 1280, 1000, 289, 178, Cell{2, 2}},
      {Adapter::kMda, 1280, 1000, 279, 150, std::nullopt},
      {Adapter::kMda, 1280, 1000, 280, 849, Cell{25, 1}},
      {Adapter::kMda, 1280, 1000, 280, 850, std::nullopt},
  };
  // The far edges are exclusive. With 1300 pixels of width the colour picture covers x 10 to 1289,
  // so 1290 is border. The monochrome one is 700 pixels high from y 150, so 849 is still in row 25
  // and 850 is outside.
  for (const Case& c : cases) {
    const std::optional<Cell> cell = CellAt(c.adapter, c.area_w, c.area_h, c.x, c.y);
    EXPECT_EQ(cell.has_value(), c.expected.has_value()) << c.area_w << " " << c.x << "," << c.y;
    // Reading an empty optional is undefined, so the cells are compared only when both exist; a
    // mismatch in presence has already been reported above.
    if (cell && c.expected) {
      EXPECT_EQ(*cell, *c.expected) << c.area_w << " " << c.x << "," << c.y;
    }
  }
}

}  // namespace
}  // namespace display::browser
