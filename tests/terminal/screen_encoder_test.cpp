// The terminal's screen encoder, read back through a small model of a terminal that knows only
// the sequences the encoder may send: whatever else appears (a raw control byte above all) fails.
#include "display/frontends/terminal/screen_encoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "colors/colors.h"
#include "display/cp437.h"
#include "display/font.h"
#include "display/machine.h"
#include "display/palette.h"
#include "display/renderer.h"
#include "display/services.h"
#include "shell/program.h"
#include "support/expected_screens.h"
#include "support/run.h"

namespace display::terminal {
namespace {

// What a terminal shows in one cell.
struct Shown {
  char32_t glyph = U' ';
  std::string fg = "default";  // "default", "#RRGGBB" or "ansi N"
  std::string bg = "default";
  bool bold = false, underline = false, reverse = false, blink = false;
};

std::string Hex(int r, int g, int b) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", r, g, b);
  return buffer;
}

// A terminal of 80 x 25 cells that takes CUP, the relative moves (CUU, CUD, CUF, CUB, CHA),
// ED 2 and ECH (which fill with the pen's background where the terminal has bce, else with the
// terminal's own colours), SGR, DECSCUSR and the
// private modes 25 (cursor) and 2026 (synchronized output), and UTF-8 text; REP only as far as
// `repeats` (a terminal that has it, or has it for ASCII only), and only right after a
// character, never past column 80.
// Anything else, and a move that would leave the screen, is an error.
class ModelTerminal {
 public:
  explicit ModelTerminal(Repeats repeats = Repeats::kNone, bool bce = true)
      : repeats_(repeats), bce_(bce) {}
  std::array<Shown, kRows * kColumns> cells;
  int row = 1, column = 1;
  bool wrap_pending = false;
  bool cursor_visible = true;
  int cursor_style = 0;
  int sgr_sequences = 0;
  int erase_sequences = 0;   // ECH sequences taken
  int repeat_sequences = 0;  // REP sequences taken
  std::vector<std::string> errors;

  Shown& At(int r, int c) { return cells[(r - 1) * kColumns + (c - 1)]; }

  void Apply(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        i = Sequence(bytes, i);
      } else if (b < 0x20 || b == 0x7F) {
        Error("raw control byte " + std::to_string(b));
        ++i;
      } else {
        char32_t ch = 0;
        std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        ch = length == 1 ? b : b & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length && i + k < bytes.size(); ++k) {
          ch = (ch << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        }
        i += length;
        if ((ch >= 0x80 && ch < 0xA0)) Error("C1 control as text");
        Put(ch);
        last_written_ = ch;
      }
    }
  }

 private:
  void Error(const std::string& what) { errors.push_back(what); }

  void Put(char32_t ch) {
    if (wrap_pending) {
      Error("text after column 80 would wrap");
      return;
    }
    Shown& cell = At(row, column);
    cell.glyph = ch;
    cell.fg = pen.fg;
    cell.bg = pen.bg;
    cell.bold = pen.bold;
    cell.underline = pen.underline;
    cell.reverse = pen.reverse;
    cell.blink = pen.blink;
    if (column == kColumns) {
      wrap_pending = true;
    } else {
      ++column;
    }
  }

  std::size_t Sequence(std::string_view s, std::size_t start) {
    // REP repeats only the character just written: nothing may come between.
    const char32_t repeatable = last_written_;
    last_written_ = 0;
    if (start + 1 >= s.size() || s[start + 1] != '[') {
      Error("ESC not followed by [");
      return start + 1;
    }
    std::size_t i = start + 2;
    std::string params;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';' || s[i] == '?')) {
      params += s[i++];
    }
    std::string intermediate;
    while (i < s.size() && s[i] == ' ') intermediate += s[i++];
    if (i >= s.size()) {
      Error("cut-off sequence");
      return i;
    }
    const char final = s[i];
    std::vector<int> n;
    std::string number;
    for (char c : params + ";") {
      if (c == ';') {
        n.push_back(number.empty() ? -1 : std::stoi(number));
        number.clear();
      } else if (c != '?') {
        number += c;
      }
    }
    const bool priv = !params.empty() && params[0] == '?';
    if (priv && (final == 'h' || final == 'l')) {
      if (n[0] == 25)
        cursor_visible = final == 'h';
      else if (n[0] != 2026)
        Error("private mode " + params);
    } else if (intermediate == " " && final == 'q') {
      cursor_style = n[0] < 0 ? 0 : n[0];
    } else if (final == 'H') {
      row = n[0] < 0 ? 1 : n[0];
      column = n.size() < 2 || n[1] < 0 ? 1 : n[1];
      wrap_pending = false;
    } else if (final == 'C' || final == 'D' || final == 'A' || final == 'B') {
      const int count = n[0] < 0 ? 1 : n[0];
      if (final == 'C') column += count;
      if (final == 'D') column -= count;
      if (final == 'A') row -= count;
      if (final == 'B') row += count;
      if (count == 0 || n.size() != 1) Error(std::string("odd move ") + params + final);
      wrap_pending = false;
    } else if (final == 'G') {
      column = n[0] < 0 ? 1 : n[0];
      wrap_pending = false;
    } else if (final == 'X') {
      const int count = n[0] < 0 ? 1 : n[0];
      if (column + count - 1 > kColumns) Error("ECH beyond the row");
      for (int c = column; c < column + count && c <= kColumns; ++c) {
        Shown blank = bce_ ? pen : Shown{};
        blank.glyph = U' ';
        At(row, c) = blank;
      }
      ++erase_sequences;
      wrap_pending = false;
    } else if (final == 'b' && intermediate.empty() && !priv) {
      const int count = n[0] < 0 ? 1 : n[0];
      ++repeat_sequences;
      if (repeats_ == Repeats::kNone) Error("REP on a terminal without it");
      if (repeats_ == Repeats::kAscii && repeatable >= 0x80) Error("REP of a non-ASCII character");
      if (repeatable == 0) Error("REP not right after a character");
      if (n.size() != 1 || count == 0) Error("odd REP " + params);
      if (column + count - 1 > kColumns || wrap_pending) Error("REP past column 80");
      for (int k = 0; k < count && repeatable != 0 && !wrap_pending; ++k) Put(repeatable);
    } else if (final == 'J' && n[0] == 2) {
      // As ECH: a blank keeps the pen it was erased with (its foreground shows under a block
      // cursor).
      Shown blank = bce_ ? pen : Shown{};
      blank.glyph = U' ';
      for (Shown& cell : cells) cell = blank;
    } else if (final == 'm') {
      ++sgr_sequences;
      Sgr(n);
    } else {
      Error(std::string("sequence ") + params + intermediate + final);
    }
    if (row < 1 || row > kRows || column < 1 || column > kColumns) Error("cursor off the screen");
    return i + 1;
  }

  void Sgr(const std::vector<int>& n) {
    for (std::size_t k = 0; k < n.size(); ++k) {
      const int p = n[k] < 0 ? 0 : n[k];
      if (p == 0)
        pen = Shown{};
      else if (p == 1)
        pen.bold = true;
      else if (p == 22)
        pen.bold = false;
      else if (p == 4)
        pen.underline = true;
      else if (p == 24)
        pen.underline = false;
      else if (p == 5)
        pen.blink = true;
      else if (p == 25)
        pen.blink = false;
      else if (p == 7)
        pen.reverse = true;
      else if (p == 27)
        pen.reverse = false;
      else if (p == 39)
        pen.fg = "default";
      else if (p == 49)
        pen.bg = "default";
      else if ((p == 38 || p == 48) && k + 4 < n.size() && n[k + 1] == 2) {
        (p == 38 ? pen.fg : pen.bg) = Hex(n[k + 2], n[k + 3], n[k + 4]);
        k += 4;
      } else if (p >= 30 && p <= 37)
        pen.fg = "ansi " + std::to_string(p - 30);
      else if (p >= 90 && p <= 97)
        pen.fg = "ansi " + std::to_string(p - 90 + 8);
      else if (p >= 40 && p <= 47)
        pen.bg = "ansi " + std::to_string(p - 40);
      else
        Error("SGR " + std::to_string(p));
    }
  }

  Shown pen;
  Repeats repeats_ = Repeats::kNone;
  bool bce_ = true;
  char32_t last_written_ = 0;
};

// Whether two terminals show the same cells; the first difference in `where`.
bool SameScreen(const ModelTerminal& a, const ModelTerminal& b, std::string* where) {
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const Shown& x = a.cells[(r - 1) * kColumns + (c - 1)];
      const Shown& y = b.cells[(r - 1) * kColumns + (c - 1)];
      if (!(x.glyph == y.glyph && x.fg == y.fg && x.bg == y.bg && x.bold == y.bold &&
            x.reverse == y.reverse && x.underline == y.underline && x.blink == y.blink)) {
        *where = "row " + std::to_string(r) + " column " + std::to_string(c) + ": U+" +
                 std::to_string(x.glyph) + " " + x.fg + "/" + x.bg + (x.blink ? " blink" : "") +
                 (x.reverse ? " reverse" : "") + (x.bold ? " bold" : "") + " against U+" +
                 std::to_string(y.glyph) + " " + y.fg + "/" + y.bg + (y.blink ? " blink" : "") +
                 (y.reverse ? " reverse" : "") + (y.bold ? " bold" : "");
        return false;
      }
    }
  }
  return true;
}

