// The graphics screen kept on a terminal as one image: sent only when the bitmap changed, placed
// at the top-left with the cursor hidden, and taken away (the kitty image deleted, every covered
// cell written blank) on the way back to the text mode.
#include "display/frontends/terminal/pixel_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "display/frontends/terminal/pixel_image.h"
#include "display/frontends/terminal/sequences.h"
#include "terminal/sixel_decoder.h"

namespace display::terminal {
namespace {

// xterm's civis, as its terminfo entry gives it.
const std::string kCivis = "\x1b[?25l";

Machine GraphicsMachine() {
  Machine m(Adapter::kCga, /*graphics_shown=*/true);
  m.mode = Mode::kGraphics;
  m.SetPixel(0, 0);
  m.SetPixel(639, 199);
  return m;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// A terminal of 80 x 26 cells of 8 x 16 pixels as far as the pixel screen drives it: SGR's
// background (0, 24-bit, the 256-colour cube's black), CUP, CUD, ECH and ED 2, which erase
// cells (and any image on them) in the background colour, as a terminal with bce does; printed
// characters, which light their whole cell; and sixel images, whose painted pixels go over what
// is there at the cursor's cell. Its own background is a colour no image has.
class PixelTerminal {
 public:
  static constexpr int kOwnBackground = 0x203040;
  static constexpr int kText = 0xC0FFEE;
  static constexpr int kCellW = 8, kCellH = 16, kColumns = 80, kRows = 26;

  PixelTerminal()
      : pixels_(static_cast<std::size_t>(kColumns * kCellW * kRows * kCellH), 0x777777) {}

  void Write(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes.compare(i, 2, "\x1b[") == 0) {
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        Csi(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
      } else if (bytes.compare(i, 2, "\x1bP") == 0 || bytes.compare(i, 2, "\x1b_") == 0) {
        const std::size_t st = bytes.find("\x1b\\", i);
        if (bytes[i + 1] == 'P') Sixel(bytes.substr(i, st + 2 - i));
        i = st + 2;
      } else {
        Fill(row_, column_, 1, kText);
        column_ = std::min(column_ + 1, kColumns);
        ++i;
      }
    }
  }
  int At(int x, int y) const {
    return pixels_[static_cast<std::size_t>(y) * kColumns * kCellW + x];
  }

 private:
  static std::vector<int> Numbers(const std::string& parameters) {
    std::vector<int> out;
    std::size_t at = 0;
    while (at <= parameters.size()) {
      const std::size_t semicolon = std::min(parameters.find(';', at), parameters.size());
      const std::string n = parameters.substr(at, semicolon - at);
      out.push_back(n.empty() ? 0 : std::stoi(n));
      at = semicolon + 1;
    }
    return out;
  }
  void Csi(const std::string& parameters, char final) {
    if (!parameters.empty() && parameters[0] == '?') return;  // private modes
    const std::vector<int> n = Numbers(parameters);
    const int first = std::max(n[0], 1);
    switch (final) {
      case 'm':
        if (n == std::vector<int>{0}) background_ = kOwnBackground;
        if (n.size() == 5 && n[0] == 48 && n[1] == 2)
          background_ = (n[2] << 16) | (n[3] << 8) | n[4];
        if (n.size() == 3 && n[0] == 48 && n[1] == 5) {
          ASSERT_EQ(n[2], 16) << "only the cube's black is known here";
          background_ = 0;
        }
        break;
      case 'H':
        row_ = first;
        column_ = n.size() > 1 ? std::max(n[1], 1) : 1;
        break;
      case 'B':
        row_ = std::min(row_ + first, kRows);
        break;
      case 'X':
        Fill(row_, column_, first, background_);
        break;
      case 'J':
        ASSERT_EQ(n[0], 2);
        for (int row = 1; row <= kRows; ++row) Fill(row, 1, kColumns, background_);
        break;
      default:
        ADD_FAILURE() << "a sequence the model does not know: " << parameters << final;
    }
  }
  void Fill(int row, int column, int count, int colour) {
    for (int y = (row - 1) * kCellH; y < row * kCellH; ++y) {
      for (int x = (column - 1) * kCellW; x < std::min(column - 1 + count, kColumns) * kCellW;
           ++x) {
        pixels_[static_cast<std::size_t>(y) * kColumns * kCellW + x] = colour;
      }
    }
  }
  void Sixel(const std::string& data) {
    std::string header;
    const Image image = DecodeSixel(data, &header);
    const int left = (column_ - 1) * kCellW;
    const int top = (row_ - 1) * kCellH;
    for (int y = 0; y < image.height && top + y < kRows * kCellH; ++y) {
      for (int x = 0; x < image.width && left + x < kColumns * kCellW; ++x) {
        if (image.At(x, y) != -1) {
          pixels_[static_cast<std::size_t>(top + y) * kColumns * kCellW + left + x] =
              image.At(x, y);
        }
      }
    }
  }
  std::vector<int> pixels_;
  int background_ = kOwnBackground;
  int row_ = 1, column_ = 1;
};

int Rgb24(Rgb c) {
  return (c.r << 16) | (c.g << 8) | c.b;
}

// Whether the terminal shows the machine's bitmap at the top left at this factor, in the
// graphics mode's black and white, exactly; counts the wrong pixels.
int WrongPixels(const PixelTerminal& terminal, const Machine& m, Scale scale) {
  int wrong = 0;
  for (int y = 0; y < kHeightPx * scale.y; ++y) {
    for (int x = 0; x < kWidthPx * scale.x; ++x) {
      const bool lit =
          (m.bitmap[static_cast<std::size_t>(y / scale.y) * (kWidthPx / 8) + x / scale.x / 8] >>
           (7 - x / scale.x % 8)) &
          1;
      wrong += terminal.At(x, y) != Rgb24(lit ? kPalette[15] : kPalette[0]);
    }
  }
  return wrong;
}

TEST(PixelScreen, ASixelImageIsExactOverWhateverTheTerminalShowedBefore) {
  // The lit pixels alone go where the terminal erases in exactly black; both colours elsewhere.
  // Each must show the bitmap exactly over the last image (a panel, then the pattern), over
  // another program's text written into the image, and after a resize to other factors.
  Machine panel = GraphicsMachine();
  for (int y = 20; y < 120; ++y) {
    for (int x = 40; x < 400; ++x) panel.SetPixel(x, y);
  }
  Machine pattern = GraphicsMachine();
  for (int y = 0; y < kHeightPx; y += 25) {
    for (int x = 0; x < kWidthPx; ++x) pattern.SetPixel(x, y);
  }
  for (int x = 0; x < kWidthPx; x += 32) {
    for (int y = 0; y < kHeightPx; ++y) pattern.SetPixel(x, y);
  }
  struct Pen {
    const char* name;
    std::string pen;
    bool lit_only;
  };
  const Pen pens[] = {{"24-bit black", std::string(kBlackBackgroundTrueColor), true},
                      {"256-colour black", std::string(kBlackBackground256), true},
                      {"no exact black", "", false}};
  for (const Pen& p : pens) {
    SCOPED_TRACE(p.name);
    PixelTerminal terminal;
    terminal.Write("\x1b[0m\x1b[2J\x1b[5;3Hthe menu's text before");
    PixelScreen screen(PixelProtocol::kSixel, {1, 2}, {80, 25, 0, 0}, false, kCivis, p.pen);
    terminal.Write(screen.Show(panel));
    EXPECT_EQ(WrongPixels(terminal, panel, {1, 2}), 0) << "the panel over the text";
    const std::string frame = screen.Show(pattern);
    EXPECT_EQ(frame.find("#0;") == std::string::npos, p.lit_only) << "the 0 pixels' register";
    terminal.Write(frame);
    EXPECT_EQ(WrongPixels(terminal, pattern, {1, 2}), 0) << "the pattern over the panel";
    // Another program writes into the image; a stop or resize sends it again.
    terminal.Write("\x1b[0m\x1b[3;10Ha line from elsewhere\x1b[20;1Hand more");
    screen.Forget();
    terminal.Write(screen.Show(pattern));
    EXPECT_EQ(WrongPixels(terminal, pattern, {1, 2}), 0) << "after an outside write";
    // A resize to other factors: the old image hidden, a new screen that starts from a clear.
    terminal.Write(screen.Hide());
    PixelScreen smaller(PixelProtocol::kSixel, {1, 1}, {80, 13, 0, 0}, false, kCivis, p.pen);
    terminal.Write(smaller.Show(pattern));
    EXPECT_EQ(WrongPixels(terminal, pattern, {1, 1}), 0) << "after a resize";
    // The old image is gone: erased in black where the lit pixels alone go, else cleared.
    EXPECT_EQ(terminal.At(0, 300), p.lit_only ? 0 : PixelTerminal::kOwnBackground)
        << "the old image is gone";
  }
}

TEST(PixelScreen, ErasesInExactBlackOnlyWhereTheTerminalErasesInItsPen) {
  struct Case {
    ColorDepth depth;
    bool bce;
    int colors;
    std::string_view pen;
  };
  const Case cases[] = {
      {ColorDepth::kTrueColor, true, 8, kBlackBackgroundTrueColor},
      {ColorDepth::kTrueColor, true, 256, kBlackBackgroundTrueColor},
      {ColorDepth::kSixteen, true, 256, kBlackBackground256},
      {ColorDepth::kSixteen, true, 88, ""},  // a palette other than the 256 colours
      {ColorDepth::kSixteen, true, 16, ""},
      {ColorDepth::kEight, true, 8, ""},
      {ColorDepth::kTrueColor, false, 256, ""},  // it erases in its own colour
      {ColorDepth::kSixteen, false, 256, ""},
  };
  for (const Case& c : cases) {
    const TerminalProfile profile{.depth = c.depth, .erase_fills_background = c.bce};
    EXPECT_EQ(BlackErasePen(profile, c.colors), c.pen) << c.colors << " colours, bce " << c.bce;
  }
}

TEST(PixelScreen, SendsTheImageOnlyWhenTheBitmapChanged) {
  for (const PixelProtocol protocol : {PixelProtocol::kSixel, PixelProtocol::kKitty}) {
    SCOPED_TRACE(protocol == PixelProtocol::kSixel ? "sixel" : "kitty");
    PixelScreen screen(protocol, {1, 2}, {80, 25, 0, 0}, /*synchronized_output=*/false, kCivis);
    Machine m = GraphicsMachine();
    const std::string first = screen.Show(m);
    // Coming from text: the cursor hidden, the text cleared, the image at the top-left cell.
    EXPECT_TRUE(first.starts_with("\x1b[?25l\x1b[0m\x1b[H\x1b[2J\x1b[H")) << first.substr(0, 40);
    const Bitplane plane{m.bitmap, kWidthPx, kHeightPx};
    const std::string image =
        protocol == PixelProtocol::kSixel
            ? EncodeSixel(plane, {1, 2}, kPalette[0], kPalette[15])
            : EncodeKitty(plane, {1, 2}, kPalette[0], kPalette[15], PixelScreen::kKittyImageId);
    EXPECT_TRUE(first.ends_with(image));
    EXPECT_TRUE(screen.showing());
    // The cursor moving or anything else but the bitmap sends nothing.
    m.cursor.row = 5;
    m.Touch();
    EXPECT_EQ(screen.Show(m), "");
    // A changed pixel sends the image again, over the old one (no clear).
    m.SetPixel(320, 100);
    const std::string again = screen.Show(m);
    EXPECT_FALSE(again.empty());
    EXPECT_EQ(again.find("\x1b[2J"), std::string::npos);
    // After the terminal may have lost it, the image goes again, after a clear.
    screen.Forget();
    EXPECT_NE(screen.Show(m).find("\x1b[2J"), std::string::npos);
  }
}

TEST(PixelScreen, TheLitPixelsGoOverOneClearInBlack) {
  // The least erase under a sixel of the lit pixels: the cursor hidden, the black pen, one clear
  // of the screen, home; then the image, which defines and chooses register 1 alone.
  PixelScreen screen(PixelProtocol::kSixel, {1, 2}, {80, 25, 0, 0}, false, kCivis,
                     std::string(kBlackBackgroundTrueColor));
  const Machine m = GraphicsMachine();
  for (int round = 0; round < 2; ++round) {
    const std::string frame = screen.Show(m);
    const std::string erase = kCivis + "\x1b[48;2;0;0;0m\x1b[2J\x1b[H";
    EXPECT_EQ(erase.size(), 26U);
    EXPECT_TRUE(frame.starts_with(erase + "\x1bP0;1;0q")) << frame.substr(0, 40);
    EXPECT_EQ(frame.find("#0"), std::string::npos);
    EXPECT_EQ(Count(frame, "\x1b["), 4U) << "no erase but the one clear";
    screen.Forget();
  }
}

TEST(PixelScreen, EachPictureIsEncodedOnceForItsSizeAndAdapter) {
  // The panel and the pattern, shown by turns, are encoded once each and sent as they were
  // first; another adapter encodes them again, and so does a screen of other factors (a resize
  // makes a new one), whose image is that size's.
  for (const PixelProtocol protocol : {PixelProtocol::kKitty, PixelProtocol::kSixel}) {
    SCOPED_TRACE(protocol == PixelProtocol::kSixel ? "sixel" : "kitty");
    Machine panel = GraphicsMachine();
    for (int x = 100; x < 200; ++x) panel.SetPixel(x, 50);
    Machine pattern = GraphicsMachine();
    for (int y = 0; y < kHeightPx; ++y) pattern.SetPixel(320, y);
    const auto encoded = [protocol](const Machine& m, Scale scale) {
      const Bitplane plane{m.bitmap, kWidthPx, kHeightPx};
      return protocol == PixelProtocol::kSixel
                 ? EncodeSixel(plane, scale, kPalette[0], kPalette[15])
                 : EncodeKitty(plane, scale, kPalette[0], kPalette[15], PixelScreen::kKittyImageId);
    };
    PixelScreen screen(protocol, {1, 2}, {80, 25, 0, 0}, false, kCivis);
    EXPECT_TRUE(screen.Show(panel).ends_with(encoded(panel, {1, 2})));
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(screen.Show(pattern), kCivis + "\x1b[H" + encoded(pattern, {1, 2}));
      EXPECT_EQ(screen.Show(panel), kCivis + "\x1b[H" + encoded(panel, {1, 2}));
    }
    EXPECT_EQ(screen.encodings(), 2);
    // Another adapter: the kept images go.
    Machine ega_pattern(Adapter::kEga, /*graphics_shown=*/true);
    ega_pattern.mode = Mode::kGraphics;
    ega_pattern.bitmap = pattern.bitmap;
    EXPECT_TRUE(screen.Show(ega_pattern).ends_with(encoded(pattern, {1, 2})));
    EXPECT_EQ(screen.encodings(), 3);
    screen.Show(panel);
    EXPECT_EQ(screen.encodings(), 4) << "the CGA's images went with the change";
    // Other factors: that size's own image.
    PixelScreen larger(protocol, {2, 4}, {80, 50, 0, 0}, false, kCivis);
    EXPECT_TRUE(larger.Show(pattern).ends_with(encoded(pattern, {2, 4})));
    EXPECT_EQ(larger.encodings(), 1);
  }
}

TEST(PixelScreen, LeavingDeletesTheKittyImageAndBlanksEveryCoveredCell) {
  for (const PixelProtocol protocol : {PixelProtocol::kSixel, PixelProtocol::kKitty}) {
    SCOPED_TRACE(protocol == PixelProtocol::kSixel ? "sixel" : "kitty");
    // A 2 x 4 image of 1280 x 800 over cells of 16 x 32: 80 columns, 25 rows.
    PixelScreen screen(protocol, {2, 4}, {80, 25, 0, 0}, false, kCivis);
    EXPECT_EQ(screen.Leave(), "") << "nothing to take away before an image was sent";
    const Machine m = GraphicsMachine();
    screen.Show(m);
    const std::string leave = screen.Leave();
    EXPECT_FALSE(screen.showing());
    EXPECT_EQ(Count(leave, "\x1b_Ga=d,d=I,i=" + std::to_string(PixelScreen::kKittyImageId)),
              protocol == PixelProtocol::kKitty ? 1U : 0U);
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(Count(leave, "\x1b[" + std::to_string(row) + ";1H" + std::string(80, ' ')), 1U)
          << "row " << row;
    }
    EXPECT_EQ(Count(leave, "\x1b[26;1H"), 0U) << "no row below the image";
    EXPECT_EQ(screen.Leave(), "") << "taken away once";
    // Back in graphics: cleared and sent again.
    EXPECT_NE(screen.Show(m).find("\x1b[2J"), std::string::npos);
  }
}

