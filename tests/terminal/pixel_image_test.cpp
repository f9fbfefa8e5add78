// The sixel and kitty images read back by small decoders written from the two protocols'
// definitions: each must give the bitmap, scaled, bit for bit, in the two colours asked for.
#include "display/frontends/terminal/pixel_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "terminal/sixel_decoder.h"

namespace display::terminal {
namespace {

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

std::uint32_t BigEndian(const std::vector<std::uint8_t>& data, std::size_t at) {
  return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) |
         (std::uint32_t{data[at + 2]} << 8) | data[at + 3];
}

// A PNG decoder after the PNG definition, for the palette images of 1, 2, 4 or 8 bits a pixel
// without interlace: the signature, chunks (length, type, data, CRC-32 of type and data), IHDR
// first, PLTE before the IDATs, whose data joined is one zlib stream of filtered scan lines
// (a filter type byte 0-4 each), and IEND last.
Image DecodePng(const std::vector<std::uint8_t>& png, std::vector<std::string>* types) {
  Image image;
  static const std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin())) {
    ADD_FAILURE() << "no PNG signature";
    return image;
  }
  int depth = 0;
  std::vector<int> palette;
  std::vector<std::uint8_t> packed;
  for (std::size_t at = 8; at < png.size();) {
    if (at + 12 > png.size()) {
      ADD_FAILURE() << "a cut chunk at " << at;
      return image;
    }
    const std::uint32_t length = BigEndian(png, at);
    const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           png.begin() + static_cast<std::ptrdiff_t>(at + 8));
    if (at + 12 + length > png.size()) {
      ADD_FAILURE() << "chunk " << type << " runs past the end";
      return image;
    }
    const std::uint8_t* data = png.data() + at + 8;
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), png.data() + at + 4, 4 + length);
    EXPECT_EQ(BigEndian(png, at + 8 + length), crc) << "the CRC of " << type;
    types->push_back(type);
    if (type == "IHDR") {
      EXPECT_EQ(types->size(), 1U) << "IHDR comes first";
      EXPECT_EQ(length, 13U);
      image.width = static_cast<int>(BigEndian(png, at + 8));
      image.height = static_cast<int>(BigEndian(png, at + 12));
      depth = data[8];
      EXPECT_EQ(data[9], 3) << "a palette image";
      EXPECT_EQ(data[10], 0) << "deflate";
      EXPECT_EQ(data[11], 0) << "the adaptive filters";
      EXPECT_EQ(data[12], 0) << "no interlace";
    } else if (type == "PLTE") {
      EXPECT_EQ(length % 3, 0U);
      for (std::uint32_t i = 0; i + 2 < length; i += 3) {
        palette.push_back((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
      }
    } else if (type == "IDAT") {
      EXPECT_FALSE(palette.empty()) << "PLTE before the image data";
      packed.insert(packed.end(), data, data + length);
    } else if (type == "IEND") {
      EXPECT_EQ(at + 12, png.size()) << "IEND is the last chunk";
    }
    at += 12 + length;
  }
  EXPECT_EQ(types->back(), "IEND");
  const std::size_t line = (static_cast<std::size_t>(image.width) * depth + 7) / 8;
  std::vector<std::uint8_t> raw((line + 1) * static_cast<std::size_t>(image.height) + 1);
  uLongf size = static_cast<uLongf>(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &size, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
  EXPECT_EQ(size, raw.size() - 1) << "one filter byte and the pixels of each row, no more";
  // Unfiltered (bytes to the left count one byte back, as a pixel is at most one byte here).
  std::vector<std::uint8_t> previous(line, 0);
  std::vector<std::uint8_t> current(line);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* row = raw.data() + static_cast<std::size_t>(y) * (line + 1);
    const int filter = row[0];
    EXPECT_LE(filter, 4);
    for (std::size_t i = 0; i < line; ++i) {
      const int a = i > 0 ? current[i - 1] : 0;
      const int b = previous[i];
      const int c = i > 0 ? previous[i - 1] : 0;
      int predictor = 0;
      if (filter == 1) predictor = a;
      if (filter == 2) predictor = b;
      if (filter == 3) predictor = (a + b) / 2;
      if (filter == 4) {
        const int p = a + b - c;
        const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
      }
      current[i] = static_cast<std::uint8_t>(row[1 + i] + predictor);
    }
    for (int x = 0; x < image.width; ++x) {
      const int bit = x * depth;
      const int index = (current[static_cast<std::size_t>(bit / 8)] >> (8 - depth - bit % 8)) &
                        ((1 << depth) - 1);
      EXPECT_LT(static_cast<std::size_t>(index), palette.size());
      image.pixels.push_back(static_cast<std::size_t>(index) < palette.size() ? palette[index]
                                                                              : -1);
    }
    std::swap(previous, current);
  }
  return image;
}