// Code page 437 as the PC shows it, written out from the code page's chart for the codes the
// program uses and a sample of the rest (the full table is checked by the display's tests).
const std::vector<std::pair<int, char32_t>> kSomeGlyphs = {
    {0, U' '},        {1, U'\u263A'},   {2, U'\u263B'},   {3, U'\u2665'},   {7, U'\u2022'},
    {8, U'\u25D8'},   {9, U'\u25CB'},   {10, U'\u25D9'},  {13, U'\u266A'},  {27, U'\u2190'},
    {31, U'\u25BC'},  {32, U' '},       {65, U'A'},       {96, U'`'},       {127, U'\u2302'},
    {128, U'\u00C7'}, {155, U'\u00A2'}, {176, U'\u2591'}, {186, U'\u2551'}, {187, U'\u2557'},
    {188, U'\u255D'}, {196, U'\u2500'}, {200, U'\u255A'}, {201, U'\u2554'}, {205, U'\u2550'},
    {219, U'\u2588'}, {224, U'\u03B1'}, {254, U'\u25A0'}, {255, U'\u00A0'},
};

void FillAllCodes(Machine& m, std::uint8_t attribute) {
  for (int code = 0; code < 256; ++code) {
    m.SetCell(1 + code / kColumns, 1 + code % kColumns, static_cast<std::uint8_t>(code), attribute);
  }
}

std::string Printable(std::string_view bytes) {
  std::string s;
  for (unsigned char c : bytes)
    s += c == 0x1b ? std::string("\\e") : std::string(1, static_cast<char>(c));
  return s;
}

TEST(ScreenEncoder, AllCodesShowTheirGlyphsAndNoControlByteEverLeaves) {
  for (ColorDepth depth : {ColorDepth::kTrueColor, ColorDepth::kSixteen, ColorDepth::kMonochrome}) {
    for (Adapter adapter : {Adapter::kCga, Adapter::kMda}) {
      Machine m(adapter);
      FillAllCodes(m, 0x07);
      ScreenEncoder encoder(depth);
      ModelTerminal term;
      term.Apply(encoder.Encode(m));
      EXPECT_TRUE(term.errors.empty()) << term.errors.front();
      for (const auto& [code, glyph] : kSomeGlyphs) {
        const Shown& cell = term.At(1 + code / kColumns, 1 + code % kColumns);
        EXPECT_EQ(cell.glyph, glyph)
            << "code " << code << ": expected U+" << std::hex << static_cast<int>(glyph)
            << ", observed U+" << static_cast<int>(cell.glyph);
      }
      // Every one of the 256 codes reaches the terminal as a printable character.
      for (int code = 0; code < 256; ++code) {
        const char32_t glyph = term.At(1 + code / kColumns, 1 + code % kColumns).glyph;
        EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F && !(glyph >= 0x80 && glyph < 0xA0))
            << "code " << code;
      }
    }
  }
}

TEST(ScreenEncoder, AnUnchangedFrameWritesNothing) {
  Machine m;
  m.cursor.visible = false;  // as in every run until the farewell
  FillAllCodes(m, 0x1E);
  ScreenEncoder encoder(ColorDepth::kTrueColor);
  EXPECT_FALSE(encoder.Encode(m).empty());
  EXPECT_EQ(encoder.Encode(m), "");
  m.cursor.row = 7;  // a hidden cursor that moves changes nothing that shows
  EXPECT_EQ(encoder.Encode(m), "");
}

TEST(ScreenEncoder, OneChangedCellWritesOnlyThatCell) {
  Machine m;
  m.cursor.visible = false;
  FillAllCodes(m, 0x07);
  ScreenEncoder encoder(
      TerminalProfile{.depth = ColorDepth::kTrueColor, .synchronized_output = true});
  ModelTerminal term;
  term.Apply(encoder.Encode(m));
  m.SetCell(12, 40, 'X', 0x07);
  const std::string frame = encoder.Encode(m);
  // Synchronized-output brackets (16 bytes), a cursor move (at most 8) and the character.
  EXPECT_LE(frame.size(), 25U) << Printable(frame);
  term.Apply(frame);
  EXPECT_EQ(term.At(12, 40).glyph, U'X');
  EXPECT_EQ(frame.substr(0, 8), "\x1b[?2026h");
  EXPECT_EQ(frame.substr(frame.size() - 8), "\x1b[?2026l");
}

TEST(ScreenEncoder, ShortGapsInOneColourAreWrittenAgainRatherThanSkipped) {
  // Row 5 reads "abcdefgh..." in 7 on 0; row 6 the same but its column 21 in yellow on blue.
  Machine m;
  m.cursor.visible = false;
  for (int row = 5; row <= 6; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      m.SetCell(row, column, static_cast<std::uint8_t>('a' + column % 26), 0x07);
    }
  }
  m.SetCell(6, 21, 'Q', 0x1E);
  ScreenEncoder encoder(ColorDepth::kTrueColor);
  ModelTerminal term;
  term.Apply(encoder.Encode(m));
  // Changed: 5/10, 5/12, 5/15 (gaps of one and two cells), 6/20 and 6/22 (a gap in another
  // colour, which only a move may pass without a colour change).
  for (const auto& [row, column] :
       std::vector<std::pair<int, int>>{{5, 10}, {5, 12}, {5, 15}, {6, 20}, {6, 22}}) {
    m.SetCell(row, column, 'X', 0x07);
  }
  const std::string frame = encoder.Encode(m);
  term.Apply(frame);
  ASSERT_TRUE(term.errors.empty()) << term.errors.front();
  // Row 5 in one run: a move, then "X" 'l' "X" 'n' 'o' "X"; row 6 a move, "X", CSI C, "X".
  const std::string row5 = "X" + std::string(1, 'a' + 11 % 26) + "X" +
                           std::string(1, 'a' + 13 % 26) + std::string(1, 'a' + 14 % 26) + "X";
  EXPECT_NE(frame.find(row5), std::string::npos) << Printable(frame);
  EXPECT_NE(frame.find("X\x1b[CX"), std::string::npos) << Printable(frame);
  EXPECT_EQ(term.At(6, 21).glyph, U'Q');
  EXPECT_EQ(term.At(6, 21).bg, "#0000AA");
  for (int column = 9; column <= 16; ++column) {
    const bool changed = column == 10 || column == 12 || column == 15;
    const char32_t want = changed ? U'X' : static_cast<char32_t>('a' + column % 26);
    EXPECT_EQ(term.At(5, column).glyph, want) << "row 5 column " << column;
    EXPECT_EQ(term.At(5, column).fg, "#AAAAAA") << "row 5 column " << column;
  }
}

TEST(ScreenEncoder, RunsOfBlanksAreErasedOnlyWhereTheTerminalErasesInTheBackground) {
  // The menu's "Press a key-" (12 cells, 7 on 0) and a bar of 10 cells in yellow on blue are
  // blanked in their own colours; so are 4 cells of text (as short written as erased), an
  // underlined run and a reverse run of an MDA, which an erase would not show.
  struct Run {
    int row, column, length;
    std::uint8_t text_attribute, blank_attribute;
    bool erased;     // with bce
    const char* bg;  // the blank's background afterwards
  };
  const std::vector<Run> runs = {
      {10, 13, 12, 0x07, 0x07, true, "#000000"},
      {12, 30, 10, 0x1E, 0x1E, true, "#0000AA"},
      {14, 5, 4, 0x07, 0x07, false, "#000000"},
  };
  for (bool bce : {false, true}) {
    Machine m;
    m.cursor.visible = false;
    for (const Run& run : runs) {
      for (int c = 0; c < run.length; ++c) {
        m.SetCell(run.row, run.column + c, static_cast<std::uint8_t>('A' + c), run.text_attribute);
      }
    }
    ScreenEncoder encoder(ColorDepth::kTrueColor, bce);
    ModelTerminal term(Repeats::kNone, bce);
    term.Apply(encoder.Encode(m));
    for (const Run& run : runs) {
      for (int c = 0; c < run.length; ++c)
        m.SetCell(run.row, run.column + c, ' ', run.blank_attribute);
    }
    term.erase_sequences = 0;
    const std::string frame = encoder.Encode(m);
    term.Apply(frame);
    ASSERT_TRUE(term.errors.empty()) << term.errors.front();
    int erased = 0;
    for (const Run& run : runs) {
      const std::string erase = "\x1b[" + std::to_string(run.length) + "X";
      const bool found = frame.find(erase) != std::string::npos;
      EXPECT_EQ(found, bce && run.erased) << "row " << run.row << ": " << Printable(frame);
      erased += bce && run.erased;
      for (int c = 0; c < run.length; ++c) {
        EXPECT_EQ(term.At(run.row, run.column + c).glyph, U' ') << run.row << "/" << c;
        EXPECT_EQ(term.At(run.row, run.column + c).bg, run.bg) << run.row << "/" << c;
      }
    }
    EXPECT_EQ(term.erase_sequences, erased) << Printable(frame);
  }
  // On an MDA, blanks that show an underline or a lit background are written, never erased.
  for (std::uint8_t attribute : {std::uint8_t{0x01}, std::uint8_t{0x70}}) {
    Machine m(Adapter::kMda);
    m.cursor.visible = false;
    for (int c = 1; c <= 20; ++c) m.SetCell(8, c, 'x', 0x07);
    ScreenEncoder encoder(ColorDepth::kTrueColor, /*erase_fills_background=*/true);
    ModelTerminal term;
    term.Apply(encoder.Encode(m));
    for (int c = 1; c <= 20; ++c) m.SetCell(8, c, ' ', attribute);
    term.erase_sequences = 0;
    term.Apply(encoder.Encode(m));
    EXPECT_EQ(term.erase_sequences, 0) << "attribute " << int{attribute};
    EXPECT_EQ(term.At(8, 10).underline, attribute == 0x01);
    EXPECT_EQ(term.At(8, 10).reverse, attribute == 0x70);
  }
}