TEST(PixelScreen, HidesTheCursorOnlyWhereItCanBeShownAgain) {
  // An entry without civis and cnorm (ansi; kitty's name on a host without its entry) gets no
  // DECTCEM: the cursor that the way out cannot show again is never hidden.
  for (const PixelProtocol protocol : {PixelProtocol::kSixel, PixelProtocol::kKitty}) {
    PixelScreen screen(protocol, {1, 2}, {80, 25, 0, 0}, false, "");
    const std::string frame = screen.Show(GraphicsMachine());
    EXPECT_TRUE(frame.starts_with("\x1b[0m\x1b[H\x1b[2J\x1b[H")) << frame.substr(0, 40);
    EXPECT_EQ(frame.find("\x1b[?25"), std::string::npos);
  }
  // Another entry's own string is what goes.
  PixelScreen linux_console(PixelProtocol::kSixel, {1, 2}, {80, 25, 0, 0}, false,
                            "\x1b[?25l\x1b[?1c");
  EXPECT_TRUE(linux_console.Show(GraphicsMachine()).starts_with("\x1b[?25l\x1b[?1c\x1b[0m"));
}

TEST(PixelScreen, BracketsTheImageAsOneUpdateWhereTheTerminalHasIt) {
  PixelScreen screen(PixelProtocol::kSixel, {1, 2}, {80, 25, 0, 0}, /*synchronized_output=*/true,
                     kCivis);
  const std::string frame = screen.Show(GraphicsMachine());
  EXPECT_TRUE(frame.starts_with("\x1b[?2026h"));
  EXPECT_TRUE(frame.ends_with("\x1b[?2026l"));
}

