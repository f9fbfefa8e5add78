// The bytes a terminal with pixels is sent for the alignment panel and the pattern, the sixel
// beside the least sixel with the least black erase, at the factors of an 80 x 26 terminal of
// 8 x 16 cells (1 x 2), 2 x 5 and the 8K terminal's 9 x 21. What is sent is the pixel screen's
// whole frame (cursor, erase and image) for a terminal that erases in exact black (24-bit
// colours and bce). Prints one JSON object for bench/run_all.py, which takes the kitty images'
// reference from zopflipng's least PNG of each (--png-dir writes their own PNGs for that).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/screens.h"
#include "display/frontends/terminal/pixel_image.h"
#include "display/frontends/terminal/pixel_screen.h"
#include "display/frontends/terminal/sequences.h"
#include "display/palette.h"

namespace {

using display::Scale;
using display::terminal::Bitplane;

bool Lit(const display::Machine& m, int x, int y) {
  return Bitplane{m.bitmap, display::kWidthPx, display::kHeightPx}.At(x, y);
}

std::size_t Digits(int n) {
  return std::to_string(n).size();
}

// The least sixel for the picture over the least black erase. The erase: the cursor hidden, the
// black pen, one clear of the screen and the move home (26 bytes), which any frame of the lit
// pixels alone needs. The image: DCS q with raster attributes, the one register defined and
// chosen, per band of six rows the lit pixels' sixels in runs (a run costs its length, or !
// count and the sixel where that is shorter), a band's trailing empty sixels left out, '-'
// between bands, ST.
std::size_t SixelBound(const display::Machine& m, Scale scale) {
  const int width = display::kWidthPx * scale.x;
  const int height = display::kHeightPx * scale.y;
  const std::size_t erase = std::string("\x1b[?25l").size() +
                            display::terminal::kBlackBackgroundTrueColor.size() +
                            std::string("\x1b[2J\x1b[H").size();
  std::size_t bytes = erase + std::string("\x1bPq\"1;1;").size() + Digits(width) + 1 +
                      Digits(height) + std::string("#1;2;100;100;100#1").size() + 2;
  for (int top = 0; top < height; top += 6) {
    if (top > 0) ++bytes;
    std::vector<int> sixels(display::kWidthPx, 0);
    for (int r = 0; r < 6 && top + r < height; ++r) {
      for (int x = 0; x < display::kWidthPx; ++x) {
        if (Lit(m, x, (top + r) / scale.y)) sixels[x] |= 1 << r;
      }
    }
    int end = display::kWidthPx;
    while (end > 0 && sixels[end - 1] == 0) --end;
    for (int x = 0; x < end;) {
      int run = 1;
      while (x + run < end && sixels[x + run] == sixels[x]) ++run;
      const int count = run * scale.x;
      bytes += std::min<std::size_t>(count, 2 + Digits(count));
      x += run;
    }
  }
  return bytes;
}

// The PNG inside a kitty image: its chunks' base64 payloads, decoded.
std::string KittyPng(const std::string& image) {
  std::string base64;
  for (std::size_t at = image.find("\x1b_G"); at != std::string::npos;
       at = image.find("\x1b_G", at + 1)) {
    const std::size_t payload = image.find(';', at) + 1;
    base64 += image.substr(payload, image.find("\x1b\\", payload) - payload);
  }
  std::string png;
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : base64) {
    const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* const found = std::strchr(alphabet, c);
    if (c == '=' || found == nullptr) continue;
    bits = (bits << 6) | static_cast<std::uint32_t>(found - alphabet);
    held += 6;
    if (held >= 8) {
      held -= 8;
      png += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  return png;
}

std::string Shown(const display::Machine& m, display::terminal::PixelProtocol protocol,
                  Scale scale) {
  display::terminal::PixelScreen screen(
      protocol, scale, {80, (display::kHeightPx * scale.y + 15) / 16, 0, 0}, false, "\x1b[?25l",
      std::string(display::terminal::kBlackBackgroundTrueColor));
  return screen.Show(m);
}

std::size_t Sent(const display::Machine& m, display::terminal::PixelProtocol protocol,
                 Scale scale) {
  return Shown(m, protocol, scale).size();
}

}  // namespace

int main(int argc, char** argv) {
  using display::terminal::PixelProtocol;
  // --png-dir DIR: each kitty image's PNG also written there, as SCREEN_XxY.png, for the
  // reference that bench/run_all.py has zopflipng make of it.
  const char* png_dir = argc > 2 && std::strcmp(argv[1], "--png-dir") == 0 ? argv[2] : nullptr;
  std::printf("{");
  const char* separator = "";
  for (const char* name : {"alignment-panel", "pattern"}) {
    const display::Machine m = bench::ScreenNamed(name);
    for (const Scale scale : {Scale{1, 2}, Scale{2, 5}, Scale{9, 21}}) {
      const std::string tag =
          std::string(name) + "_" + std::to_string(scale.x) + "x" + std::to_string(scale.y);
      if (png_dir != nullptr) {
        const std::string png = KittyPng(Shown(m, PixelProtocol::kKitty, scale));
        std::FILE* file = std::fopen((std::string(png_dir) + "/" + tag + ".png").c_str(), "wb");
        if (file == nullptr || std::fwrite(png.data(), 1, png.size(), file) != png.size()) {
          std::fprintf(stderr, "pixel_bytes: cannot write the PNG of %s\n", tag.c_str());
          return 1;
        }
        std::fclose(file);
      }
      std::printf("%s\"sixel_%s\": %zu, \"sixel_bound_%s\": %zu, \"kitty_%s\": %zu", separator,
                  tag.c_str(), Sent(m, PixelProtocol::kSixel, scale), tag.c_str(),
                  SixelBound(m, scale), tag.c_str(), Sent(m, PixelProtocol::kKitty, scale));
      separator = ", ";
    }
  }
  std::printf("}\n");
  return 0;
}
