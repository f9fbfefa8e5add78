// The renderer against the adapters' rules: cells from the font in the palette, the attribute
// byte (blink, backgrounds 0-7, the monochrome attributes), the cursor's scan lines, the
// graphics bitmap, the border, and the PNG it writes.
#include "display/renderer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "display/font.h"
#include "display/palette.h"
#include "support/png.h"

namespace display {
namespace {

std::string Hex(Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

// A cell's pixels as rows of characters, '#' for `on`, '.' for `off`, '?' for anything else,
// so that a failure shows the expected and the observed cell side by side.
std::vector<std::string> CellArt(const Picture& p, int x0, int y0, int w, int h, Rgb on, Rgb off) {
  std::vector<std::string> rows;
  for (int y = y0; y < y0 + h; ++y) {
    std::string row;
    for (int x = x0; x < x0 + w; ++x) {
      const Rgb c = p.At(x, y);
      row += c == on ? '#' : c == off ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> GlyphArt(const std::uint8_t* rows, int height, int width, bool ninth) {
  std::vector<std::string> art;
  for (int line = 0; line < height; ++line) {
    std::string row;
    for (int bit = 0; bit < 8; ++bit) row += (rows[line] >> (7 - bit)) & 1 ? '#' : '.';
    if (width == 9) row += ninth && (rows[line] & 1) ? '#' : '.';
    art.push_back(row);
  }
  return art;
}

std::string SideBySide(const std::vector<std::string>& expected,
                       const std::vector<std::string>& observed) {
  std::ostringstream out;
  out << "expected | observed\n";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    out << expected[i] << " | " << (i < observed.size() ? observed[i] : "") << "\n";
  }
  return out.str();
}

// Colour text.

struct ColorCell {
  std::uint8_t code;
  std::uint8_t attr;
  int fg;  // palette index the glyph's pixels take
  int bg;  // palette index of the rest
};

TEST(RendererColorText, CellIsTheGlyphInForegroundOnBackground) {
  const ColorCell cases[] = {
      {'A', 0x1E, 14, 1},   // yellow on blue
      {'g', 0x07, 7, 0},    // the default light grey on black
      {0xB0, 0x4F, 15, 4},  // light shade, white on red
      {0x01, 0x62, 2, 6},   // smiling face, green on brown
      {0xC9, 0x3A, 10, 3},  // box corner, light green on cyan
      {'~', 0x58, 8, 5},    // dark grey on magenta
  };
  for (const ColorCell& c : cases) {
    Machine m(Adapter::kCga);
    m.cursor.visible = false;
    m.SetCell(3, 5, c.code, c.attr);
    const Picture p = Render(m, BlinkPhase{});
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 200);
    const auto expected = GlyphArt(kFont8x8[c.code].data(), 8, 8, false);
    const auto observed = CellArt(p, 32, 16, 8, 8, kPalette[c.fg], kPalette[c.bg]);
    EXPECT_EQ(expected, observed) << "code " << int{c.code} << " attr " << int{c.attr} << "\n"
                                  << SideBySide(expected, observed);
    // The neighbours keep the blank screen: black.
    EXPECT_EQ(p.At(31, 16), kPalette[0]);
    EXPECT_EQ(p.At(40, 23), kPalette[0]);
    EXPECT_EQ(p.At(32, 24), kPalette[0]);
  }
}

TEST(RendererColorText, BlocksFillTheirPartOfTheCell) {
  // Independent of the font's data: the full block lights all 64 pixels, the lower half block
  // lines 4-7, the space none.
  Machine m(Adapter::kCga);
  m.cursor.visible = false;
  m.SetCell(1, 1, 0xDB, 0x2C);
  m.SetCell(1, 2, 0xDC, 0x2C);
  m.SetCell(25, 80, ' ', 0x2C);
  const Picture p = Render(m, BlinkPhase{});
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(p.At(x, y), kPalette[12]) << x << "," << y;
      EXPECT_EQ(p.At(8 + x, y), y >= 4 ? kPalette[12] : kPalette[2]) << x << "," << y;
      EXPECT_EQ(p.At(632 + x, 192 + y), kPalette[2]) << x << "," << y;
    }
  }
}

TEST(RendererColorText, BlinkBitBlinksAndBackgroundsStayDark) {
  struct Case {
    std::uint8_t attr;
    bool lit;
    Rgb glyph;
    Rgb rest;
  };
  const Case cases[] = {
      {0x9C, true, kPalette[12], kPalette[1]},  // blinking light red on blue, lit
      {0x9C, false, kPalette[1], kPalette[1]},  // ... and dark: the glyph takes the background
      {0xF0, true, kPalette[0], kPalette[7]},   // bit 7 blinks: background 7, never 15
      {0xF0, false, kPalette[7], kPalette[7]},
      {0x1C, false, kPalette[12], kPalette[1]},  // no blink bit: unaffected by the phase
      {0x7F, false, kPalette[15], kPalette[7]},
  };
  for (const Case& c : cases) {
    Machine m(Adapter::kCga);
    m.cursor.visible = false;
    m.SetCell(10, 40, 0xDC, c.attr);  // lower half block: lines 0-3 background, 4-7 glyph
    const Picture p = Render(m, BlinkPhase{c.lit, true});
    EXPECT_EQ(Hex(p.At(312, 72)), Hex(c.rest)) << "attr " << int{c.attr} << " lit " << c.lit;
    EXPECT_EQ(Hex(p.At(319, 79)), Hex(c.glyph)) << "attr " << int{c.attr} << " lit " << c.lit;
  }
}

TEST(RendererColorText, BlinkClockRunsAtTheDisplayRate) {
  // 60 fields a second: the cursor changes every 8 fields (133 ms), characters every 16.
  struct Case {
    Adapter adapter;
    std::int64_t ms;
    bool characters;
    bool cursor;
  };
  const Case cases[] = {
      {Adapter::kCga, 0, true, true},     {Adapter::kCga, 130, true, true},
      {Adapter::kCga, 140, true, false},  {Adapter::kCga, 270, false, true},
      {Adapter::kCga, 400, false, false}, {Adapter::kCga, 540, true, true},
      {Adapter::kMda, 150, true, true},   {Adapter::kMda, 170, true, false},
      {Adapter::kMda, 330, false, true},  {Adapter::kMda, 650, true, true},
  };
  for (const Case& c : cases) {
    const BlinkPhase phase = BlinkPhaseAt(c.adapter, c.ms);
    EXPECT_EQ(phase.characters_lit, c.characters) << c.ms << " ms";
    EXPECT_EQ(phase.cursor_lit, c.cursor) << c.ms << " ms";
  }
  EXPECT_EQ(NextBlinkChangeMs(Adapter::kCga, 0), 134);
  EXPECT_EQ(NextBlinkChangeMs(Adapter::kCga, 134), 267);
  EXPECT_EQ(NextBlinkChangeMs(Adapter::kMda, 0), 160);
  EXPECT_EQ(NextBlinkChangeMs(Adapter::kMda, 160), 320);
}

TEST(RendererColorText, UsesBlinkOnlyForACursorOrABlinkingCell) {
  Machine m(Adapter::kCga);
  m.cursor.visible = false;
  EXPECT_FALSE(UsesBlink(m));
  m.SetCell(25, 80, 'x', 0x87);
  EXPECT_TRUE(UsesBlink(m));
  m.SetCell(25, 80, 'x', 0x07);
  m.cursor.visible = true;
  EXPECT_TRUE(UsesBlink(m));
  m.mode = Mode::kGraphics;
  EXPECT_FALSE(UsesBlink(m));
}

// The cursor.

TEST(RendererCursor, ScanLinesOfTheControllers) {
  struct Case {
    Adapter adapter;
    int start, stop, cell_lines;
    std::string lit;  // one character per line
  };
  const Case cases[] = {
      {Adapter::kCga, 6, 7, 8, "......##"},    // the colour BIOS's underline cursor
      {Adapter::kCga, 6, 6, 8, "......#."},    // the farewell's one-line bar
      {Adapter::kCga, 0, 7, 8, "########"},    // a block
      {Adapter::kCga, 6, 1, 8, "##....##"},    // start after stop: split in two
      {Adapter::kCga, 12, 13, 8, "........"},  // lines the 8-line cell does not have
      {Adapter::kCga, 5, 31, 8, ".....###"},
      {Adapter::kCga, 12, 2, 8, "###....."},  // wraps, but the start lies below the cell
      {Adapter::kEga, 6, 1, 8, "##....##"},
      {Adapter::kVga, 6, 1, 8, "........"},  // the VGA shows nothing for start after stop
      {Adapter::kVga, 6, 7, 8, "......##"},
      {Adapter::kMda, 11, 12, 14, "...........##."},
      {Adapter::kMda, 12, 1, 14, "##..........##"},
  };
  for (const Case& c : cases) {
    std::string lit;
    for (int line = 0; line < c.cell_lines; ++line) {
      lit += CursorCoversLine(c.adapter, c.start, c.stop, line, c.cell_lines) ? '#' : '.';
    }
    EXPECT_EQ(lit, c.lit) << AdapterName(c.adapter) << " " << c.start << "-" << c.stop;
  }
}

TEST(RendererCursor, DrawnInTheCellsForegroundWhenVisibleAndLit) {
  Machine m(Adapter::kCga);
  m.SetCell(2, 3, ' ', 0x1E);
  m.cursor = Cursor{2, 3, true, 6, 7};
  const Rgb yellow = kPalette[14], blue = kPalette[1];
  const std::vector<std::string> cursor = {"........", "........", "........", "........",
                                           "........", "........", "########", "########"};
  const std::vector<std::string> blank(8, "........");
  EXPECT_EQ(CellArt(Render(m, BlinkPhase{true, true}), 16, 8, 8, 8, yellow, blue), cursor);
  EXPECT_EQ(CellArt(Render(m, BlinkPhase{true, false}), 16, 8, 8, 8, yellow, blue), blank);
  m.cursor.visible = false;
  EXPECT_EQ(CellArt(Render(m, BlinkPhase{true, true}), 16, 8, 8, 8, yellow, blue), blank);
}

TEST(RendererCursor, PendingWrapShowsInColumnEighty) {
  Machine m(Adapter::kCga);
  m.cursor = Cursor{5, 81, true, 0, 7};
  const Picture p = Render(m, BlinkPhase{});
  EXPECT_EQ(p.At(632, 32), kPalette[7]);
  EXPECT_EQ(p.At(639, 39), kPalette[7]);
}

TEST(RendererCursor, NoCursorOnTheGraphicsScreen) {
  Machine m(Adapter::kCga);
  m.mode = Mode::kGraphics;
  m.cursor = Cursor{1, 1, true, 0, 7};
  const Picture p = Render(m, BlinkPhase{});
  EXPECT_EQ(p.At(0, 0), kPalette[0]);
}

// Equal inputs must mean equal pictures (a kept picture is shown again by its inputs): every
// pair of these screens that looks different has different inputs.
TEST(RendererInputs, ScreensThatLookDifferentHaveDifferentInputs) {
  struct Case {
    const char* what;
    Machine machine;
    BlinkPhase phase;
  };
  std::vector<Case> cases;
  const auto add = [&cases](const char* what, Adapter adapter, BlinkPhase phase,
                            void (*change)(Machine&)) {
    Machine m(adapter);
    m.SetCell(3, 4, 'A', 0x1E);
    m.SetCell(25, 80, 'Z', 0x07);
    m.cursor = Cursor{2, 3, true, 6, 7};
    change(m);
    cases.push_back({what, m, phase});
  };
  const BlinkPhase lit{true, true}, dark{false, false}, cursor_dark{true, false};
  for (const Adapter adapter : {Adapter::kCga, Adapter::kMda}) {
    add("base", adapter, lit, [](Machine&) {});
    add("another character", adapter, lit, [](Machine& m) { m.SetCell(3, 4, 'B', 0x1E); });
    add("another attribute", adapter, lit, [](Machine& m) { m.SetCell(3, 4, 'A', 0x1F); });
    add("the last cell", adapter, lit, [](Machine& m) { m.SetCell(25, 80, 'Y', 0x07); });
    add("a blinking cell", adapter, lit, [](Machine& m) { m.SetCell(3, 4, 'A', 0x9E); });
    add("a blinking cell, dark", adapter, dark, [](Machine& m) { m.SetCell(3, 4, 'A', 0x9E); });
    add("the cursor dark", adapter, cursor_dark, [](Machine&) {});
    add("the cursor moved", adapter, lit, [](Machine& m) { m.cursor.column = 4; });
    add("the cursor hidden", adapter, lit, [](Machine& m) { m.cursor.visible = false; });
    add("a block cursor", adapter, lit, [](Machine& m) { m.cursor.start_line = 0; });
  }
  add("EGA", Adapter::kEga, lit, [](Machine&) {});
  add("graphics", Adapter::kCga, lit, [](Machine& m) { m.mode = Mode::kGraphics; });
  add("a pixel", Adapter::kCga, lit, [](Machine& m) {
    m.mode = Mode::kGraphics;
    m.SetPixel(639, 199);
  });
  for (const Case& a : cases) {
    const Picture picture_a = Render(a.machine, a.phase);
    EXPECT_EQ(RenderInputs(a.machine, a.phase), RenderInputs(Machine(a.machine), a.phase));
    for (const Case& b : cases) {
      if (&a == &b) continue;
      const Picture picture_b = Render(b.machine, b.phase);
      if (picture_a.pixels == picture_b.pixels) continue;
      EXPECT_NE(RenderInputs(a.machine, a.phase), RenderInputs(b.machine, b.phase))
          << a.what << " (" << AdapterName(a.machine.adapter()) << ") and " << b.what << " ("
          << AdapterName(b.machine.adapter()) << ") look different";
    }
  }
}

// The graphics screen.

TEST(RendererGraphics, BitOneWhiteBitZeroBlack) {
  Machine m(Adapter::kCga);
  m.mode = Mode::kGraphics;
  m.SetPixel(0, 0);
  m.SetPixel(639, 199);
  m.SetPixel(320, 100);
  m.SetCell(1, 1, 0xDB, 0x4E);  // the text buffer is not what the graphics screen shows
  const Picture p = Render(m, BlinkPhase{});
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 200);
  int white = 0;
  for (const Rgb& c : p.pixels) {
    ASSERT_TRUE(c == kPalette[15] || c == kPalette[0]) << Hex(c);
    white += c == kPalette[15];
  }
  EXPECT_EQ(white, 3);
  EXPECT_EQ(p.At(0, 0), kPalette[15]);
  EXPECT_EQ(p.At(639, 199), kPalette[15]);
  EXPECT_EQ(p.At(320, 100), kPalette[15]);
  EXPECT_EQ(p.At(1, 0), kPalette[0]);
}

// The monochrome display.

struct MonoCell {
  std::uint8_t attr;
  Rgb glyph;  // what the glyph's pixels show
  Rgb rest;   // what the rest of the cell shows
  bool underline;
};

TEST(RendererMono, AttributesOfTheMonochromeDisplay) {
  const MonoCell cases[] = {
      {0x07, kMonoNormal, kMonoBlack, false},  // normal
      {0x0F, kMonoBright, kMonoBlack, false},  // bit 3: bright
      {0x01, kMonoNormal, kMonoBlack, true},   // foreground 1: underlined
      {0x09, kMonoBright, kMonoBlack, true},   // bright underline
      {0x70, kMonoBlack, kMonoNormal, false},  // reverse
      {0x17, kMonoNormal, kMonoBlack, false},  // other backgrounds show as black
      {0x02, kMonoNormal, kMonoBlack, false},
      {0x71, kMonoNormal, kMonoBlack, true},  // foreground 1 is underlined on any background
      {0x49, kMonoBright, kMonoBlack, true},
      {0x78, kMonoBlack, kMonoNormal, false},  // reverse is never bright
  };
  for (const MonoCell& c : cases) {
    Machine m(Adapter::kMda);
    m.cursor.visible = false;
    m.SetCell(2, 2, 'A', c.attr);
    const Picture p = Render(m, BlinkPhase{});
    ASSERT_EQ(p.width, 720);
    ASSERT_EQ(p.height, 350);
    std::vector<std::string> expected = GlyphArt(kFont8x14['A'].data(), 14, 9, true);
    if (c.underline) expected[13] = "#########";
    const auto observed = CellArt(p, 9, 14, 9, 14, c.glyph, c.rest);
    EXPECT_EQ(expected, observed) << "attr " << int{c.attr} << "\n"
                                  << SideBySide(expected, observed);
  }
}

TEST(RendererMono, InvisibleAttributesShowNothing) {
  for (const int attr : {0x00, 0x08, 0x80, 0x88}) {
    Machine m(Adapter::kMda);
    m.cursor.visible = false;
    m.SetCell(1, 1, 0xDB, static_cast<std::uint8_t>(attr));
    const Picture p = Render(m, BlinkPhase{});
    for (int y = 0; y < 14; ++y) {
      for (int x = 0; x < 9; ++x) ASSERT_EQ(p.At(x, y), kMonoBlack) << "attr " << attr;
    }
  }
}

TEST(RendererMono, BlinkingCellGoesDark) {
  Machine m(Adapter::kMda);
  m.cursor.visible = false;
  m.SetCell(1, 1, 0xDB, 0x87);
  m.SetCell(1, 2, 0xDB, 0xF0);  // blinking reverse: the block is the glyph, black; rest green
  EXPECT_EQ(Render(m, BlinkPhase{true, true}).At(4, 7), kMonoNormal);
  EXPECT_EQ(Render(m, BlinkPhase{false, true}).At(4, 7), kMonoBlack);
  EXPECT_EQ(Render(m, BlinkPhase{true, true}).At(13, 7), kMonoBlack);
  EXPECT_EQ(Render(m, BlinkPhase{false, true}).At(13, 7), kMonoNormal);
}

TEST(RendererMono, NinthColumnOnlyForTheLineCharacters) {
  struct Case {
    std::uint8_t code;
    bool extends;
  };
  const Case cases[] = {{0xC0, true},  {0xC4, true},  {0xCD, true},  {0xDB, true}, {0xDF, true},
                        {0xBF, false}, {0xB3, false}, {0xE0, false}, {'A', false}, {0xB0, false}};
  for (const Case& c : cases) {
    Machine m(Adapter::kMda);
    m.cursor.visible = false;
    m.SetCell(1, 1, c.code, 0x07);
    const Picture p = Render(m, BlinkPhase{});
    for (int line = 0; line < 14; ++line) {
      const bool column8 = kFont8x14[c.code][line] & 1;
      const Rgb ninth = p.At(8, line);
      EXPECT_EQ(ninth, c.extends && column8 ? kMonoNormal : kMonoBlack)
          << "code " << int{c.code} << " line " << line;
    }
  }
  // Independent of the font: the full block and the double horizontal line join their
  // neighbours across the ninth column.
  Machine m(Adapter::kMda);
  m.SetCell(1, 1, 0xDB, 0x07);
  EXPECT_EQ(Render(m, BlinkPhase{}).At(8, 5), kMonoNormal);
}

TEST(RendererMono, CursorOnFourteenLineCells) {
  Machine m(Adapter::kMda);
  m.cursor = Cursor{25, 80, true, 11, 12};
  const Picture p = Render(m, BlinkPhase{});
  const int x0 = 79 * 9, y0 = 24 * 14;
  for (int line = 0; line < 14; ++line) {
    const Rgb expected = line == 11 || line == 12 ? kMonoNormal : kMonoBlack;
    for (int x = 0; x < 9; ++x) EXPECT_EQ(p.At(x0 + x, y0 + line), expected) << line;
  }
}

TEST(RendererMono, EgaMonoIsAMonochromeScreenToo) {
  Machine m(Adapter::kEgaMono);
  const Picture p = Render(m, BlinkPhase{});
  EXPECT_EQ(p.width, 720);
  EXPECT_EQ(p.height, 350);
}

// The border.

// The colours a colour monitor shows, written out here as numbers rather than taken from
// kPalette, so that a wrong palette entry (brown drawn as dark yellow, AAAA00) fails: as each
// cell's foreground, as a background 0-7 and as the border.
TEST(RendererPalette, EachColourIsItsRgbiValue) {
  const std::uint32_t kRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                  0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                  0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int colour = 0; colour < 16; ++colour) {
    const std::uint32_t v = kRgb[colour];
    const Rgb want{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8 & 0xFF),
                   static_cast<std::uint8_t>(v & 0xFF)};
    Machine m(Adapter::kCga);
    m.cursor.visible = false;
    m.SetCell(1, 1, 0xDB, static_cast<std::uint8_t>(colour));  // full block in the colour on 0
    if (colour < 8) m.SetCell(1, 2, ' ', static_cast<std::uint8_t>(colour << 4));
    m.border_register = static_cast<std::uint8_t>(colour);
    const Picture p = Render(m, BlinkPhase{});
    EXPECT_EQ(Hex(p.At(3, 3)), Hex(want)) << "colour " << colour << " as a foreground";
    if (colour < 8)
      EXPECT_EQ(Hex(p.At(11, 3)), Hex(want)) << "colour " << colour << " as a background";
    EXPECT_EQ(Hex(BorderColor(m)), Hex(want)) << "colour " << colour << " as the border";
  }
}