TEST(PixelScreen, HidingDeletesAShownKittyImageOnly) {
  const Machine m = GraphicsMachine();
  const std::string del = "\x1b_Ga=d,d=I,i=" + std::to_string(PixelScreen::kKittyImageId);
  PixelScreen kitty(PixelProtocol::kKitty, {1, 2}, {80, 25, 0, 0}, false, kCivis);
  EXPECT_EQ(kitty.Hide(), "") << "nothing shown yet";
  kitty.Show(m);
  const std::string hide = kitty.Hide();
  EXPECT_EQ(Count(hide, del), 1U);
  EXPECT_EQ(hide.find("\x1b[1;1H"), std::string::npos) << "the notice clears; no blanks needed";
  EXPECT_FALSE(kitty.showing());
  EXPECT_EQ(kitty.Hide(), "") << "deleted once";
  // When there is room again, the same bitmap is sent again, after a clear.
  EXPECT_NE(kitty.Show(m).find("\x1b[2J"), std::string::npos);

  PixelScreen sixel(PixelProtocol::kSixel, {1, 2}, {80, 25, 0, 0}, false, kCivis);
  sixel.Show(m);
  EXPECT_EQ(sixel.Hide(), "") << "a clear takes a sixel image away";
  EXPECT_FALSE(sixel.showing());
  EXPECT_FALSE(sixel.Show(m).empty());
}

