/*
 * Turns the bytes of a sixel image back into a grid of colours that a test can compare pixel by
 * pixel. One pass from the q to the closing ST moves a pen, x along a band of six rows, and fills
 * a map of colour registers that later sixels look up. The raster attributes size the grid, so
 * they have to come before the first sixel that paints. Breaches of the format are reported as
 * test expectations, and decoding goes on after them.
 */
#include "terminal/sixel_decoder.h"

#include <gtest/gtest.h>

#include <map>

namespace display::terminal {
namespace {

// Reads a number at text[i], moving i past it.
int ReadNumber(const std::string& text, std::size_t& i) {
  // With no digit at i the result is 0 and i stays put, so an omitted number reads as 0.
  int value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    value = value * 10 + (text[i++] - '0');
  return value;
}

}  // namespace

Image DecodeSixel(const std::string& data, std::string* header) {
  Image image;
  EXPECT_TRUE(data.starts_with("\x1bP")) << "a sixel image starts with DCS";
  EXPECT_TRUE(data.ends_with("\x1b\\")) << "and ends with ST";
  const std::size_t q = data.find('q');
  EXPECT_NE(q, std::string::npos);
  *header = data.substr(2, q - 2);
  std::size_t i = q + 1;
  std::map<int, int> registers;
  // Stands for no colour chosen yet; painting in this state fails the register check below.
  int colour = -1;
  int x = 0;
  int band = 0;
  const std::size_t end = data.size() - 2;
  while (i < end) {
    const char c = data[i];
    if (c == '"') {
      // Each ++i steps over the introducer or separator in front of a number.
      const int pan = ReadNumber(data, ++i);
      EXPECT_EQ(data[i], ';');
      const int pad = ReadNumber(data, ++i);
      EXPECT_EQ(data[i], ';');
      image.width = ReadNumber(data, ++i);
      EXPECT_EQ(data[i], ';');
      image.height = ReadNumber(data, ++i);
      EXPECT_EQ(pan, 1) << "a 1:1 pixel aspect";
      EXPECT_EQ(pad, 1);
      image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, -1);
    } else if (c == '#') {
      const int index = ReadNumber(data, ++i);
      if (data[i] == ';') {
        const int system = ReadNumber(data, ++i);
        EXPECT_EQ(system, 2) << "colours given as RGB";
        const int r = ReadNumber(data, ++i);
        const int g = ReadNumber(data, ++i);
        const int b = ReadNumber(data, ++i);
        // Rounds to the nearest level: 50 percent gives (12750 + 50) / 100 = 128.
        auto level = [](int percent) { return (percent * 255 + 50) / 100; };
        registers[index] = (level(r) << 16) | (level(g) << 8) | level(b);
      } else {
        // Only #Pc alone chooses the colour: a terminal may paint on in the one chosen before
        // a definition (xterm does).
        colour = index;
      }
    } else if (c == '$') {
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      ++band;
      ++i;
    } else {
      int count = 1;
      if (c == '!') count = ReadNumber(data, ++i);
      const char sixel = data[i++];
      EXPECT_GE(sixel, 0x3F);
      EXPECT_LE(sixel, 0x7E);
      EXPECT_TRUE(registers.contains(colour)) << "a colour is chosen before it is used";
      for (int n = 0; n < count; ++n, ++x) {
        for (int bit = 0; bit < 6; ++bit) {
          // In band 2, '@' (0x40 - 0x3F = 1) paints row 12 alone.
          if (((sixel - 0x3F) >> bit & 1) == 0) continue;
          const int y = band * 6 + bit;
          EXPECT_LT(x, image.width);
          EXPECT_LT(y, image.height);
          if (x < image.width && y < image.height) {
            image.pixels[static_cast<std::size_t>(y) * image.width + x] = registers[colour];
          }
        }
      }
    }
  }
  return image;
}

}  // namespace display::terminal