TEST(RendererBorder, LowFourBitsOfTheBorderRegister) {
  Machine m(Adapter::kCga);
  m.border_register = 0x13;  // border 3 with the bright-background bit
  EXPECT_EQ(BorderColor(m), kPalette[3]);
  m.border_register = 0x0E;
  EXPECT_EQ(BorderColor(m), kPalette[14]);
  Machine mono(Adapter::kMda);
  mono.border_register = 0x0E;
  EXPECT_EQ(BorderColor(mono), kMonoBlack);
}

// ---- scaling ----

TEST(RendererScale, ChoiceOverDrawableSizes) {
  // Worked by hand from the rule: of the pairs that fit, the largest picture within 10% of 4:3;
  // else the shape nearest 4:3.
  struct Case {
    int area_w, area_h, picture_w, picture_h;
    Scale expected;
  };
  const Case cases[] = {
      {1280, 1024, 640, 200, {2, 5}},   // 1280 x 1000, 1.28
      {1920, 1080, 640, 200, {2, 5}},   // 3 x 5 fits but is 1.92 wide: too far from 4:3
      {2560, 1440, 640, 200, {3, 7}},   // 1920 x 1400, 1.37
      {3840, 2160, 640, 200, {4, 10}},  // 2560 x 2000 beats the nearer-shaped 3 x 7 by size
      {800, 600, 640, 200, {1, 2}},     // none near 4:3: 640 x 400 (1.6) is nearer than 640 x 600
      {1152, 921, 640, 200, {1, 2}},    // the first window on a 1280 x 1024 desktop
      {1440, 1080, 640, 200, {2, 5}},   // ... on a 1600 x 1200 desktop
      {700, 399, 640, 200, {1, 1}},     // too small for 1 x 2
      {320, 100, 640, 200, {1, 1}},     // smaller than the picture itself
      {1920, 1080, 720, 350, {2, 3}},   // monochrome: 1440 x 1050, 1.37
      {1280, 1024, 720, 350, {1, 2}},   // 720 x 700 is nearer 4:3 than 720 x 350
  };
  for (const Case& c : cases) {
    const Scale s = ChooseScale(c.area_w, c.area_h, c.picture_w, c.picture_h);
    EXPECT_EQ(s, c.expected) << c.area_w << "x" << c.area_h << " for " << c.picture_w << "x"
                             << c.picture_h << ": expected " << c.expected.x << "x" << c.expected.y
                             << ", got " << s.x << "x" << s.y;
  }
}