TEST(PixelFitting, GivesTheFactorsAndTheCellsTheImageCovers) {
  struct Case {
    PixelSize area;
    tty::Size size;
    std::optional<PixelSize> limit;
    std::optional<Scale> scale;
    int columns = 0, rows = 0;
  };
  const Case cases[] = {
      // Cells of 8 x 16: 400 rows usable, 1 x 2 (640 x 400) covers 80 x 25 cells.
      {{640, 416}, {80, 26, 0, 0}, std::nullopt, Scale{1, 2}, 80, 25},
      // 1024 rows usable: 2 x 5 (1280 x 1000) is within 10% of 4:3; 62.5 rows covered, so 63.
      {{1440, 1040}, {180, 65, 0, 0}, std::nullopt, Scale{2, 5}, 160, 63},
      // The same within a sixel limit of 1000 x 1000: one column factor only, 1 x 2 is nearest.
      {{1440, 1040}, {180, 65, 0, 0}, PixelSize{1000, 1000}, Scale{1, 2}, 80, 25},
      // Cells of 8 x 8: 208 rows usable, 1 x 1 only.
      {{640, 216}, {80, 27, 0, 0}, std::nullopt, Scale{1, 1}, 80, 25},
      // Cells of 6 x 16: 600 pixels across, narrower than the picture.
      {{600, 400}, {100, 25, 0, 0}, std::nullopt, std::nullopt, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.area.width_px) + "x" + std::to_string(c.area.height_px));
    const std::optional<PixelFit> fit = FitTerminal(c.area, c.size, c.limit);
    ASSERT_EQ(fit.has_value(), c.scale.has_value());
    if (!fit) continue;
    EXPECT_EQ(fit->scale, *c.scale);
    EXPECT_EQ(fit->cells.columns, c.columns);
    EXPECT_EQ(fit->cells.rows, c.rows);
  }
}