TEST(ScreenEncoder, CursorMovesTakeTheShortestSequence) {
  // Changes at 5/40 and 6/41: after the first the cursor stands on column 41, one row up (CUD,
  // 3 bytes, against CUP's 7). Then the visible cursor goes to 6/3 from 6/42: CHA (4 bytes)
  // beats CUB by 39 (5) and CUP (6).
  Machine m;
  m.cursor.visible = false;
  ScreenEncoder encoder(ColorDepth::kTrueColor);
  ModelTerminal term;
  term.Apply(encoder.Encode(m));
  m.SetCell(5, 40, 'X', 0x07);
  m.SetCell(6, 41, 'Y', 0x07);
  m.cursor.visible = true;
  m.cursor.row = 6;
  m.cursor.column = 3;
  const std::string frame = encoder.Encode(m);
  term.Apply(frame);
  ASSERT_TRUE(term.errors.empty()) << term.errors.front();
  EXPECT_NE(frame.find("X\x1b[BY"), std::string::npos) << Printable(frame);
  EXPECT_NE(frame.find("Y\x1b[3G"), std::string::npos) << Printable(frame);
  EXPECT_EQ(term.At(5, 40).glyph, U'X');
  EXPECT_EQ(term.At(6, 41).glyph, U'Y');
  EXPECT_EQ(term.row, 6);
  EXPECT_EQ(term.column, 3);
}

TEST(ScreenEncoder, ColoursAreSentOnlyWhereTheyChange) {
  Machine m;
  ScreenEncoder encoder(ColorDepth::kTrueColor);
  ModelTerminal term;
  term.Apply(encoder.Encode(m));
  for (int column = 1; column <= kColumns; ++column) m.SetCell(5, column, '#', 0x1E);
  for (int column = 1; column <= kColumns; ++column) m.SetCell(6, column, '#', 0x1E);
  term.sgr_sequences = 0;
  term.Apply(encoder.Encode(m));
  EXPECT_EQ(term.sgr_sequences, 1) << "two rows in one colour need one colour change";
  EXPECT_TRUE(term.errors.empty());
}

TEST(ScreenEncoder, TrueColourIsTheExactPalette) {
  // Foreground i on background i % 8 for every i, and the palette as the design gives it.
  const std::array<const char*, 16> palette = {
      "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
      "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};
  Machine m;
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg)
      m.SetCell(1 + fg, 1 + bg, 'x', static_cast<std::uint8_t>(bg * 16 + fg));
  }
  ScreenEncoder encoder(ColorDepth::kTrueColor);
  ModelTerminal term;
  term.Apply(encoder.Encode(m));
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      const Shown& cell = term.At(1 + fg, 1 + bg);
      EXPECT_EQ(cell.fg, palette[fg]) << fg << " on " << bg;
      EXPECT_EQ(cell.bg, palette[bg]) << fg << " on " << bg;
    }
  }
}

TEST(ScreenEncoder, SixteenColoursSwapRedAndBlue) {
  // PC colour -> terminal colour: the PC counts blue 1, red 4; the terminal red 1, blue 4.
  const std::array<int, 16> ansi = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  Machine m;
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg)
      m.SetCell(1 + fg, 1 + bg, 'x', static_cast<std::uint8_t>(bg * 16 + fg));
  }
  ScreenEncoder encoder(ColorDepth::kSixteen);
  ModelTerminal term;
  term.Apply(encoder.Encode(m));
  ASSERT_TRUE(term.errors.empty()) << term.errors.front();
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      const Shown& cell = term.At(1 + fg, 1 + bg);
      EXPECT_EQ(cell.fg, "ansi " + std::to_string(ansi[fg])) << fg << " on " << bg;
      EXPECT_EQ(cell.bg, "ansi " + std::to_string(ansi[bg])) << fg << " on " << bg;
    }
  }
}

TEST(ScreenEncoder, RunsOfOneCharacterAreRepeatedWhereThatIsShorter) {
  // A border row of 78 double lines (3 bytes each in UTF-8) between its corners, runs of x
  // (1 byte each: REP 4 costs 4 bytes, as much as the four x it stands for), two double lines
  // (REP 1 costs 3, as much as the character): REP only where it saves bytes, and the same
  // cells without it where it was not seen to work.
  struct Case {
    const char* name;
    std::uint8_t code;
    int first, last;   // the run's columns
    std::string want;  // what the run costs with REP
  };
  const Case cases[] = {
      {"border", 205, 2, 79, "\u2550\x1b[77b"},
      {"to the row's end", 205, 3, 80, "\u2550\x1b[77b"},
      {"five x", 'x', 10, 14, "xxxxx"},
      {"six x", 'x', 10, 15, "x\x1b[5b"},
      {"two lines", 205, 10, 11, "\u2550\u2550"},
      {"three lines", 205, 10, 12, "\u2550\x1b[2b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool repeat : {true, false}) {
      Machine m;
      ScreenEncoder encoder(ColorDepth::kTrueColor);
      encoder.set_repeats(repeat ? Repeats::kAll : Repeats::kNone);
      encoder.Encode(m);
      for (int column = c.first; column <= c.last; ++column) m.SetCell(5, column, c.code, 0x07);
      const std::string frame = encoder.Encode(m);
      ModelTerminal term(repeat ? Repeats::kAll : Repeats::kNone);
      term.Apply(frame);
      EXPECT_TRUE(term.errors.empty()) << term.errors.front();
      std::string plain;
      for (int column = c.first; column <= c.last; ++column) {
        plain += c.code == 'x' ? "x" : "\u2550";
      }
      EXPECT_NE(frame.find(repeat ? c.want : plain), std::string::npos) << Printable(frame);
      if (!repeat) EXPECT_EQ(frame.find('b'), std::string::npos) << Printable(frame);
    }
  }
}

TEST(ScreenEncoder, IncrementalFramesAlwaysAddUpToTheScreen) {
  std::mt19937 random(7);
  for (ColorDepth depth : {ColorDepth::kTrueColor, ColorDepth::kSixteen, ColorDepth::kMonochrome}) {
    for (const auto& [bce, repeat] : {std::pair{false, false}, std::pair{true, false},
                                      std::pair{false, true}, std::pair{true, true}}) {
      SCOPED_TRACE(std::string(bce ? "bce" : "no bce") + (repeat ? ", REP" : ""));
      Machine m;
      ScreenEncoder encoder(depth, bce);
      encoder.set_repeats(repeat ? Repeats::kAll : Repeats::kNone);
      ScreenEncoder fresh_each_time(depth);  // never erases: every cell written out
      ModelTerminal term(repeat ? Repeats::kAll : Repeats::kNone, bce);
      for (int frame = 0; frame < 40; ++frame) {
        const int changes = static_cast<int>(random() % 200);
        for (int i = 0; i < changes; ++i) {
          const int row = 1 + static_cast<int>(random() % kRows);
          const int column = 1 + static_cast<int>(random() % kColumns);
          if (random() % 4 == 0) {
            // A run of blanks in one of a few attributes (the erasable, an underline, a reverse),
            // over text or over other blanks, to the row's end at most.
            static constexpr std::uint8_t kBlankAttributes[] = {0x07, 0x17, 0x01, 0x70, 0x0F};
            const std::uint8_t attribute = kBlankAttributes[random() % 5];
            const int end = std::min(kColumns, column + static_cast<int>(random() % 30));
            for (int c = column; c <= end; ++c) m.SetCell(row, c, ' ', attribute);
            continue;
          }
          if (random() % 4 == 0) {
            // A run of one character in one look, to the row's end at most.
            static constexpr std::uint8_t kRunCodes[] = {205, 176, 'x', 196, 219};
            const std::uint8_t code = kRunCodes[random() % 5];
            const auto attribute = static_cast<std::uint8_t>(random() % 128);
            const int end = std::min(kColumns, column + static_cast<int>(random() % 40));
            for (int c = column; c <= end; ++c) m.SetCell(row, c, code, attribute);
            continue;
          }
          m.SetCell(row, column, static_cast<std::uint8_t>(random()),
                    static_cast<std::uint8_t>(random() % 128));
        }
        term.Apply(encoder.Encode(m));
        ASSERT_TRUE(term.errors.empty()) << term.errors.front();
        if (!repeat) ASSERT_EQ(term.repeat_sequences, 0) << "REP only where it was seen to work";
        // The same screen drawn from nothing must look identical cell by cell.
        fresh_each_time.Invalidate();
        ModelTerminal reference;
        reference.Apply(fresh_each_time.Encode(m));
        for (int r = 1; r <= kRows; ++r) {
          for (int c = 1; c <= kColumns; ++c) {
            const Shown& a = term.At(r, c);
            const Shown& b = reference.At(r, c);
            ASSERT_TRUE(a.glyph == b.glyph && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold &&
                        a.reverse == b.reverse && a.underline == b.underline)
                << "frame " << frame << " row " << r << " column " << c;
          }
        }
      }
    }
  }
}