// The rule itself, every pair tried: of the pairs that fit, the largest picture whose shape lies
// within 10% of 4:3, the nearer shape breaking a tie; else the shape nearest 4:3, larger on a tie.
Scale ScaleByEveryPair(int area_w, int area_h, int picture_w, int picture_h) {
  const int max_x = std::max(1, area_w / picture_w);
  const int max_y = std::max(1, area_h / picture_h);
  auto error_of = [&](int sx, int sy) {
    return std::fabs(
        std::log(double{1.0} * sx * picture_w / (double{1.0} * sy * picture_h) * 0.75));
  };
  Scale near{0, 0};
  Scale best{1, 1};
  for (int sx = 1; sx <= max_x; ++sx) {
    for (int sy = 1; sy <= max_y; ++sy) {
      const double error = error_of(sx, sy);
      if (error <= std::log(1.1) &&
          (near.x == 0 || sx * sy > near.x * near.y ||
           (sx * sy == near.x * near.y && error < error_of(near.x, near.y)))) {
        near = {sx, sy};
      }
      const double best_error = error_of(best.x, best.y);
      if (error < best_error - 1e-12 ||
          (std::fabs(error - best_error) <= 1e-12 && sx * sy > best.x * best.y)) {
        best = {sx, sy};
      }
    }
  }
  return near.x > 0 ? near : best;
}