// The kitty graphics escapes: APC G keys ; payload ST, chunked with m=1 ... m=0.
struct KittyImage {
  std::map<std::string, std::string> keys;  // of the first chunk
  std::vector<std::size_t> chunk_sizes;
  std::vector<std::uint8_t> png;
  std::vector<std::string> png_chunks;  // the PNG's chunk types in order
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
  out.png = Unbase64(payload);
  out.image = DecodePng(out.png, &out.png_chunks);
  return out;
}

// Checks that image is the bitmap at these factors, in off and on; `off_value` is what the 0
// pixels must be where it is given (-1: left unpainted).
void ExpectScaled(const Image& image, const Bitplane& plane, Scale scale, Rgb off, Rgb on,
                  std::optional<int> off_value = std::nullopt) {
  ASSERT_EQ(image.width, plane.width_px * scale.x);
  ASSERT_EQ(image.height, plane.height_px * scale.y);
  int wrong = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const bool lit = plane.At(x / scale.x, y / scale.y);
      const int want = lit ? Rgb24(on) : off_value.value_or(Rgb24(off));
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

TEST(SixelEncoder, LitOnlyPaintsThe1PixelsAndNothingElse) {
  // Over an erase to the 0 pixels' colour: those are left unpainted, so they show the erase.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Fixture f = Noise(c.width, c.height, 5U + static_cast<std::uint32_t>(c.width));
    std::string header;
    const std::string data = EncodeSixel(f.plane, c.scale, kBlack, kWhite, SixelPlanes::kLitOnly);
    const Image image = DecodeSixel(data, &header);
    EXPECT_EQ(header, "0;1;0") << "P2 = 1: what is not painted stays";
    ExpectScaled(image, f.plane, c.scale, kBlack, kWhite, -1);
    EXPECT_EQ(data.find("#0"), std::string::npos) << "no register for the 0 pixels";
  }
  // The pattern's kind of picture (thin lines on black) costs about half of both planes.
  Fixture grid = Filled(640, 200, 0x00);
  for (int y = 0; y < 200; y += 20) std::fill_n(grid.bytes.begin() + y * 80, 80, 0xFF);
  for (std::size_t i = 0; i < grid.bytes.size(); i += 10) grid.bytes[i] |= 0x80;
  const std::size_t one =
      EncodeSixel(grid.plane, {1, 2}, kBlack, kWhite, SixelPlanes::kLitOnly).size();
  const std::size_t two = EncodeSixel(grid.plane, {1, 2}, kBlack, kWhite).size();
  EXPECT_LT(one * 10, two * 6) << one << " against " << two;
}

TEST(KittyEncoder, IsAOneBitPaletteImageOfExactlyTheTwoColours) {
  // Colours other than black and white come out exact (a palette, not a rounded scale), and a
  // large noisy picture's deflate stream runs over several IDAT chunks in order.
  const Rgb dark = kPalette[1];
  const Rgb light = kPalette[14];
  const Fixture f = Noise(640, 200, 21);
  const KittyImage k = DecodeKitty(EncodeKitty(f.plane, {3, 5}, dark, light, 9));
  ExpectScaled(k.image, f.plane, {3, 5}, dark, light);
  ASSERT_EQ(BigEndian(k.png, 8), 13U);
  EXPECT_EQ(k.png[8 + 8 + 8], 1) << "one bit a pixel";
  ASSERT_GE(k.png_chunks.size(), 4U);
  EXPECT_EQ(k.png_chunks[1], "PLTE");
  EXPECT_EQ(BigEndian(k.png, 8 + 25), 6U) << "two palette entries";
  const auto idats = std::count(k.png_chunks.begin(), k.png_chunks.end(), "IDAT");
  EXPECT_GT(idats, 1);
  EXPECT_EQ(idats + 3, static_cast<long>(k.png_chunks.size())) << "IHDR, PLTE, IDATs, IEND";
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
  const std::map<std::string, std::string> want = {{"a", "T"}, {"f", "100"}, {"i", "4242"},
                                                   {"q", "2"}, {"C", "1"},   {"m", "1"}};
  for (const auto& [key, value] : want) EXPECT_EQ(k.keys.at(key), value) << key;
  // A PNG gives its own size, and it is sent already scaled: no cell counts to scale to, and no
  // compression key (the PNG's own deflate is all there is).
  for (const char* key : {"s", "v", "c", "r", "o"}) EXPECT_FALSE(k.keys.contains(key)) << key;
  EXPECT_EQ(k.image.width, 640);
  EXPECT_EQ(k.image.height, 400);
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
