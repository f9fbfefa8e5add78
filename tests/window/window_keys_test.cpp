// The window's keyboard: SDL's key events against the keys the PC's BIOS puts in its buffer.
#include "display/frontends/window/window_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "display/frontends/window/window.h"

namespace display::window {
namespace {

using Kind = KeyAction::Kind;

std::string Describe(const KeyAction& a) {
  const char* kinds[] = {"nothing", "key", "press only", "text", "toggle full screen"};
  std::string out = kinds[static_cast<int>(a.kind)];
  if (a.kind == Kind::kKey) {
    out += " " + std::to_string(a.key.character) + "/0x";
    const char* hex = "0123456789ABCDEF";
    out += hex[a.key.scan >> 4];
    out += hex[a.key.scan & 15];
  }
  return out;
}

KeyAction K(std::uint8_t character, std::uint8_t scan) {
  return {Kind::kKey, Key{character, scan}};
}
const KeyAction kPress{Kind::kPressOnly, {}};
const KeyAction kText{Kind::kText, {}};

TEST(WindowKeys, KeyDownsAsTheBiosBuffersThem) {
  struct Case {
    const char* what;
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    std::uint16_t mod;
    KeyAction expected;
  };
  const Case cases[] = {
      {"F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, K(0, 0x3B)},
      {"Shift+F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT, K(0, 0x54)},
      {"Ctrl+F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_RCTRL, K(0, 0x5E)},
      {"Alt+F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LALT, K(0, 0x68)},
      {"F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, K(0, 0x44)},
      {"F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, K(0, 0x86)},
      {"Up", SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, K(0, 0x48)},
      {"Shift+Up reads as Up", SDL_SCANCODE_UP, SDLK_UP, KMOD_LSHIFT, K(0, 0x48)},
      {"Ctrl+Left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL, K(0, 0x73)},
      {"Ctrl+PgUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_LCTRL, K(0, 0x84)},
      {"Delete", SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, K(0, 0x53)},
      {"Home", SDL_SCANCODE_HOME, SDLK_HOME, KMOD_NONE, K(0, 0x47)},
      {"keypad 8, Num Lock off", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, K(0, 0x48)},
      {"keypad 8, Num Lock on", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, kText},
      {"keypad 8, Num Lock on, Shift", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM | KMOD_LSHIFT,
       K(0, 0x48)},
      {"keypad 5, Num Lock off", SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NONE, K('5', 0x4C)},
      {"Alt+C", SDL_SCANCODE_C, SDLK_c, KMOD_LALT, K(0, 0x2E)},
      {"Alt+Shift+C", SDL_SCANCODE_C, SDLK_c, KMOD_LALT | KMOD_LSHIFT, K(0, 0x2E)},
      {"Alt+1", SDL_SCANCODE_1, SDLK_1, KMOD_LALT, K(0, 0x78)},
      {"Alt+0", SDL_SCANCODE_0, SDLK_0, KMOD_LALT, K(0, 0x81)},
      {"Alt+; gives nothing", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, KMOD_LALT, kPress},
      {"Ctrl+A", SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, K(1, 0x1E)},
      {"Ctrl+C", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, K(3, 0x2E)},
      {"Ctrl+Z", SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL, K(26, 0x2C)},
      {"Ctrl+[", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, KMOD_LCTRL, K(27, 0x1A)},
      {"Ctrl+2", SDL_SCANCODE_2, SDLK_2, KMOD_LCTRL, K(0, 0x03)},
      {"Ctrl+6", SDL_SCANCODE_6, SDLK_6, KMOD_LCTRL, K(30, 0x07)},
      {"Ctrl+1 gives nothing", SDL_SCANCODE_1, SDLK_1, KMOD_LCTRL, kPress},
      // A layout whose Q stands where the US A is: the letter is the layout's, the scan code
      // the position's.
      {"Ctrl+Q on the A position", SDL_SCANCODE_A, SDLK_q, KMOD_LCTRL, K(17, 0x1E)},
      {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, K(27, 0x01)},
      // The enhanced keyboard's BIOS gives Alt with Esc, Backspace and Tab extended codes.
      {"Alt+Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_LALT, K(0, 0x01)},
      {"Alt+Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_LALT, K(0, 0x0E)},
      {"Alt+Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LALT, K(0, 0xA5)},
      {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, K(13, 0x1C)},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NUM, K(13, 0x1C)},
      {"Ctrl+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL, K(10, 0x1C)},
      {"Alt+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, {Kind::kToggleFullscreen, {}}},
      {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, K(8, 0x0E)},
      {"Ctrl+Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_LCTRL, K(127, 0x0E)},
      {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, K(9, 0x0F)},
      {"Shift+Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_RSHIFT, K(0, 0x0F)},
      {"Ctrl+Space", SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_LCTRL, K(' ', 0x39)},
      {"Left Shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_NONE, kPress},
      {"Right Ctrl", SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_NONE, kPress},
      {"Left Alt", SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE, kPress},
      {"Ctrl+Pause (Break)", SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL, kPress},
      {"Ctrl+Scroll Lock (Break)", SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, KMOD_LCTRL, kPress},
      {"a waits for its text", SDL_SCANCODE_A, SDLK_a, KMOD_NONE, kText},
      {"Shift+a waits for its text", SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, kText},
      {"AltGr types characters", SDL_SCANCODE_Q, SDLK_q, KMOD_RALT, kText},
      {"Space waits for its text", SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, kText},
      // The 104-key keyboard's Windows and Menu keys buffer nothing.
      {"the left Windows key", SDL_SCANCODE_LGUI, SDLK_LGUI, KMOD_NONE, kPress},
      {"the right Windows key", SDL_SCANCODE_RGUI, SDLK_RGUI, KMOD_NONE, kPress},
      {"the Menu key", SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, KMOD_NONE, kPress},
      {"a key the PC has not (F13)", SDL_SCANCODE_F13, SDLK_F13, KMOD_NONE, {}},
  };
  for (const Case& c : cases) {
    const KeyAction got = TranslateKeyDown(c.scancode, c.keycode, c.mod);
    EXPECT_EQ(got, c.expected) << c.what << ": expected " << Describe(c.expected) << ", got "
                               << Describe(got);
  }
}

TEST(WindowKeys, ScanCodesOfThePositions) {
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_A), 0x1E);
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_Q), 0x10);
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_1), 0x02);
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_0), 0x0B);
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_SLASH), 0x35);
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_SPACE), 0x39);
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_NONUSBACKSLASH), 0x56);
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_LSHIFT), 0x2A);
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_KP_PLUS), 0x4E);
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_LGUI), 0x5B);  // after E0
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_APPLICATION), 0x5D);
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_F13), 0);
}