TEST(RendererScale, AgreesWithTryingEveryPair) {
  // Areas from below the picture to 8K, for the colour and the monochrome picture and two odd
  // shapes that put the 4:3 height between whole factors.
  const int pictures[][2] = {{640, 200}, {720, 350}, {100, 300}, {33, 7}};
  for (const auto& picture : pictures) {
    for (int w = 300; w <= 7680; w += 317) {
      for (int h = 150; h <= 4320; h += 211) {
        EXPECT_EQ(ChooseScale(w, h, picture[0], picture[1]),
                  ScaleByEveryPair(w, h, picture[0], picture[1]))
            << w << "x" << h << " for " << picture[0] << "x" << picture[1];
      }
    }
  }
}

TEST(RendererScale, AnAreaBeyond8KCountsAs8K) {
  // 7680 x 4320 for 640 x 200: 12 x 21 factors fit; within 10% of 4:3 sy lies between 2.18 and
  // 2.64 times sx, so 9 x 21 (5760 x 4200, 1.37) is the largest. A terminal's bogus answer of
  // 2^31 - 1 pixels gets the same, at once.
  const int huge = std::numeric_limits<int>::max();
  EXPECT_EQ(ChooseScale(7680, 4320, 640, 200), (Scale{9, 21}));
  EXPECT_EQ(ChooseScale(huge, huge, 640, 200), (Scale{9, 21}));
  EXPECT_EQ(ChooseScale(huge, 4320, 640, 200), (Scale{9, 21}));
  // A small picture: the factors' product would overflow an int without the bound.
  EXPECT_EQ(ChooseScale(huge, huge, 16, 16), ScaleByEveryPair(7680, 4320, 16, 16));
}