TEST(PixelFitting, FollowsTheTextAreaThroughAResize) {
  auto features = [](PixelProtocol protocol, PixelSize area, bool answered,
                     std::optional<PixelSize> limit) {
    TerminalFeatures f;
    f.protocol = protocol;
    f.text_area = area;
    f.area_answered = answered;
    f.image_limit = limit;
    return f;
  };
  TerminalReplies none;
  TerminalReplies told;
  told.text_area = PixelSize{900, 500};
  TerminalReplies sixel_told;
  sixel_told.sixel_area = PixelSize{1000, 700};
  struct Case {
    const char* what;
    TerminalFeatures start;
    tty::Size start_size;
    TerminalReplies answer;
    tty::Size now;
    PixelSize area;
    std::optional<PixelSize> limit;
  };
  const tty::Size xterm{80, 26, 0, 0};  // cells of 8 x 16 at start
  const tty::Size grown{100, 30, 0, 0};
  const tty::Size grown_px{100, 30, 1000, 600};
  const Case cases[] = {
      {"no answer: the start's cells of 8 x 16 times the new count",
       features(PixelProtocol::kKitty, {640, 416}, true, std::nullopt),
       xterm,
       none,
       grown,
       {800, 480},
       std::nullopt},
      {"the kernel's fields were the source: they are read again",
       features(PixelProtocol::kKitty, {640, 416}, false, std::nullopt),
       xterm,
       none,
       grown_px,
       {1000, 600},
       std::nullopt},
      {"the terminal answered at start: its kernel fields are not taken",
       features(PixelProtocol::kKitty, {640, 416}, true, std::nullopt),
       xterm,
       none,
       grown_px,
       {800, 480},
       std::nullopt},
      {"the kernel's fields were the source but are bogus now: the cells' estimate",
       features(PixelProtocol::kKitty, {640, 416}, false, std::nullopt),
       xterm,
       none,
       {100, 30, 65535, 65535},
       {800, 480},
       std::nullopt},
      {"the kernel's fields were the source but are empty now",
       features(PixelProtocol::kKitty, {640, 416}, false, std::nullopt),
       xterm,
       none,
       grown,
       {800, 480},
       std::nullopt},
      {"the new answer",
       features(PixelProtocol::kKitty, {640, 416}, true, std::nullopt),
       xterm,
       told,
       grown,
       {900, 500},
       std::nullopt},
      {"a sixel limit as large as the area was the area: gone with the resize",
       features(PixelProtocol::kSixel, {640, 416}, true, PixelSize{640, 416}),
       xterm,
       none,
       grown,
       {800, 480},
       std::nullopt},
      {"a sixel limit below the area is the terminal's cap, kept",
       features(PixelProtocol::kSixel, {1440, 1040}, true, PixelSize{1000, 1000}),
       {180, 65, 0, 0},
       none,
       {90, 26, 0, 0},
       {720, 416},
       PixelSize{1000, 1000}},
      {"the new XTSMGRAPHICS answer is both area and limit",
       features(PixelProtocol::kSixel, {640, 416}, true, PixelSize{640, 416}),
       xterm,
       sixel_told,
       grown,
       {1000, 700},
       PixelSize{1000, 700}},
      {"a shrink rounds down to whole pixels",
       features(PixelProtocol::kKitty, {645, 416}, true, std::nullopt),
       xterm,
       none,
       {81, 25, 0, 0},
       {653, 400},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PixelArea area(c.start, c.start_size);
    EXPECT_EQ(area.asks_again(), c.start.area_answered);
    const PixelArea::Now now = area.After(c.answer, c.now);
    EXPECT_EQ(now.area, c.area);
    EXPECT_EQ(now.limit, c.limit);
  }
}

}  // namespace
}  // namespace display::terminal