TEST(ScreenEncoder, MonochromeAdapterShowsItsFourLooks) {
  struct Look {
    std::uint8_t attribute;
    bool bold, underline, reverse, blank;
  };
  const std::vector<Look> looks = {
      {0x07, false, false, false, false},
      {0x0F, true, false, false, false},
      {0x01, false, true, false, false},
      {0x09, true, true, false, false},
      {0x70, false, false, true, false},
      {0x00, false, false, false, true},
      {0x08, false, false, false, true},
      {0x47, false, false, false, false},
      // Foreground 1 is underlined on any background; a reverse pair is never bright.
      {0x71, false, true, false, false},
      {0x39, true, true, false, false},
      {0x78, false, false, true, false},
  };
  for (ColorDepth depth : {ColorDepth::kTrueColor, ColorDepth::kMonochrome}) {
    Machine m(Adapter::kMda);
    for (std::size_t i = 0; i < looks.size(); ++i) {
      m.SetCell(1, static_cast<int>(i) + 1, 'M', looks[i].attribute);
    }
    ScreenEncoder encoder(depth);
    ModelTerminal term;
    term.Apply(encoder.Encode(m));
    for (std::size_t i = 0; i < looks.size(); ++i) {
      const Shown& cell = term.At(1, static_cast<int>(i) + 1);
      const Look& look = looks[i];
      EXPECT_EQ(cell.bold, look.bold) << "attribute " << int{look.attribute};
      EXPECT_EQ(cell.underline, look.underline) << "attribute " << int{look.attribute};
      EXPECT_EQ(cell.reverse, look.reverse) << "attribute " << int{look.attribute};
      EXPECT_EQ(cell.glyph, look.blank ? U' ' : U'M') << "attribute " << int{look.attribute};
      EXPECT_EQ(cell.fg, "default");
      EXPECT_EQ(cell.bg, "default");
    }
  }
}

TEST(ScreenEncoder, ColourScreenOnAMonochromeTerminal) {
  // Intensity as bold; reverse where the background is the lighter colour.
  EXPECT_EQ(StyleFor(0x07, Adapter::kCga, ColorDepth::kMonochrome), CellStyle{});
  const CellStyle bright = StyleFor(0x1F, Adapter::kCga, ColorDepth::kMonochrome);
  EXPECT_TRUE(bright.bold);
  EXPECT_FALSE(bright.reverse);
  const CellStyle title = StyleFor(0x70, Adapter::kCga, ColorDepth::kMonochrome);
  EXPECT_TRUE(title.reverse);
  EXPECT_TRUE(StyleFor(0x61, Adapter::kCga, ColorDepth::kMonochrome).reverse);    // blue on brown
  EXPECT_FALSE(StyleFor(0x16, Adapter::kCga, ColorDepth::kMonochrome).reverse);   // brown on blue
  EXPECT_TRUE(StyleFor(0x44, Adapter::kCga, ColorDepth::kMonochrome).invisible);  // red on red
}

TEST(ScreenEncoder, CursorFollowsTheScanLines) {
  struct Row {
    Adapter adapter;
    bool visible;
    int start, stop;
    CursorShape shape;
  };
  const std::vector<Row> rows = {
      {Adapter::kCga, true, 6, 7, CursorShape::kUnderline},  // the colour BIOS's cursor
      {Adapter::kCga, true, 6, 6, CursorShape::kUnderline},  // one line, low
      {Adapter::kCga, true, 7, 7, CursorShape::kUnderline},
      {Adapter::kCga, true, 0, 7, CursorShape::kBlock},   // the whole cell
      {Adapter::kCga, true, 4, 7, CursorShape::kBlock},   // half a cell
      {Adapter::kCga, true, 0, 0, CursorShape::kBlock},   // thin but at the top
      {Adapter::kCga, true, 7, 6, CursorShape::kBlock},   // start below stop: split
      {Adapter::kCga, true, 8, 8, CursorShape::kHidden},  // below an 8-line cell
      {Adapter::kCga, false, 6, 7, CursorShape::kHidden},
      {Adapter::kMda, true, 11, 12, CursorShape::kUnderline},  // the monochrome BIOS's cursor
      {Adapter::kMda, true, 11, 11, CursorShape::kUnderline},
      {Adapter::kMda, true, 0, 13, CursorShape::kBlock},
      {Adapter::kMda, true, 6, 6, CursorShape::kBlock},   // high in a 14-line cell
      {Adapter::kVga, true, 7, 6, CursorShape::kHidden},  // the VGA shows no split cursor
      {Adapter::kEga, true, 7, 6, CursorShape::kBlock},
      {Adapter::kCga, true, 20, 1, CursorShape::kBlock},  // split: only its top half in the cell
  };
  for (const Row& r : rows) {
    Cursor cursor;
    cursor.visible = r.visible;
    cursor.start_line = r.start;
    cursor.stop_line = r.stop;
    EXPECT_EQ(ShapeFor(cursor, r.adapter), r.shape)
        << AdapterName(r.adapter) << " " << r.visible << " " << r.start << "-" << r.stop;
  }
}

TEST(ScreenEncoder, TheTerminalShowsACursorWhereTheWindowDoes) {
  // The cursor over a blank cell lights what the renderer paints of it: the terminal hides its
  // cursor where no line is lit, and shows an underline only for one or two low lines.
  const std::vector<int> lines = {0, 1, 6, 7, 8, 11, 12, 13, 14, 20};
  for (Adapter adapter :
       {Adapter::kCga, Adapter::kEga, Adapter::kVga, Adapter::kMda, Adapter::kEgaMono}) {
    const int width = IsColor(adapter) ? 8 : kMonoCellWidthPx;
    const int height = IsColor(adapter) ? 8 : kMonoCellHeightPx;
    for (int start : lines) {
      for (int stop : lines) {
        Machine m(adapter);
        m.cursor =
            Cursor{.row = 4, .column = 9, .visible = true, .start_line = start, .stop_line = stop};
        const Picture picture = Render(m, BlinkPhase{});
        std::vector<int> lit;
        for (int line = 0; line < height; ++line) {
          if (picture.At(8 * width + 2, 3 * height + line) != picture.At(0, 0)) lit.push_back(line);
        }
        const CursorShape shape = ShapeFor(m.cursor, adapter);
        const std::string what = std::string(AdapterName(adapter)) + " lines " +
                                 std::to_string(start) + "-" + std::to_string(stop);
        EXPECT_EQ(shape == CursorShape::kHidden, lit.empty()) << what;
        if (shape == CursorShape::kUnderline) {
          EXPECT_LE(lit.size(), 2U) << what;
          EXPECT_GE(lit.front(), height / 2) << what;
        }
      }
    }
  }
}

TEST(ScreenEncoder, VisibleCursorIsPlacedShapedAndShown) {
  Machine m;
  m.cursor.visible = true;
  m.cursor.row = 6;
  m.cursor.column = 1;
  m.cursor.start_line = 6;
  m.cursor.stop_line = 6;
  ScreenEncoder encoder(ColorDepth::kSixteen);
  ModelTerminal term;
  term.Apply(encoder.Encode(m));
  EXPECT_TRUE(term.cursor_visible);
  EXPECT_EQ(term.row, 6);
  EXPECT_EQ(term.column, 1);
  EXPECT_EQ(term.cursor_style, 3) << "blinking underline";
  m.cursor.visible = false;
  term.Apply(encoder.Encode(m));
  EXPECT_FALSE(term.cursor_visible);
  // Restore gives the default shape back, places the cursor and shows it.
  term.Apply(encoder.Restore(6, 1));
  EXPECT_TRUE(term.cursor_visible);
  EXPECT_EQ(term.cursor_style, 0);
  EXPECT_EQ(term.row, 6);
  EXPECT_EQ(term.column, 1);
  EXPECT_TRUE(term.errors.empty()) << term.errors.front();
}

