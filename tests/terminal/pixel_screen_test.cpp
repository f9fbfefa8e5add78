// The graphics screen kept on a terminal as one image: sent only when the bitmap changed, placed
// at the top-left with the cursor hidden, and taken away (the kitty image deleted, every covered
// cell written blank) on the way back to the text mode.
#include "display/frontends/terminal/pixel_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "display/frontends/terminal/pixel_image.h"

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
