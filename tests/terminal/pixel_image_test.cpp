// The sixel and kitty images read back by small decoders written from the two protocols'
// definitions: each must give the bitmap, scaled, bit for bit, in the two colours asked for.
#include "display/frontends/terminal/pixel_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace display::terminal {
namespace {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<int> pixels;  // -1 where nothing was painted, else 0xRRGGBB
  int At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

int Rgb24(Rgb c) {
  return (c.r << 16) | (c.g << 8) | c.b;
}

// A colour as a sixel colour register holds it: each level in whole percent.
Rgb InPercent(Rgb c) {
  auto level = [](std::uint8_t v) {
    const int percent = (v * 100 + 127) / 255;
    return static_cast<std::uint8_t>((percent * 255 + 50) / 100);
  };
  return {level(c.r), level(c.g), level(c.b)};
}

// A bitmap of width x height with bits from a fixed seed, and its bytes.
struct Fixture {
  std::vector<std::uint8_t> bytes;
  Bitplane plane;
};

Fixture Noise(int width, int height, std::uint32_t seed) {
  Fixture f;
  f.bytes.resize(static_cast<std::size_t>((width + 7) / 8) * height);
  for (auto& b : f.bytes) {
    seed = seed * 1664525U + 1013904223U;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  f.plane = Bitplane{f.bytes, width, height};
  return f;
}

Fixture Filled(int width, int height, std::uint8_t byte) {
  Fixture f;
  f.bytes.assign(static_cast<std::size_t>((width + 7) / 8) * height, byte);
  f.plane = Bitplane{f.bytes, width, height};
  return f;
}

// Reads a number at text[i], moving i past it.
int ReadNumber(const std::string& text, std::size_t& i) {
  int value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    value = value * 10 + (text[i++] - '0');
  return value;
}

// A sixel decoder after the DEC definition: DCS P1;P2;P3 q, then raster attributes ("Pan;Pad;
// Ph;Pv), colour introducers (#Pc, or #Pc;2;R;G;B in percent to define one), graphics repeat
// (!Pn), carriage return ($), next line (-) and the sixel characters 0x3F-0x7E (bit 0 on top).
Image DecodeSixel(const std::string& data, std::string* header) {
  Image image;
  EXPECT_TRUE(data.starts_with("\x1bP")) << "a sixel image starts with DCS";
  EXPECT_TRUE(data.ends_with("\x1b\\")) << "and ends with ST";
  const std::size_t q = data.find('q');
  EXPECT_NE(q, std::string::npos);
  *header = data.substr(2, q - 2);
  std::size_t i = q + 1;
  std::map<int, int> registers;
  int colour = -1;
  int x = 0;
  int band = 0;
  const std::size_t end = data.size() - 2;
  while (i < end) {
    const char c = data[i];
    if (c == '"') {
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
        auto level = [](int percent) { return (percent * 255 + 50) / 100; };
        registers[index] = (level(r) << 16) | (level(g) << 8) | level(b);
      }
      colour = index;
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

std::vector<std::uint8_t> Unbase64(const std::string& text) {
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else if (c == '=')
      break;
    else {
      ADD_FAILURE() << "not base64: " << int(c);
      return out;
    }
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  return out;
}

// The kitty graphics escapes: APC G keys ; payload ST, chunked with m=1 ... m=0.
struct KittyImage {
  std::map<std::string, std::string> keys;  // of the first chunk
  std::vector<std::size_t> chunk_sizes;
  Image image;
};

KittyImage DecodeKitty(const std::string& data) {
  KittyImage out;
  std::string payload;
  std::size_t at = 0;
  bool more = true;
  while (at < data.size()) {
    EXPECT_TRUE(more) << "nothing after the chunk with m=0";
    EXPECT_EQ(data.compare(at, 3, "\x1b_G"), 0);
    const std::size_t st = data.find("\x1b\\", at);
    const std::string body = data.substr(at + 3, st - at - 3);
    at = st + 2;
    const std::size_t semicolon = body.find(';');
    std::map<std::string, std::string> keys;
    for (std::size_t k = 0; k < semicolon;) {
      const std::size_t comma = std::min(body.find(',', k), semicolon);
      const std::string pair = body.substr(k, comma - k);
      const std::string key = pair.substr(0, pair.find('='));
      EXPECT_FALSE(keys.contains(key)) << "a key given twice in one chunk: " << key;
      keys[key] = pair.substr(pair.find('=') + 1);
      k = comma + 1;
    }
    if (out.keys.empty()) {
      out.keys = keys;
    } else {
      for (const auto& [key, value] : keys) {
        EXPECT_TRUE(key == "m" || key == "q") << "later chunks carry only m (and q): " << key;
      }
    }
    more = keys["m"] == "1";
    const std::string chunk = body.substr(semicolon + 1);
    out.chunk_sizes.push_back(chunk.size());
    payload += chunk;
  }
  EXPECT_FALSE(more) << "the last chunk says m=0";
  const std::vector<std::uint8_t> packed = Unbase64(payload);
  out.image.width = std::stoi(out.keys["s"]);
  out.image.height = std::stoi(out.keys["v"]);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(out.image.width) * out.image.height * 3);
  uLongf size = static_cast<uLongf>(rgb.size());
  EXPECT_EQ(uncompress(rgb.data(), &size, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
  EXPECT_EQ(size, rgb.size());
  for (std::size_t p = 0; p + 2 < rgb.size(); p += 3) {
    out.image.pixels.push_back((rgb[p] << 16) | (rgb[p + 1] << 8) | rgb[p + 2]);
  }
  return out;
}

// Checks that image is the bitmap at these factors, in off and on.
void ExpectScaled(const Image& image, const Bitplane& plane, Scale scale, Rgb off, Rgb on) {
  ASSERT_EQ(image.width, plane.width_px * scale.x);
  ASSERT_EQ(image.height, plane.height_px * scale.y);
  int wrong = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const int want = Rgb24(plane.At(x / scale.x, y / scale.y) ? on : off);
      if (image.At(x, y) != want && wrong++ < 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << image.At(x, y)
                      << ", wants " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

constexpr Rgb kBlack = kPalette[0];
constexpr Rgb kWhite = kPalette[15];

struct Case {
  const char* name;
  int width;
  int height;
  Scale scale;
};

// The graphics screen at the factors a terminal may get, and odd sizes whose last band of six
// rows is partial.
constexpr Case kCases[] = {
    {"screen_1x1", 640, 200, {1, 1}}, {"screen_1x2", 640, 200, {1, 2}},
    {"screen_2x4", 640, 200, {2, 4}}, {"screen_3x5", 640, 200, {3, 5}},
    {"odd_7x13_2x3", 7, 13, {2, 3}},  {"one_pixel_1x1", 1, 1, {1, 1}},
};

TEST(SixelEncoder, DecodesToTheBitmapAtEachFactor) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Fixture f = Noise(c.width, c.height, 7U + static_cast<std::uint32_t>(c.width));
    std::string header;
    const Image image = DecodeSixel(EncodeSixel(f.plane, c.scale, kBlack, kWhite), &header);
    ExpectScaled(image, f.plane, c.scale, kBlack, kWhite);
  }
}

TEST(SixelEncoder, PaintsEveryPixelOfPlainScreensInTheirOwnColour) {
  // All dark, all lit, and other colours than black and white, at a factor that cuts a band.
  const Rgb dark = kPalette[1];
  const Rgb light = kPalette[14];
  for (const std::uint8_t byte : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
    const Fixture f = Filled(640, 200, byte);
    std::string header;
    const Image image = DecodeSixel(EncodeSixel(f.plane, {1, 2}, dark, light), &header);
    ExpectScaled(image, f.plane, {1, 2}, InPercent(dark), InPercent(light));
  }
}

TEST(SixelEncoder, KeepsLitPixelsByRunsAndLeavesTheBackgroundAlone) {
  // P2 = 1 (what is not painted stays): every pixel is painted by one of the two registers.
  const Fixture f = Filled(640, 200, 0x00);
  std::string header;
  const std::string data = EncodeSixel(f.plane, {1, 2}, kBlack, kWhite);
  DecodeSixel(data, &header);
  EXPECT_EQ(header, "0;1;0");
  // A blank screen is one run per band: far below a byte per column.
  EXPECT_LT(data.size(), 2000U);
}

TEST(KittyEncoder, DecodesToTheBitmapAtEachFactor) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Fixture f = Noise(c.width, c.height, 11U + static_cast<std::uint32_t>(c.height));
    const KittyImage k = DecodeKitty(EncodeKitty(f.plane, c.scale, kBlack, kWhite, 7));
    ExpectScaled(k.image, f.plane, c.scale, kBlack, kWhite);
  }
}

TEST(KittyEncoder, SendsAScaledReplacingImageInChunksOfAtMost4096) {
  const Fixture f = Noise(640, 200, 3);
  const KittyImage k = DecodeKitty(EncodeKitty(f.plane, {1, 2}, kBlack, kWhite, 4242));
  const std::map<std::string, std::string> want = {{"a", "T"},   {"f", "24"},  {"o", "z"},
                                                   {"s", "640"}, {"v", "400"}, {"i", "4242"},
                                                   {"q", "2"},   {"C", "1"},   {"m", "1"}};
  for (const auto& [key, value] : want) EXPECT_EQ(k.keys.at(key), value) << key;
  // Sent already scaled: no cell counts for the terminal to scale to.
  EXPECT_FALSE(k.keys.contains("c"));
  EXPECT_FALSE(k.keys.contains("r"));
  ASSERT_GT(k.chunk_sizes.size(), 1U);
  for (std::size_t i = 0; i < k.chunk_sizes.size(); ++i) {
    EXPECT_LE(k.chunk_sizes[i], kKittyChunkBytes);
    // Every chunk but the last is a whole number of base64 quads.
    if (i + 1 < k.chunk_sizes.size()) {
      EXPECT_EQ(k.chunk_sizes[i] % 4, 0U);
    }
  }
}

TEST(KittyEncoder, DeletesTheImageWithItsData) {
  EXPECT_EQ(DeleteKittyImage(4242), "\x1b_Ga=d,d=I,i=4242,q=2\x1b\\");
}

}  // namespace
}  // namespace display::terminal