TEST(ScreenEncoder, HiddenCursorStaysHiddenWhileDrawing) {
  Machine m;
  m.cursor.visible = false;
  ScreenEncoder encoder(ColorDepth::kSixteen);
  ModelTerminal term;
  term.Apply(encoder.Encode(m));
  EXPECT_FALSE(term.cursor_visible);
  m.SetCell(3, 3, 'z', 0x07);
  const std::string frame = encoder.Encode(m);
  EXPECT_EQ(frame.find("\x1b[?25h"), std::string::npos) << Printable(frame);
}

// A line that someone else writes to the terminal while the program shows its screen: the
// terminal scrolls, so every row stands one higher than the encoder's copy says, and the line
// stands on the last row.
void OutsideLineScrolls(ModelTerminal& term, std::u32string_view line) {
  for (int r = 1; r < kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) term.At(r, c) = term.At(r + 1, c);
  }
  for (int c = 1; c <= kColumns; ++c) {
    term.At(kRows, c) = Shown{};
    if (c <= static_cast<int>(line.size())) term.At(kRows, c).glyph = line[c - 1];
  }
}

TEST(ScreenEncoder, AClearOfTheWholeScreenClearsTheWholeTerminal) {
  // A screen full of text, a wait, then a clear and one line of text, as the farewell does.
  const auto program = [] {
    SetColor(14, 1);
    for (int row = 1; row <= 24; ++row) {
      Locate(row, 1);
      PrintText(std::string(80, static_cast<char>('A' + row % 26)), Ending::kNothing);
    }
    WaitForKey(0);
    SetColor(7, 0);
    ClearScreen();
    Locate(3, 20);
    PrintText("Thank you", Ending::kEndOfLine);
    WaitForKey(0);
  };
  for (bool bce : {false, true}) {
    const headless::Result run = headless::RunScript(
        Adapter::kCga, {{{headless::Char('x')}}, {{headless::Char('x')}}}, program);
    ASSERT_GE(run.snapshots.size(), 2U);
    std::vector<const Machine*> waits;
    for (const headless::Snapshot& snapshot : run.snapshots) {
      if (snapshot.kind == headless::Snapshot::Kind::kWait) waits.push_back(&snapshot.machine);
    }
    ASSERT_EQ(waits.size(), 2U);
    ScreenEncoder encoder(ColorDepth::kSixteen, bce);
    ModelTerminal term(Repeats::kNone, bce);
    term.Apply(encoder.Encode(*waits[0]));
    OutsideLineScrolls(term, U"[1]+  Done      make");
    const std::string frame = encoder.Encode(*waits[1]);
    term.Apply(frame);
    ASSERT_TRUE(term.errors.empty()) << term.errors.front();
    EXPECT_NE(frame.find("\x1b[H\x1b[2J"), std::string::npos) << Printable(frame);
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) {
        const char32_t want = r == 3 && c >= 20 && c < 29 ? U"Thank you"[c - 20] : U' ';
        ASSERT_EQ(term.At(r, c).glyph, want) << "bce " << bce << " row " << r << " column " << c;
        ASSERT_NE(term.At(r, c).bg, "ansi 4") << "row " << r << " column " << c;
      }
    }
  }
}

TEST(ScreenEncoder, AForcedResendDrawsEverythingAgain) {
  // After Invalidate the same screen goes out in full, from a cleared terminal, so that whatever
  // someone else wrote meanwhile is gone.
  Machine m;
  m.cursor.visible = false;
  FillAllCodes(m, 0x1E);
  ScreenEncoder encoder(ColorDepth::kSixteen);
  ModelTerminal term;
  term.Apply(encoder.Encode(m));
  EXPECT_EQ(encoder.Encode(m), "");
  OutsideLineScrolls(term, U"spoilt");
  encoder.Invalidate();
  const std::string frame = encoder.Encode(m);
  EXPECT_EQ(frame.rfind("\x1b[0m", 0), 0U) << Printable(frame);
  term.Apply(frame);
  ASSERT_TRUE(term.errors.empty()) << term.errors.front();
  for (const auto& [code, glyph] : kSomeGlyphs) {
    const Shown& cell = term.At(1 + code / kColumns, 1 + code % kColumns);
    EXPECT_EQ(cell.glyph, glyph) << "code " << code;
    EXPECT_EQ(cell.bg, "ansi 4") << "code " << code;
  }
  for (int c = 1; c <= kColumns; ++c) EXPECT_EQ(term.At(kRows, c).glyph, U' ') << c;
}

TEST(TerminalChoice, DepthFromColortermAndTerminfo) {
  EXPECT_EQ(ChooseDepth("truecolor", true, false, 8), ColorDepth::kTrueColor);
  EXPECT_EQ(ChooseDepth("24bit", true, false, 256), ColorDepth::kTrueColor);
  EXPECT_EQ(ChooseDepth("", true, true, 256), ColorDepth::kTrueColor);  // terminfo RGB or Tc
  EXPECT_EQ(ChooseDepth("", true, false, 256), ColorDepth::kSixteen);
  EXPECT_EQ(ChooseDepth("", true, false, 16), ColorDepth::kSixteen);
  EXPECT_EQ(ChooseDepth("", true, false, 8), ColorDepth::kEight);  // bright colours as bold
  EXPECT_EQ(ChooseDepth("", true, false, 2), ColorDepth::kMonochrome);
  EXPECT_EQ(ChooseDepth("", true, false, -1), ColorDepth::kMonochrome);  // vt100: no colours
  EXPECT_EQ(ChooseDepth("", false, false, -1), ColorDepth::kEight);      // unknown to terminfo
  EXPECT_EQ(ChooseDepth("truecolor", false, false, -1), ColorDepth::kTrueColor);
}

TEST(TerminalChoice, AChosenColourCardDrivesAMonochromeTerminal) {
  for (Adapter adapter : {Adapter::kCga, Adapter::kEga, Adapter::kVga, Adapter::kMda}) {
    EXPECT_EQ(AdapterFor(adapter, ColorDepth::kMonochrome, /*chosen=*/true), adapter)
        << AdapterName(adapter);
  }
  // Every pair of the colour chart by one rule, from the palette's luminance (ITU-R BT.601):
  // reverse where the background is the brighter, bold where the lit foreground is intense, a
  // plain bar (lit unless black) where both are one colour.
  const std::array<std::array<int, 3>, 16> rgb = {{{0x00, 0x00, 0x00},
                                                   {0x00, 0x00, 0xAA},
                                                   {0x00, 0xAA, 0x00},
                                                   {0x00, 0xAA, 0xAA},
                                                   {0xAA, 0x00, 0x00},
                                                   {0xAA, 0x00, 0xAA},
                                                   {0xAA, 0x55, 0x00},
                                                   {0xAA, 0xAA, 0xAA},
                                                   {0x55, 0x55, 0x55},
                                                   {0x55, 0x55, 0xFF},
                                                   {0x55, 0xFF, 0x55},
                                                   {0x55, 0xFF, 0xFF},
                                                   {0xFF, 0x55, 0x55},
                                                   {0xFF, 0x55, 0xFF},
                                                   {0xFF, 0xFF, 0x55},
                                                   {0xFF, 0xFF, 0xFF}}};
  const auto luminance = [&rgb](int pc) {
    return 0.299 * rgb[pc][0] + 0.587 * rgb[pc][1] + 0.114 * rgb[pc][2];
  };
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      const auto attribute = static_cast<std::uint8_t>(bg * 16 + fg);
      const CellStyle style = StyleFor(attribute, Adapter::kCga, ColorDepth::kMonochrome);
      const bool bar = fg == bg;
      const bool reverse = bar ? bg != 0 : luminance(bg) > luminance(fg);
      EXPECT_EQ(style.invisible, bar) << fg << " on " << bg;
      EXPECT_EQ(style.reverse, reverse) << fg << " on " << bg;
      EXPECT_EQ(style.bold, !bar && !reverse && fg >= 8) << fg << " on " << bg;
      EXPECT_FALSE(style.underline) << fg << " on " << bg;
      EXPECT_EQ(style.foreground, -1);
      EXPECT_EQ(style.background, -1);
    }
  }
}

TEST(TerminalChoice, ColourlessTerminalIsAMonochromeDisplay) {
  EXPECT_EQ(AdapterFor(Adapter::kCga, ColorDepth::kMonochrome), Adapter::kMda);
  EXPECT_EQ(AdapterFor(Adapter::kVga, ColorDepth::kMonochrome), Adapter::kMda);
  EXPECT_EQ(AdapterFor(Adapter::kEga, ColorDepth::kMonochrome), Adapter::kEgaMono);
  EXPECT_EQ(AdapterFor(Adapter::kMda, ColorDepth::kMonochrome), Adapter::kMda);
  EXPECT_EQ(AdapterFor(Adapter::kEgaMono, ColorDepth::kMonochrome), Adapter::kEgaMono);
  EXPECT_EQ(AdapterFor(Adapter::kCga, ColorDepth::kSixteen), Adapter::kCga);
  EXPECT_EQ(AdapterFor(Adapter::kMda, ColorDepth::kTrueColor), Adapter::kMda);
}