TEST(WindowKeys, TextInCodePage437WithThePositionsScanCode) {
  // The text of a key goes with the scan code of the key that went down before it.
  EXPECT_EQ(TranslateText("a", 0x1E), (std::vector<KeyAction>{K('a', 0x1E)}));
  EXPECT_EQ(TranslateText("A", 0x1E), (std::vector<KeyAction>{K('A', 0x1E)}));
  // An "e" with acute accent where the US 2 is: code page 437's 0x82 on that position.
  EXPECT_EQ(TranslateText("\u00E9", 0x03), (std::vector<KeyAction>{K(0x82, 0x03)}));
  // Text with no key before it (composed, pasted): the US key's scan code, else 0.
  EXPECT_EQ(TranslateText("\u00FC", 0), (std::vector<KeyAction>{K(0x81, 0)}));
  EXPECT_EQ(TranslateText("q", 0), (std::vector<KeyAction>{K('q', 0x10)}));
  // Several characters at once: the first takes the key's scan code.
  EXPECT_EQ(TranslateText("xy", 0x2D), (std::vector<KeyAction>{K('x', 0x2D), K('y', 0x15)}));
  // A character the code page lacks is still a press.
  EXPECT_EQ(TranslateText("\u20AC", 0x12), (std::vector<KeyAction>{kPress}));
  EXPECT_EQ(TranslateText("\u00A3", 0x04), (std::vector<KeyAction>{K(0x9C, 0x04)}));
}

