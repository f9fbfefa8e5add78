// The graphics screen kept on a terminal as one image: sent only when the bitmap changed, placed
// at the top-left with the cursor hidden, and taken away (the kitty image deleted, every covered
// cell written blank) on the way back to the text mode.
#include "display/frontends/terminal/pixel_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "display/frontends/terminal/pixel_image.h"

namespace display::terminal {
namespace {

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
    PixelScreen screen(protocol, {1, 2}, {80, 25, 0, 0}, /*synchronized_output=*/false);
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
    PixelScreen screen(protocol, {2, 4}, {80, 25, 0, 0}, false);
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

TEST(PixelScreen, BracketsTheImageAsOneUpdateWhereTheTerminalHasIt) {
  PixelScreen screen(PixelProtocol::kSixel, {1, 2}, {80, 25, 0, 0}, /*synchronized_output=*/true);
  const std::string frame = screen.Show(GraphicsMachine());
  EXPECT_TRUE(frame.starts_with("\x1b[?2026h"));
  EXPECT_TRUE(frame.ends_with("\x1b[?2026l"));
}

}  // namespace
}  // namespace display::terminal