// What the monitor shows, the same in the terminal as in the window.

// An impossible colour: what a terminal cell paints where it shows something the monitor has no
// colour for (a colour on the monochrome display, a default colour or a stray bold on a colour
// one).
constexpr Rgb kNoSuchColour = {0x12, 0x34, 0x56};

Rgb HexColour(const std::string& name) {
  const auto byte = [&name](std::size_t at) {
    return static_cast<std::uint8_t>(std::stoi(name.substr(at, 2), nullptr, 16));
  };
  return {byte(1), byte(3), byte(5)};
}

// A colour the terminal shows for the colour display: the exact "#RRGGBB", or an "ansi N" of
// the terminal's numbering (red 1, blue 4; 8-15 the bright ones), intense where `bright`.
Rgb PaletteColour(const std::string& name, bool bright) {
  if (name.rfind('#', 0) == 0) return bright ? kNoSuchColour : HexColour(name);
  if (name.rfind("ansi ", 0) != 0) return kNoSuchColour;
  const int ansi = std::stoi(name.substr(5));
  const int pc = ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2);
  return kPalette[pc | (ansi & 8) | (bright ? 8 : 0)];
}

// The pixels of one cell (its first eight columns, every scan line), row-major.
using CellPixels = std::vector<Rgb>;

CellPixels RenderedCell(const Picture& picture, Adapter adapter, int row, int column) {
  const int width = IsColor(adapter) ? 8 : kMonoCellWidthPx;
  const int lines = IsColor(adapter) ? 8 : kMonoCellHeightPx;
  CellPixels pixels;
  for (int line = 0; line < lines; ++line) {
    for (int x = 0; x < 8; ++x) {
      pixels.push_back(picture.At((column - 1) * width + x, (row - 1) * lines + line));
    }
  }
  return pixels;
}

// The cell as a monitor would paint what the terminal shows in it: the glyph of its character in
// the font of the display, the foreground and background of its SGR, an underline on the last
// scan line in the foreground, blinking characters dark in the unlit phase. The monochrome
// display's colours are the terminal's own: the foreground normal, bold bright, the background
// dark, reverse swapping the two.
CellPixels TerminalCell(const Shown& shown, Adapter adapter, ColorDepth depth, bool lit) {
  Rgb ink, paper;
  if (!IsColor(adapter)) {
    const bool own = shown.fg == "default" && shown.bg == "default";
    ink = own ? (shown.bold ? kMonoBright : kMonoNormal) : kNoSuchColour;
    paper = own ? kMonoBlack : kNoSuchColour;
  } else {
    // Only a terminal of eight colours shows intensity as bold.
    const bool stray_bold = shown.bold && depth != ColorDepth::kEight;
    ink = stray_bold ? kNoSuchColour : PaletteColour(shown.fg, shown.bold);
    paper = PaletteColour(shown.bg, false);
  }
  if (shown.reverse) std::swap(ink, paper);
  if (shown.blink && !lit) ink = paper;
  const std::uint8_t code = UnicodeToCp437(shown.glyph).value_or(0xFE);
  const int lines = IsColor(adapter) ? 8 : 14;
  CellPixels pixels;
  for (int line = 0; line < lines; ++line) {
    const std::uint8_t bits = IsColor(adapter) ? kFont8x8[code][line] : kFont8x14[code][line];
    for (int x = 0; x < 8; ++x) {
      const bool on = (shown.underline && line == lines - 1) || ((bits >> (7 - x)) & 1) != 0;
      pixels.push_back(on ? ink : paper);
    }
  }
  return pixels;
}

// Every cell of the machine's screen, in both blink phases, as the renderer paints it and as the
// monitor would paint the terminal's cell; the cells that differ, described.
std::string DifferingCells(const Machine& m, ColorDepth depth, const ModelTerminal& term) {
  std::string report;
  int differing = 0;
  for (const bool lit : {true, false}) {
    const Picture picture = Render(m, BlinkPhase{lit, true});
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        const Shown& shown = term.cells[(row - 1) * kColumns + (column - 1)];
        if (RenderedCell(picture, m.adapter(), row, column) ==
            TerminalCell(shown, m.adapter(), depth, lit)) {
          continue;
        }
        if (++differing > 20) continue;
        char line[160];
        std::snprintf(
            line, sizeof line,
            "row %d column %d attribute 0x%02X (%s phase): terminal fg %s bg %s%s%s%s%s\n", row,
            column, m.AttributeAt(row, column), lit ? "lit" : "dark", shown.fg.c_str(),
            shown.bg.c_str(), shown.bold ? " bold" : "", shown.underline ? " underline" : "",
            shown.reverse ? " reverse" : "", shown.blink ? " blink" : "");
        report += line;
      }
    }
  }
  if (differing > 20) report += std::to_string(differing - 20) + " more\n";
  return report;
}

TEST(ScreenEncoder, EveryAttributeLooksInTheTerminalAsTheRendererPaintsIt) {
  // The 256 attributes on one screen, each on a letter that has lit and dark pixels and a dark
  // last scan line; every adapter on every terminal that shows its display as it is (a colour
  // display on a terminal without colours is a mapping of its own).
  const std::uint8_t letter = 'A';
  for (Adapter adapter :
       {Adapter::kCga, Adapter::kEga, Adapter::kVga, Adapter::kMda, Adapter::kEgaMono}) {
    for (ColorDepth depth : {ColorDepth::kTrueColor, ColorDepth::kSixteen, ColorDepth::kEight,
                             ColorDepth::kMonochrome}) {
      if (IsColor(adapter) && depth == ColorDepth::kMonochrome) continue;
      Machine m(adapter);
      m.cursor.visible = false;
      for (int attribute = 0; attribute < 256; ++attribute) {
        m.SetCell(1 + attribute / kColumns, 1 + attribute % kColumns, letter,
                  static_cast<std::uint8_t>(attribute));
      }
      ScreenEncoder encoder(depth);
      ModelTerminal term;
      term.Apply(encoder.Encode(m));
      ASSERT_TRUE(term.errors.empty()) << term.errors.front();
      EXPECT_EQ(DifferingCells(m, depth, term), "")
          << AdapterName(adapter) << " at depth " << static_cast<int>(depth);
    }
  }
}

TEST(ScreenEncoder, TheColourChartOnTheMonochromeAdapterIsTheWindowsCellByCell) {
  for (Adapter adapter : {Adapter::kMda, Adapter::kEgaMono}) {
    const headless::Result run =
        headless::RunScript(adapter, {{{headless::Char('x')}}, {{headless::Char('x')}}},
                            [] { telskar::RunColorChart(); });
    const std::vector<const headless::Snapshot*> waits = run.Waits();
    ASSERT_EQ(waits.size(), 2U);
    const Machine& chart = waits[1]->machine;  // the chart, waiting for its key
    ASSERT_EQ(chart.CharAt(6, 1), 0xBA);
    for (ColorDepth depth : {ColorDepth::kTrueColor, ColorDepth::kMonochrome}) {
      ScreenEncoder encoder(depth);
      ModelTerminal term;
      term.Apply(encoder.Encode(chart));
      ASSERT_TRUE(term.errors.empty()) << term.errors.front();
      EXPECT_EQ(DifferingCells(chart, depth, term), "")
          << AdapterName(adapter) << " at depth " << static_cast<int>(depth);
    }
  }
}