TEST(WindowKeys, TranslatorPairsKeyDownsWithTheirText) {
  KeyTranslator t;
  // An ordinary key: nothing at the key-down, the character with its text.
  EXPECT_EQ(t.KeyDown(SDL_SCANCODE_C, SDLK_c, KMOD_NONE), kText);
  EXPECT_EQ(t.Text("c"), (std::vector<KeyAction>{K('c', 0x2E)}));
  // Alt+C is handled at the key-down; the "c" that X11 sends after it is swallowed.
  EXPECT_EQ(t.KeyDown(SDL_SCANCODE_C, SDLK_c, KMOD_LALT), K(0, 0x2E));
  EXPECT_EQ(t.Text("c"), std::vector<KeyAction>{});
  // Ctrl+A sends no text; the next key's text is not lost to it.
  EXPECT_EQ(t.KeyDown(SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL), K(1, 0x1E));
  EXPECT_EQ(t.KeyDown(SDL_SCANCODE_B, SDLK_b, KMOD_NONE), kText);
  EXPECT_EQ(t.Text("b"), (std::vector<KeyAction>{K('b', 0x30)}));
  // Key repeat: each repeated key-down with its text is one more press.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t.KeyDown(SDL_SCANCODE_Q, SDLK_q, KMOD_NONE), kText);
    EXPECT_EQ(t.Text("q"), (std::vector<KeyAction>{K('q', 0x10)}));
  }
}

TEST(WindowKeys, EveryPressCountsWithOrWithoutItsText) {
  KeyTranslator t;
  // A dead key (German layout: the key right of 0) is a press of its own and waits for nothing.
  EXPECT_EQ(t.KeyDown(SDL_SCANCODE_EQUALS, SDLK_SCANCODE_MASK, KMOD_NONE), kPress);
  EXPECT_EQ(t.Unanswered(), std::nullopt);
  // One that SDL gives a keycode (^ on that layout) is known as dead once its text fails to
  // come; the layout is asked about that key alone.
  const auto caret_is_dead = [](SDL_Scancode scancode, std::uint16_t mod) {
    return scancode == SDL_SCANCODE_GRAVE && mod == KMOD_NONE;
  };
  EXPECT_EQ(t.KeyDown(SDL_SCANCODE_GRAVE, SDLK_CARET, KMOD_NONE), kText);
  EXPECT_EQ(t.Unanswered(caret_is_dead), kPress);
  // The letter after it brings the composed character: one key, â (0x83), at the a's place.
  EXPECT_EQ(t.KeyDown(SDL_SCANCODE_A, SDLK_a, KMOD_NONE), kText);
  EXPECT_EQ(t.Text("\u00E2"), (std::vector<KeyAction>{K(0x83, 0x1E)}));
  EXPECT_EQ(t.Unanswered(), std::nullopt);
  // A letter that the dead key did not compose with comes with no text: its plain character.
  EXPECT_EQ(t.KeyDown(SDL_SCANCODE_Q, SDLK_q, KMOD_NONE), kText);
  EXPECT_EQ(t.Unanswered(caret_is_dead), K('q', 0x10));
  // Should its text come after all, it is the press already counted.
  EXPECT_EQ(t.Text("q"), std::vector<KeyAction>{});
  // The layout's character at the position: y on the Z key of a German keyboard.
  EXPECT_EQ(t.KeyDown(SDL_SCANCODE_Z, SDLK_y, KMOD_LSHIFT), kText);
  EXPECT_EQ(t.Unanswered(), K('y', 0x2C));
  // A character outside code page 437 is a press that buffers nothing.
  EXPECT_EQ(t.KeyDown(SDL_SCANCODE_E, 0x20AC, KMOD_NONE), kText);
  EXPECT_EQ(t.Unanswered(), kPress);
  // The keypad with Num Lock on: its digit.
  EXPECT_EQ(t.KeyDown(SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM), kText);
  EXPECT_EQ(t.Unanswered(), K('7', 0x47));
}

TEST(WindowTitle, NamesTheAdapterThePictureAndTheFactors) {
  EXPECT_EQ(WindowTitle(Adapter::kCga, Scale{2, 5}),
            "TELSKAR \u2014 CGA 640\u00D7200 \u00D72\u00D75");
  EXPECT_EQ(WindowTitle(Adapter::kMda, Scale{1, 2}),
            "TELSKAR \u2014 MDA 720\u00D7350 \u00D71\u00D72");
  EXPECT_EQ(WindowTitle(Adapter::kEgaMono, Scale{3, 4}),
            "TELSKAR \u2014 EGA-MONO 720\u00D7350 \u00D73\u00D74");
}

}  // namespace
}  // namespace display::window

