// The characters as a terminal outside UTF-8 gets them: the locale's own byte where its charset
// has the character, the terminal's line-drawing set (terminfo's acsc) for lines and shades,
// else an ASCII look-alike; never a control byte.
#include "display/frontends/terminal/glyphs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/frontends/terminal/charset.h"
#include "display/frontends/terminal/screen_encoder.h"
#include "display/frontends/terminal/terminfo.h"
#include "display/machine.h"

namespace display::terminal {
namespace {

std::string Hex(const std::string& bytes) {
  std::string s;
  for (unsigned char c : bytes) s += (s.empty() ? "" : " ") + std::to_string(c);
  return s;
}

TEST(Glyphs, EachCharacterTakesTheBestWayTheTerminalHas) {
  struct Row {
    const char* term;
    bool latin1;  // else the C locale's ASCII
    int code;     // code page 437
    std::string bytes;
    bool line_drawing;
  };
  // ISO-8859-1 has é at 0xE9 and ° at 0xB0; the VT100 set draws ░ as its checkerboard 'a', the
  // lines and corners, single or double, as q x l k m j, ° as 'f'; "ansi" reaches the PC's own
  // font (0xB1 the checkerboard). The rest are look-alikes.
  const std::vector<Row> rows = {
      {"linux", true, 0x82, "\xE9", false},  // é
      {"linux", true, 0xF8, "\xB0", false},  // °
      {"linux", true, 0xB0, "a", true},      // ░
      {"linux", true, 0xCD, "q", true},      // ═
      {"linux", true, 0xBA, "x", true},      // ║
      {"linux", true, 0xC9, "l", true},      // ╔
      {"linux", true, 0xBC, "j", true},      // ╝
      {"linux", true, 0xC4, "q", true},      // ─
      {"linux", true, 0x01, "o", false},     // ☺
      {"linux", true, 'A', "A", false},
      {"vt100", false, 0x82, "e", false},   // é
      {"vt100", false, 0xF8, "f", true},    // °
      {"vt100", false, 0xB0, "a", true},    // ░
      {"vt100", false, 0xBB, "k", true},    // ╗
      {"vt100", false, 0xC8, "m", true},    // ╚
      {"ansi", false, 0xB0, "\xB1", true},  // ░ in the PC's own font
      {"ansi", false, 0x1A, ">", false},    // → : ansi's acsc gives a control byte
      {"telskar-no-such-terminal", false, 0xB0, ":", false},  // ░
      {"telskar-no-such-terminal", false, 0xCD, "=", false},  // ═
      {"telskar-no-such-terminal", false, 0xBA, "|", false},  // ║
      {"telskar-no-such-terminal", false, 0xC9, "+", false},  // ╔
      {"telskar-no-such-terminal", false, 0x82, "e", false},  // é
  };
  for (const Row& r : rows) {
    const GlyphTable table =
        GlyphsFor(r.latin1 ? Charset::Latin1() : Charset::Ascii(), QueryTerminfoFor(r.term));
    const Glyph& glyph = table.glyphs[r.code];
    EXPECT_EQ(Hex(glyph.bytes), Hex(r.bytes)) << r.term << " code " << r.code;
    EXPECT_EQ(glyph.line_drawing, r.line_drawing) << r.term << " code " << r.code;
  }
}

TEST(Glyphs, OutsideUtf8EveryCharacterIsOnePrintableByte) {
  for (const char* term :
       {"linux", "vt100", "ansi", "xterm-256color", "telskar-no-such-terminal"}) {
    for (bool latin1 : {false, true}) {
      const GlyphTable table =
          GlyphsFor(latin1 ? Charset::Latin1() : Charset::Ascii(), QueryTerminfoFor(term));
      for (int code = 0; code < 256; ++code) {
        const std::string& bytes = table.glyphs[code].bytes;
        ASSERT_EQ(bytes.size(), 1U) << term << " code " << code;
        const auto b = static_cast<unsigned char>(bytes[0]);
        EXPECT_TRUE((b >= 0x20 && b < 0x7F) ||
                    (b >= 0xA0 && (latin1 || table.glyphs[code].line_drawing)))
            << term << (latin1 ? " Latin-1" : " ASCII") << " code " << code << ": byte " << int{b};
      }
    }
  }
}

TEST(Glyphs, TheEncoderEntersTheLineDrawingSetOnlyAroundItsCharacters) {
  // The Linux console: the set made reachable as G1 (ESC ) 0) once, entered by SO and left by
  // SI; é goes out as Latin-1's byte, never as UTF-8.
  constexpr char kShiftOut = '\x0e', kShiftIn = '\x0f';
  const TerminfoEntry linux_console = QueryTerminfoFor("linux");
  ScreenEncoder encoder(ProfileFor(linux_console, ""), GlyphsFor(Charset::Latin1(), linux_console));
  Machine m;
  m.cursor.visible = false;
  m.SetCell(1, 1, 0xB0, 0x07);  // ░
  m.SetCell(1, 2, 0xB0, 0x07);
  m.SetCell(1, 3, 0x82, 0x07);  // é
  m.SetCell(1, 4, 0xCD, 0x07);  // ═
  const std::string frame = encoder.Encode(m);
  EXPECT_NE(frame.find("\x1b)0"), std::string::npos) << Hex(frame);
  // ░░ in the set, é out of it, ═ in it again; the erase of the blanks after needs no change.
  const std::string drawn = std::string{kShiftOut} + "aa" + kShiftIn + '\xE9' + kShiftOut + 'q';
  EXPECT_NE(frame.find(drawn), std::string::npos) << Hex(frame);
  EXPECT_GT(frame.rfind(kShiftIn), frame.rfind(kShiftOut)) << "ends in the line-drawing set";
  // Every code on the screen, in every colour: no byte 0x80-0x9F, and the set left at the end.
  for (int code = 0; code < 256; ++code) {
    m.SetCell(2 + code / kColumns, 1 + code % kColumns, static_cast<std::uint8_t>(code),
              static_cast<std::uint8_t>(code & 0x7F));
  }
  const std::string all = encoder.Encode(m);
  for (unsigned char b : all) EXPECT_FALSE(b >= 0x80 && b < 0xA0) << "byte " << int{b};
  EXPECT_GT(all.rfind(kShiftIn), all.rfind(kShiftOut)) << "ends in the line-drawing set";
  EXPECT_EQ(encoder.Restore(25, 1).find(kShiftOut), std::string::npos);
}

}  // namespace
}  // namespace display::terminal