TEST(ScreenEncoder, BlinkingStopsWhereTheAttributeSaysSo) {
  // A blinking cell that stops blinking, and a blinking cell beside a steady one in the same
  // colours: the terminal must be told to stop (SGR 25, or a reset to its own colours).
  struct Case {
    Adapter adapter;
    ColorDepth depth;
    std::uint8_t blinking, steady;
    const char* change;  // the SGR that leaves the blinking style for the steady one
  };
  const std::vector<Case> cases = {
      {Adapter::kCga, ColorDepth::kTrueColor, 0x9E, 0x1E, "25"},
      {Adapter::kCga, ColorDepth::kSixteen, 0xCF, 0x4F, "25"},
      {Adapter::kCga, ColorDepth::kEight, 0x8A, 0x0A, "25"},
      {Adapter::kMda, ColorDepth::kTrueColor, 0x8F, 0x0F, "25"},
      {Adapter::kMda, ColorDepth::kMonochrome, 0xF0, 0x70, "25"},
      {Adapter::kMda, ColorDepth::kMonochrome, 0x81, 0x01, "25"},
      {Adapter::kMda, ColorDepth::kSixteen, 0x87, 0x07, "0"},  // the terminal's own look
  };
  for (const Case& c : cases) {
    const std::string what = std::string(AdapterName(c.adapter)) + " depth " +
                             std::to_string(static_cast<int>(c.depth)) + " attribute " +
                             std::to_string(c.blinking);
    EXPECT_EQ(SgrChange(StyleFor(c.blinking, c.adapter, c.depth),
                        StyleFor(c.steady, c.adapter, c.depth), c.depth),
              c.change)
        << what;
    Machine m(c.adapter);
    m.cursor.visible = false;
    m.SetCell(2, 1, 'B', c.blinking);
    m.SetCell(2, 2, 'S', c.steady);
    m.SetCell(3, 1, 'B', c.blinking);
    ScreenEncoder encoder(c.depth);
    ModelTerminal term;
    term.Apply(encoder.Encode(m));
    EXPECT_TRUE(term.At(2, 1).blink) << what;
    EXPECT_FALSE(term.At(2, 2).blink) << what;
    EXPECT_TRUE(term.At(3, 1).blink) << what;
    m.SetCell(3, 1, 'B', c.steady);  // the next frame: the cell stops blinking
    term.Apply(encoder.Encode(m));
    ASSERT_TRUE(term.errors.empty()) << term.errors.front();
    EXPECT_FALSE(term.At(3, 1).blink) << what;
    EXPECT_TRUE(term.At(2, 1).blink) << what;
  }
}

}  // namespace
}  // namespace display::terminal