namespace display::window {
namespace {

// SDL's key-downs and key-ups through the translator: a chord is the key's press alone, a lone
// modifier a press at its key-up, a key-up whose key-down was not seen (or came before the focus
// went) nothing.
TEST(WindowKeys, ModifiersFollowTheChordRule) {
  struct Edge {
    bool down;
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    std::uint16_t mod;
  };
  const auto down = [](SDL_Scancode sc, SDL_Keycode kc, std::uint16_t mod = KMOD_NONE) {
    return Edge{true, sc, kc, mod};
  };
  const auto up = [](SDL_Scancode sc) { return Edge{false, sc, 0, KMOD_NONE}; };
  struct Case {
    const char* what;
    std::vector<Edge> edges;
    // What each edge gives: . nothing, + a press without a key, t a key waiting for its text,
    // k a key for the buffer.
    const char* expected;
  };
  const Case cases[] = {
      {"lone Shift", {down(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), up(SDL_SCANCODE_LSHIFT)}, ".+"},
      {"lone right Ctrl", {down(SDL_SCANCODE_RCTRL, SDLK_RCTRL), up(SDL_SCANCODE_RCTRL)}, ".+"},
      {"lone Alt, repeating",
       {down(SDL_SCANCODE_LALT, SDLK_LALT), down(SDL_SCANCODE_LALT, SDLK_LALT),
        up(SDL_SCANCODE_LALT)},
       "..+"},
      {"lone Windows key", {down(SDL_SCANCODE_LGUI, SDLK_LGUI), up(SDL_SCANCODE_LGUI)}, ".+"},
      {"lone Menu key",
       {down(SDL_SCANCODE_APPLICATION, SDLK_APPLICATION), up(SDL_SCANCODE_APPLICATION)},
       ".+"},
      {"Shift+x",
       {down(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), down(SDL_SCANCODE_X, SDLK_x, KMOD_LSHIFT),
        up(SDL_SCANCODE_X), up(SDL_SCANCODE_LSHIFT)},
       ".t.."},
      {"Ctrl+c",
       {down(SDL_SCANCODE_LCTRL, SDLK_LCTRL), down(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL),
        up(SDL_SCANCODE_C), up(SDL_SCANCODE_LCTRL)},
       ".k.."},
      {"Windows+e",
       {down(SDL_SCANCODE_LGUI, SDLK_LGUI), down(SDL_SCANCODE_E, SDLK_e, KMOD_LGUI),
        up(SDL_SCANCODE_E), up(SDL_SCANCODE_LGUI)},
       ".t.."},
      {"AltGr+q",
       {down(SDL_SCANCODE_RALT, SDLK_RALT), down(SDL_SCANCODE_Q, SDLK_q, KMOD_RALT),
        up(SDL_SCANCODE_Q), up(SDL_SCANCODE_RALT)},
       ".t.."},
      {"the Enter that started the program comes up", {up(SDL_SCANCODE_RETURN)}, "."},
      {"a Shift held before the start comes up", {up(SDL_SCANCODE_LSHIFT)}, "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyTranslator t;
    std::string got;
    for (const Edge& e : c.edges) {
      const KeyAction a = e.down ? t.KeyDown(e.scancode, e.keycode, e.mod) : t.KeyUp(e.scancode);
      got += a.kind == KeyAction::Kind::kNothing     ? '.'
             : a.kind == KeyAction::Kind::kPressOnly ? '+'
             : a.kind == KeyAction::Kind::kText      ? 't'
             : a.kind == KeyAction::Kind::kKey       ? 'k'
                                                     : '?';
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(WindowKeys, AModifierHeldAsTheFocusGoesIsNothingWhenItComesUp) {
  KeyTranslator t;
  EXPECT_EQ(t.KeyDown(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE), KeyAction{});
  t.LoseFocus();  // Alt+Tab: the Tab went to the desktop
  EXPECT_EQ(t.KeyUp(SDL_SCANCODE_LALT), KeyAction{});
  EXPECT_EQ(t.KeyDown(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE), KeyAction{});
  EXPECT_EQ(t.KeyUp(SDL_SCANCODE_LALT), (KeyAction{KeyAction::Kind::kPressOnly, {}}));
}

}  // namespace
}  // namespace display::window