TEST(RendererScale, PictureIsCentred) {
  const Placement p = PlacePicture(1280, 1024, 640, 200);
  EXPECT_EQ(p.width, 1280);
  EXPECT_EQ(p.height, 1000);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 12);
  const Placement q = PlacePicture(1921, 1081, 640, 200);
  EXPECT_EQ(q.x, 320);  // 1921 - 1280 = 641: the odd pixel goes right
  EXPECT_EQ(q.y, 40);
}

TEST(RendererScale, ComposeMakesEqualBlocksInTheBorder) {
  Picture picture(640, 200, kPalette[1]);
  picture.Set(0, 0, kPalette[15]);
  picture.Set(639, 199, kPalette[14]);
  const Rgb border = kPalette[4];
  const Picture out = Compose(picture, border, 1300, 1010);  // 2 x 5, at x 10, y 5
  ASSERT_EQ(out.width, 1300);
  ASSERT_EQ(out.height, 1010);
  for (int y = 5; y < 10; ++y) {
    for (int x = 10; x < 12; ++x) EXPECT_EQ(out.At(x, y), kPalette[15]) << x << "," << y;
  }
  EXPECT_EQ(out.At(12, 5), kPalette[1]);
  EXPECT_EQ(out.At(10, 10), kPalette[1]);
  EXPECT_EQ(out.At(9, 5), border);
  EXPECT_EQ(out.At(10, 4), border);
  EXPECT_EQ(out.At(1289, 1004), kPalette[14]);
  EXPECT_EQ(out.At(1288, 1000), kPalette[14]);
  EXPECT_EQ(out.At(1290, 1004), border);
  EXPECT_EQ(out.At(1289, 1005), border);
}