namespace display::terminal {
namespace {

std::size_t Count(std::string_view haystack, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

TEST(ScreenEncoder, RunsOfOneCharacterAreRepeatedWhereThatIsShorterAndTheTerminalRepeats) {
  // One run on row 3 from `first` to `last`, in 7 on 0, over blanks already drawn. REP (CSI n b, 3
  // bytes and the count's digits where n > 1) goes right after the run's first character where it
  // is shorter than writing the other n characters: ═ (U+2550) is 3 bytes in UTF-8, 'A' one.
  struct Case {
    const char* what;
    std::uint8_t code;
    int first, last;
    std::string repeat;  // the REP expected right after the first character; "" none
  };
  const std::vector<Case> cases = {
      {"a 78-cell border row", 205, 2, 79, "\xe2\x95\x90\x1b[77b"},
      {"a border of three: 4 bytes against 6", 205, 10, 12, "\xe2\x95\x90\x1b[2b"},
      {"a border of two: 3 bytes against 3", 205, 10, 11, ""},
      {"six letters: 4 bytes against 5", 'A', 10, 15, "A\x1b[5b"},
      {"four letters: 4 bytes against 3", 'A', 10, 13, ""},
      {"up to column 80 and no further", 176, 71, 80, "\xe2\x96\x91\x1b[9b"},
      {"the whole row", 219, 1, 80, "\xe2\x96\x88\x1b[79b"},
  };
  for (const Case& c : cases) {
    Machine m;
    m.cursor.visible = false;
    ScreenEncoder repeating(TerminalProfile{.depth = ColorDepth::kTrueColor,
                                            .cursor = CursorControls::Dec(),
                                            .repeats = Repeats::kAll});
    ScreenEncoder plain(ColorDepth::kTrueColor);
    ModelTerminal with_rep(Repeats::kAll), without(Repeats::kNone);
    with_rep.Apply(repeating.Encode(m));
    without.Apply(plain.Encode(m));
    const int blank_rows = with_rep.repeat_sequences;
    with_rep.repeat_sequences = 0;
    for (int column = c.first; column <= c.last; ++column) m.SetCell(3, column, c.code, 0x07);
    m.SetCell(4, 1, 'z', 0x07);  // the row after: nothing repeated runs into it
    const std::string frame = repeating.Encode(m);
    const std::string plain_frame = plain.Encode(m);
    with_rep.Apply(frame);
    without.Apply(plain_frame);
    ASSERT_TRUE(with_rep.errors.empty()) << c.what << ": " << with_rep.errors.front();
    ASSERT_TRUE(without.errors.empty()) << c.what << ": " << without.errors.front();
    std::string where;
    EXPECT_TRUE(SameScreen(with_rep, without, &where)) << c.what << ": " << where;
    EXPECT_EQ(blank_rows, kRows) << "each row of blanks is a blank and a REP of 79";
    EXPECT_EQ(with_rep.repeat_sequences, c.repeat.empty() ? 0 : 1) << c.what;
    if (!c.repeat.empty()) {
      EXPECT_NE(frame.find(c.repeat), std::string::npos) << c.what << ": " << Printable(frame);
      const std::size_t cells = static_cast<std::size_t>(c.last - c.first);
      const std::size_t glyph = c.code == 'A' ? 1 : 3;
      EXPECT_EQ(plain_frame.size() - frame.size(), cells * glyph - (c.repeat.size() - glyph))
          << c.what;
    } else {
      EXPECT_EQ(frame, plain_frame) << c.what;
    }
  }
}

TEST(ScreenEncoder, ATerminalThatRepeatsOnlyAsciiGetsNoOtherCharacterRepeated) {
  Machine m;
  m.cursor.visible = false;
  ScreenEncoder encoder(TerminalProfile{.depth = ColorDepth::kTrueColor,
                                        .cursor = CursorControls::Dec(),
                                        .repeats = Repeats::kAscii});
  ModelTerminal term(Repeats::kAscii);
  term.Apply(encoder.Encode(m));
  for (int column = 2; column <= 79; ++column) m.SetCell(1, column, 205, 0x07);  // ═
  for (int column = 1; column <= 20; ++column) m.SetCell(2, column, 'A', 0x07);
  const std::string frame = encoder.Encode(m);
  term.Apply(frame);
  ASSERT_TRUE(term.errors.empty()) << term.errors.front();
  std::string border;
  for (int k = 0; k < 78; ++k) border += "\xe2\x95\x90";
  EXPECT_NE(frame.find(border), std::string::npos) << "written out: " << Printable(frame);
  EXPECT_NE(frame.find("A\x1b[19b"), std::string::npos) << Printable(frame);
}

TEST(ScreenEncoder, ARepeatStopsAtAnotherColourOrCharacterAndAtTheLastChangedCell) {
  Machine m;
  m.cursor.visible = false;
  ScreenEncoder encoder(TerminalProfile{
      .depth = ColorDepth::kTrueColor, .cursor = CursorControls::Dec(), .repeats = Repeats::kAll});
  ModelTerminal term(Repeats::kAll);
  term.Apply(encoder.Encode(m));  // blanks in 7 on 0
  term.repeat_sequences = 0;
  // Row 2: ═ in 7 on 0 over 1-30, in 14 on 1 over 31-60; row 5: ═ over 1-40.
  for (int column = 1; column <= 60; ++column) {
    m.SetCell(2, column, 205, column <= 30 ? 0x07 : 0x1E);
  }
  for (int column = 1; column <= 40; ++column) m.SetCell(5, column, 205, 0x07);
  const std::string first = encoder.Encode(m);
  term.Apply(first);
  ASSERT_TRUE(term.errors.empty()) << term.errors.front();
  // Each colour's run is one character and one REP of 29; row 5 one of 39.
  EXPECT_EQ(Count(first, "\x1b[29b"), 2U) << Printable(first);
  EXPECT_EQ(Count(first, "\x1b[39b"), 1U) << Printable(first);
  EXPECT_EQ(term.repeat_sequences, 3);
  // Row 5's cells 11-20 turn to ░: one ░ and a REP of 9, nothing of the unchanged ═ about it.
  for (int column = 11; column <= 20; ++column) m.SetCell(5, column, 176, 0x07);
  const std::string second = encoder.Encode(m);
  term.Apply(second);
  ASSERT_TRUE(term.errors.empty()) << term.errors.front();
  EXPECT_NE(second.find("\xe2\x96\x91\x1b[9b"), std::string::npos) << Printable(second);
  EXPECT_EQ(Count(second, "\xe2\x95\x90"), 0U) << Printable(second);
  // Back to ═ in 12-19 only, then 11 and 20 stay ░: the run is 8 cells, one ═ and a REP of 7.
  for (int column = 12; column <= 19; ++column) m.SetCell(5, column, 205, 0x07);
  const std::string third = encoder.Encode(m);
  term.Apply(third);
  ASSERT_TRUE(term.errors.empty()) << term.errors.front();
  EXPECT_NE(third.find("\xe2\x95\x90\x1b[7b"), std::string::npos) << Printable(third);
  ScreenEncoder fresh(ColorDepth::kTrueColor);
  ModelTerminal reference;
  reference.Apply(fresh.Encode(m));
  std::string where;
  EXPECT_TRUE(SameScreen(term, reference, &where)) << where;
}

TEST(ScreenEncoder, ALitCharacterIsNotRepeatedOverBlankedCellsOfTheSamePen) {
  // On a monochrome terminal 0x70 (black on light grey) is reverse and 0x77 a lit bar, reverse and
  // blanked: one pen, no SGR between them. Row 1: the bar over 1-2, ì at 3, the bar over 4-10
  // (its characters ─ unseen): ì must not be repeated into the bar.
  Machine m;
  m.cursor.visible = false;
  for (int column = 1; column <= 10; ++column) m.SetCell(1, column, 196, 0x77);
  m.SetCell(1, 3, 141, 0x70);
  ScreenEncoder encoder(TerminalProfile{
      .depth = ColorDepth::kMonochrome, .cursor = CursorControls::Dec(), .repeats = Repeats::kAll});
  ModelTerminal term(Repeats::kAll);
  term.Apply(encoder.Encode(m));
  ASSERT_TRUE(term.errors.empty()) << term.errors.front();
  for (int column = 1; column <= 10; ++column) {
    EXPECT_EQ(term.At(1, column).glyph, column == 3 ? U'\u00EC' : U' ') << "column " << column;
    EXPECT_TRUE(term.At(1, column).reverse) << "column " << column;
  }
}

TEST(ScreenEncoder, RepeatedFramesShowWhatPlainOnesShowAndNoneRepeatsWithoutTheProbe) {
  // Random frames of runs of one character (the borders, shades and bars of the program's
  // screens) and of single cells, on every depth, with and without bce: a terminal that repeats
  // shows, after every frame, what a fresh plain drawing shows; an encoder whose probe did not
  // see REP work sends none, one that saw it work for ASCII only repeats no other character (the
  // model fails on either).
  std::mt19937 random(11);
  static constexpr std::uint8_t kRunCodes[] = {205, 196, 176, 177, 219, ' ', 'A', 0};
  for (ColorDepth depth : {ColorDepth::kTrueColor, ColorDepth::kSixteen, ColorDepth::kMonochrome}) {
    for (bool bce : {false, true}) {
      for (Repeats repeats : {Repeats::kAll, Repeats::kAscii, Repeats::kNone}) {
        Machine m;
        ScreenEncoder encoder(TerminalProfile{.depth = depth,
                                              .erase_fills_background = bce,
                                              .cursor = CursorControls::Dec(),
                                              .repeats = repeats});
        ModelTerminal term(repeats, bce);
        int repeat_sequences = 0;
        for (int frame = 0; frame < 30; ++frame) {
          const int changes = static_cast<int>(random() % 40);
          for (int i = 0; i < changes; ++i) {
            const int row = 1 + static_cast<int>(random() % kRows);
            const int column = 1 + static_cast<int>(random() % kColumns);
            const std::uint8_t attribute = static_cast<std::uint8_t>(random() % 256);
            if (random() % 3 != 0) {
              const std::uint8_t code = kRunCodes[random() % std::size(kRunCodes)];
              const int end = std::min(kColumns, column + static_cast<int>(random() % 80));
              for (int c = column; c <= end; ++c) m.SetCell(row, c, code, attribute);
            } else {
              m.SetCell(row, column, static_cast<std::uint8_t>(random()), attribute);
            }
          }
          m.cursor.visible = random() % 2 == 0;
          m.cursor.row = 1 + static_cast<int>(random() % kRows);
          m.cursor.column = 1 + static_cast<int>(random() % kColumns);
          term.Apply(encoder.Encode(m));
          ASSERT_TRUE(term.errors.empty()) << "frame " << frame << ": " << term.errors.front();
          ScreenEncoder fresh(depth);
          ModelTerminal reference;
          reference.Apply(fresh.Encode(m));
          std::string where;
          ASSERT_TRUE(SameScreen(term, reference, &where))
              << "depth " << static_cast<int>(depth) << " bce " << bce << " repeats "
              << static_cast<int>(repeats) << " frame " << frame << " " << where;
          repeat_sequences = term.repeat_sequences;
        }
        if (repeats != Repeats::kNone) {
          EXPECT_GT(repeat_sequences, 0) << "the frames had runs to repeat";
        }
      }
    }
  }
}

TEST(ScreenEncoder, EachScreenOfTheProgramShowsExactlyWithAndWithoutBce) {
  // The program's screens on a terminal without pixels (the menu, the colour panel, the chart,
  // the menu again, the notice that refuses the alignment test, the farewell), each sent in
  // full as a new screen is: on every colour depth, with and without bce and REP, the terminal
  // shows every cell as the window paints it. With bce one clear in the screen's black does its
  // blanks; without it the clear is in the terminal's own colours and every black blank is
  // written.
  Machine machine(Adapter::kCga, /*graphics_shown=*/false);
  std::vector<headless::Batch> script;
  for (const char* keys : {"c", " ", " ", "a", " ", "q"}) {
    script.push_back(headless::Batch{headless::Typed(keys), 0});
  }
  headless::Headless frontend(std::move(script));
  support::RunOn(machine, frontend, telskar::RunProgram);
  std::vector<const Machine*> screens;
  std::uint64_t generation = ~std::uint64_t{0};
  for (const headless::Snapshot& snapshot : frontend.snapshots()) {
    if (snapshot.machine.generation == generation) continue;
    generation = snapshot.machine.generation;
    screens.push_back(&snapshot.machine);
  }
  ASSERT_GE(screens.size(), 6U);
  // The first screen is the menu, as its table has it.
  ASSERT_EQ(screens[0]->CharAt(1, 1), 0xB0);
  for (ColorDepth depth : {ColorDepth::kTrueColor, ColorDepth::kSixteen, ColorDepth::kEight}) {
    for (bool bce : {false, true}) {
      for (Repeats repeats : {Repeats::kNone, Repeats::kAll}) {
        SCOPED_TRACE("depth " + std::to_string(static_cast<int>(depth)) + (bce ? " bce" : "") +
                     (repeats == Repeats::kAll ? " REP" : ""));
        ScreenEncoder encoder(
            TerminalProfile{.depth = depth, .erase_fills_background = bce, .repeats = repeats});
        // Spoilt to begin with: the clear must take away whatever stood there.
        ModelTerminal term(repeats, bce);
        term.Apply("\x1b[44m\x1b[2J");
        OutsideLineScrolls(term, U"[1]+  Done      make");
        for (std::size_t i = 0; i < screens.size(); ++i) {
          encoder.Invalidate();
          const std::string frame = encoder.Encode(*screens[i]);
          term.Apply(frame);
          ASSERT_TRUE(term.errors.empty()) << "screen " << i << ": " << term.errors.front();
          // The cells alone: the farewell's cursor is the cursor tests' business.
          Machine cells = *screens[i];
          cells.cursor.visible = false;
          EXPECT_EQ(DifferingCells(cells, depth, term), "") << "screen " << i;
          const std::size_t clear = frame.find("\x1b[2J");
          ASSERT_NE(clear, std::string::npos) << "screen " << i;
          // The clear's colours: black where the terminal erases in them (every screen here is
          // mostly black blanks), else its own.
          const std::string black = depth == ColorDepth::kTrueColor ? "48;2;0;0;0m" : "40m";
          const std::string before_clear = frame.substr(0, clear);
          EXPECT_EQ(before_clear.find(black) != std::string::npos, bce)
              << "screen " << i << ": " << Printable(frame);
          if (i == 0) {
            for (int row = 1; row <= 24; ++row) {
              std::string shown;
              for (int column = 1; column <= 78; ++column) {
                AppendUtf8(shown, term.At(row, column).glyph);
              }
              EXPECT_EQ(shown, support::kMenuRows[static_cast<std::size_t>(row - 1)])
                  << "row " << row;
            }
          }
        }
      }
    }
  }
}

TEST(ScreenEncoder, TheClearInBlackLeavesOnlyTheOtherCellsToSend) {
  // The menu's border on a screen of black blanks with bce: after the clear nothing is erased
  // and no blank is written; the last row, all black blanks, costs nothing.
  Machine m;
  m.cursor.visible = false;
  for (int column = 1; column <= 78; ++column) m.SetCell(1, column, 0xB0, 0x07);
  for (int row = 2; row <= 23; ++row) {
    m.SetCell(row, 1, 0xB0, 0x07);
    m.SetCell(row, 78, 0xB0, 0x07);
  }
  for (int column = 1; column <= 78; ++column) m.SetCell(24, column, 0xB0, 0x07);
  ScreenEncoder encoder(TerminalProfile{
      .depth = ColorDepth::kTrueColor, .erase_fills_background = true, .repeats = Repeats::kAll});
  const std::string frame = encoder.Encode(m);
  ModelTerminal term(Repeats::kAll, true);
  term.Apply(frame);
  ASSERT_TRUE(term.errors.empty()) << term.errors.front();
  EXPECT_EQ(term.erase_sequences, 0) << Printable(frame);
  EXPECT_EQ(frame.find(' '), std::string::npos) << Printable(frame);
  EXPECT_EQ(frame.find("\x1b[25"), std::string::npos) << Printable(frame);
  for (int column = 1; column <= kColumns; ++column) {
    EXPECT_EQ(term.At(25, column).bg, "#000000") << column;
    EXPECT_EQ(term.At(2, 79).bg, "#000000") << column;
  }
}

}  // namespace
}  // namespace display::terminal
