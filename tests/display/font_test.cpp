// The fonts against Debian's console fonts that carry a Unicode table: every glyph must be the
// one that font draws for the code page 437 character of that code.
#include "display/font.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "display/cp437.h"

namespace {

struct PsfFont {
  int height = 0;
  std::vector<std::vector<std::uint8_t>> glyphs;
  std::map<char32_t, int> by_code_point;
};

// Reads a gzip-compressed PSF1 font with its Unicode table.
PsfFont LoadPsf1(const char* path) {
  PsfFont font;
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) return font;
  std::vector<std::uint8_t> data;
  std::uint8_t chunk[4096];
  int n = 0;
  while ((n = gzread(file, chunk, sizeof chunk)) > 0) data.insert(data.end(), chunk, chunk + n);
  gzclose(file);
  if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) return font;
  const int count = (data[2] & 1) ? 512 : 256;
  font.height = data[3];
  std::size_t at = 4;
  for (int i = 0; i < count; ++i, at += font.height) {
    font.glyphs.emplace_back(data.begin() + static_cast<long>(at),
                             data.begin() + static_cast<long>(at + font.height));
  }
  if (data[2] & 2) {
    int glyph = 0;
    for (; at + 1 < data.size() && glyph < count; at += 2) {
      const char32_t value = data[at] | (data[at + 1] << 8);
      if (value == 0xFFFF) {
        ++glyph;
      } else if (value != 0xFFFE) {
        font.by_code_point.emplace(value, glyph);
      }
    }
  }
  return font;
}

template <std::size_t H>
std::string Picture(const std::array<std::uint8_t, H>& rows) {
  std::string s;
  for (std::uint8_t row : rows) {
    for (int bit = 7; bit >= 0; --bit) s += (row >> bit) & 1 ? '#' : '.';
    s += '\n';
  }
  return s;
}

template <std::size_t H>
bool Same(const std::array<std::uint8_t, H>& ours, const PsfFont& ref, char32_t ch) {
  auto it = ref.by_code_point.find(ch);
  if (it == ref.by_code_point.end()) return false;
  const std::vector<std::uint8_t>& glyph = ref.glyphs[static_cast<std::size_t>(it->second)];
  return std::equal(ours.begin(), ours.end(), glyph.begin(), glyph.end());
}

template <std::size_t H>
void CheckFont(const std::array<std::array<std::uint8_t, H>, 256>& ours, const char* main_ref,
               const char* latin_ref) {
  const PsfFont code_page = LoadPsf1(main_ref);
  const PsfFont latin = LoadPsf1(latin_ref);
  ASSERT_EQ(code_page.height, static_cast<int>(H)) << main_ref;
  ASSERT_EQ(latin.height, static_cast<int>(H)) << latin_ref;

  // What the program draws must be exactly the code page font's glyph: ASCII and the frames.
  std::vector<int> used = {176, 196, 186, 205, 201, 187, 200, 188};
  for (int c = 32; c < 127; ++c) used.push_back(c);
  for (int code : used) {
    const char32_t ch = display::Cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(Same(ours[code], code_page, ch))
        << "code " << code << " U+" << std::hex << static_cast<unsigned>(ch) << "\n"
        << Picture(ours[code]);
  }
  // The three codes where the Nordic base differs: cent, yen and the right guillemet.
  for (int code : {0x9B, 0x9D, 0xAF}) {
    const char32_t ch = display::Cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(Same(ours[code], latin, ch)) << "code " << code << "\n" << Picture(ours[code]);
  }
  // Every other code that either reference knows is drawn as one of them draws it.
  int checked = 0;
  for (int code = 1; code < 256; ++code) {
    const char32_t ch = display::Cp437ToUnicode(static_cast<std::uint8_t>(code));
    const bool known = code_page.by_code_point.contains(ch) || latin.by_code_point.contains(ch);
    if (!known) continue;
    ++checked;
    EXPECT_TRUE(Same(ours[code], code_page, ch) || Same(ours[code], latin, ch))
        << "code " << code << " U+" << std::hex << static_cast<unsigned>(ch) << "\n"
        << Picture(ours[code]);
  }
  EXPECT_GT(checked, 200);
}

TEST(Font, The8x8GlyphsAreCodePage437) {
  CheckFont(display::kFont8x8, TELSKAR_FONT_CHECK_8, TELSKAR_FONT_CHECK_LATIN_8);
}

TEST(Font, The8x14GlyphsAreCodePage437) {
  CheckFont(display::kFont8x14, TELSKAR_FONT_CHECK_14, TELSKAR_FONT_CHECK_LATIN_14);
}

TEST(Font, TheBlankAndTheFullBlockAreWhatTheyLookLike) {
  for (std::uint8_t row : display::kFont8x8[' ']) EXPECT_EQ(row, 0);
  for (std::uint8_t row : display::kFont8x8[0xDB]) EXPECT_EQ(row, 0xFF);
  for (std::uint8_t row : display::kFont8x8[0]) EXPECT_EQ(row, 0);
}

}  // namespace