// ---- PNG ----

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

TEST(RendererPng, EncodesTheChunksAndPixels) {
  Picture picture(3, 2, kPalette[0]);
  picture.Set(0, 0, {0x12, 0x34, 0x56});
  picture.Set(2, 1, kPalette[14]);
  const std::vector<std::uint8_t> png = EncodePng(picture);
  const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_GE(png.size(), 8U);
  EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8), signature);

  // Walk the chunks, checking each CRC; gather the image data.
  std::vector<std::string> types;
  std::vector<std::uint8_t> idat;
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = U32(png, at);
    const auto chunk = png.begin() + static_cast<std::ptrdiff_t>(at);
    const std::string type(chunk + 4, chunk + 8);
    ASSERT_LE(at + 12 + length, png.size());
    const uLong crc = crc32(0L, png.data() + at + 4, length + 4);
    EXPECT_EQ(U32(png, at + 8 + length), crc) << type;
    if (type == "IHDR") {
      ASSERT_EQ(length, 13U);
      EXPECT_EQ(U32(png, at + 8), 3U);
      EXPECT_EQ(U32(png, at + 12), 2U);
      EXPECT_EQ(png[at + 16], 8);  // bit depth
      EXPECT_EQ(png[at + 17], 2);  // truecolour
    }
    if (type == "IDAT") idat.insert(idat.end(), chunk + 8, chunk + 8 + length);
    types.push_back(type);
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size());
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

  std::vector<std::uint8_t> raw(2 * (1 + 9));
  uLongf raw_size = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &raw_size, idat.data(), idat.size()), Z_OK);
  const std::vector<std::uint8_t> expected = {0, 0x12, 0x34, 0x56, 0, 0, 0, 0,    0,    0,
                                              0, 0,    0,    0,    0, 0, 0, 0xFF, 0xFF, 0x55};
  EXPECT_EQ(raw, expected);
}

TEST(RendererPng, WriteFailsOnAPathThatCannotBeWritten) {
  std::string error;
  EXPECT_FALSE(WritePng(Picture(1, 1), "/nonexistent-dir/x.png", &error));
  EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos) << error;
}

}  // namespace
}  // namespace display
