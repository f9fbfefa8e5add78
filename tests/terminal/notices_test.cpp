// The size notices, wrapped to whatever width the terminal has: each size in them ("80 x 25",
// the terminal's own) stays whole on one line, so that no line ends in a lone number or sign.
#include "display/frontends/terminal/notices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace display::terminal {
namespace {

const std::string kTimes = "\u00d7";

// The lines the notice shows: every cursor move starts one, other sequences show nothing.
std::vector<std::string> ShownLines(const std::string& out) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\x1b') {
      lines.back() += out[i];
      continue;
    }
    std::size_t end = i + 1;
    if (end < out.size() && out[end] == '[') {
      ++end;
      while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7E)) ++end;
    }
    if (end < out.size() && out[end] == 'H') lines.emplace_back();
    i = end;
  }
  std::erase_if(lines, [](const std::string& line) { return line.empty(); });
  return lines;
}

// Every size on one line, at every width from the narrowest that holds the longest size (two
// columns are kept free) to one column short of the menu.
TEST(Notices, ASizeIsNeverSplitAcrossLines) {
  struct Case {
    const char* what;
    std::string (*notice)(ScreenEncoder&, const tty::Size&);
    std::vector<std::string> (*sizes)(const tty::Size&);
  };
  const Case cases[] = {
      {"cells",
       [](ScreenEncoder& encoder, const tty::Size& size) {
         return CellsNotice(encoder, size, kTimes);
       },
       [](const tty::Size& size) {
         return std::vector<std::string>{
             "80 " + kTimes + " 25",
             std::to_string(size.columns) + " " + kTimes + " " + std::to_string(size.rows)};
       }},
      {"pixels",
       [](ScreenEncoder& encoder, const tty::Size& size) {
         return PixelsNotice(encoder, size, PixelSize{size.columns * 7, 300}, kTimes);
       },
       [](const tty::Size& size) {
         return std::vector<std::string>{"640 " + kTimes + " 200",
                                         std::to_string(size.columns * 7) + " " + kTimes + " 300"};
       }},
  };
  for (const Case& c : cases) {
    for (int columns = 11; columns < 80; ++columns) {
      const tty::Size size{columns, 24};
      ScreenEncoder encoder(ColorDepth::kTrueColor);
      const std::vector<std::string> lines = ShownLines(c.notice(encoder, size));
      std::string joined;
      for (const std::string& line : lines) joined += line + "|";
      for (const std::string& wanted : c.sizes(size)) {
        bool whole = false;
        for (const std::string& line : lines)
          whole = whole || line.find(wanted) != std::string::npos;
        EXPECT_TRUE(whole) << c.what << " notice at " << columns << " columns: '" << wanted
                           << "' is not on one line: " << joined;
      }
    }
  }
}

// True where text is whole UTF-8: no sequence cut short or begun with a continuation byte.
bool WholeUtf8(const std::string& text) {
  std::size_t left = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (left > 0) {
      if ((byte & 0xC0) != 0x80) return false;
      --left;
    } else if ((byte & 0xC0) == 0x80) {
      return false;
    } else if ((byte & 0xE0) == 0xC0) {
      left = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      left = 2;
    }
  }
  return left == 0;
}

// Narrower than a size, the size falls apart at its spaces rather than being cut inside the
// sign's bytes: each line is whole UTF-8 and both signs are shown.
TEST(Notices, ANarrowTerminalShowsEverySignWhole) {
  for (int columns = 3; columns <= 10; ++columns) {
    ScreenEncoder encoder(ColorDepth::kTrueColor);
    std::size_t signs = 0;
    for (const std::string& line :
         ShownLines(CellsNotice(encoder, tty::Size{columns, 40}, kTimes))) {
      EXPECT_TRUE(WholeUtf8(line)) << columns << " columns: " << line;
      EXPECT_LE(line.size() - (line.find(kTimes) == std::string::npos ? 0 : kTimes.size() - 1),
                static_cast<std::size_t>(columns - 2))
          << columns << " columns: " << line;
      for (std::size_t at = line.find(kTimes); at != std::string::npos;
           at = line.find(kTimes, at + 1)) {
        ++signs;
      }
    }
    EXPECT_EQ(signs, 2U) << columns << " columns";
  }
}

}  // namespace
}  // namespace display::terminal
