#include "golden_reference.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

#include "support/golden.h"

namespace e2e {
namespace {

using display::Picture;
using display::Rgb;

// The colour display's sixteen colours: black, blue, green, cyan, red, magenta, brown (not dark
// yellow), light grey, and their bright forms.
constexpr std::uint32_t kRgbi[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                     0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                     0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

Rgb Colour(int n) {
  const std::uint32_t v = kRgbi[n];
  return Rgb{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>((v >> 8) & 0xFF),
             static_cast<std::uint8_t>(v & 0xFF)};
}

// The monochrome display's lit colour for the normal attribute 07h (green phosphor).
constexpr Rgb kMonoLit = {0x18, 0xB8, 0x30};

using Glyph = std::vector<std::uint8_t>;

// {code point: glyph} of a gzipped PSF1 font with a Unicode table, `height` lines a glyph.
std::map<char32_t, Glyph> ReadFont(const std::string& path, int height) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open the font " + path);
  std::vector<unsigned char> data;
  unsigned char chunk[4096];
  for (int n; (n = gzread(file, chunk, sizeof chunk)) > 0;)
    data.insert(data.end(), chunk, chunk + n);
  gzclose(file);
  if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04 || data[3] != height ||
      (data[2] & 2) == 0) {
    throw std::runtime_error(path + " is no PSF1 font of the height with a Unicode table");
  }
  const std::size_t count = (data[2] & 1) != 0 ? 512 : 256;
  std::map<char32_t, Glyph> font;
  const auto h = static_cast<std::size_t>(height);
  std::size_t at = 4 + count * h;
  for (std::size_t glyph = 0; glyph < count && at + 1 < data.size();) {
    const unsigned value = data[at] | data[at + 1] << 8;
    at += 2;
    if (value == 0xFFFF) {
      ++glyph;
    } else if (value == 0xFFFE) {
      // Sequences of several code points follow until the glyph's end: none is one character.
      while (at + 1 < data.size() && (data[at] | data[at + 1] << 8) != 0xFFFF) at += 2;
    } else if (!font.contains(value)) {
      font[value] = Glyph(data.begin() + static_cast<std::ptrdiff_t>(4 + glyph * h),
                          data.begin() + static_cast<std::ptrdiff_t>(4 + (glyph + 1) * h));
    }
  }
  return font;
}

char32_t CodePoint(const std::string& utf8) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  if (utf8.size() == 1) return b(0);
  if (utf8.size() == 3) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  throw std::runtime_error("a golden character outside the tests' font lookup");
}

const Glyph& GlyphOf(const std::map<char32_t, Glyph>& font, std::uint8_t code) {
  const auto glyph = font.find(CodePoint(support::golden::Utf8Of(code)));
  if (glyph == font.end()) throw std::runtime_error("the font has no glyph for a golden cell");
  return glyph->second;
}

// A monochrome screen: 80 x 25 cells of 9 x 14 pixels, the glyphs of console-data's 8 x 14
// font, the line-drawing characters C0h-DFh carried into the ninth column. Only the normal
// attribute 07h, lit on dark, is drawn here: the screens with others are not asked for.
Picture GoldenMonoPicture(const support::golden::TextScreen& screen) {
  static const std::map<char32_t, Glyph> font = ReadFont(TELSKAR_GOLDEN_FONT_14, 14);
  Picture picture(720, 350, Rgb{0, 0, 0});
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const support::golden::Cell cell = screen.at(row, column);
      if (cell.attribute != 0x07) throw std::runtime_error("a monochrome cell not in 07h");
      const Glyph& glyph = GlyphOf(font, cell.character);
      const bool ninth = cell.character >= 0xC0 && cell.character <= 0xDF;
      for (int line = 0; line < 14; ++line) {
        for (int bit = 0; bit < 9; ++bit) {
          const int from = bit < 8 ? bit : ninth ? 7 : -1;
          const bool lit = from >= 0 && ((glyph[line] >> (7 - from)) & 1) != 0;
          if (lit) picture.Set(9 * (column - 1) + bit, 14 * (row - 1) + line, kMonoLit);
        }
      }
    }
  }
  return picture;
}

}  // namespace

std::optional<std::string> GoldenAfter(display::Adapter adapter, const std::string& keys) {
  const bool mono = !display::IsColor(adapter);
  // The journey by hand: A and C start a test, Q, D and Esc quit, anything else at the menu does
  // nothing; each panel and test screen ends at any key. A monochrome display refuses the
  // graphics mode: the notice stands for the alignment test, and the menu is drawn over it.
  enum class At { kMenu, kAlignmentPanel, kPattern, kColorPanel, kChart, kNotice, kMenuOverNotice };
  At at = At::kMenu;
  for (const char key : keys) {
    if (key == '[' || key == ']') return std::nullopt;  // keys typed together: not followed
    const char upper = key >= 'a' && key <= 'z' ? static_cast<char>(key - 32) : key;
    switch (at) {
      case At::kMenu:
      case At::kMenuOverNotice:
        if (upper == 'Q' || upper == 'D' || key == '~') return std::nullopt;
        if (upper == 'A') {
          at = mono ? At::kNotice : At::kAlignmentPanel;
        } else if (upper == 'C') {
          at = At::kColorPanel;
        }
        break;
      case At::kAlignmentPanel:
        at = At::kPattern;
        break;
      case At::kColorPanel:
        at = At::kChart;
        break;
      case At::kNotice:
        at = At::kMenuOverNotice;
        break;
      case At::kPattern:
      case At::kChart:
        at = At::kMenu;
        break;
    }
  }
  switch (at) {
    case At::kMenu:
      return mono ? "menu_mda" : "menu";
    case At::kAlignmentPanel:
      return "bits:alignment_panel";
    case At::kPattern:
      return "bits:pattern";
    case At::kColorPanel:
      return mono ? "color_panel_mda" : "color_panel";
    case At::kChart:
      // The chart's many attributes on a monochrome display are not drawn here.
      if (mono) return std::nullopt;
      return "chart";
    case At::kNotice:
      return "notice";
    case At::kMenuOverNotice:
      return "menu_over_notice";
  }
  return std::nullopt;
}

Picture GoldenPicture(const std::string& name) {
  Picture picture(640, 200, Colour(0));
  if (name.rfind("bits:", 0) == 0) {
    const support::golden::Bitmap bits = support::golden::LoadBitmap(name.substr(5));
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 640; ++x) {
        if ((bits[y * 80 + x / 8] & (0x80 >> (x % 8))) != 0) picture.Set(x, y, Colour(15));
      }
    }
    return picture;
  }
  const support::golden::TextScreen screen = support::golden::LoadText(name);
  if (screen.buffer == support::golden::Buffer::kMono) return GoldenMonoPicture(screen);
  static const std::map<char32_t, Glyph> font = ReadFont(TELSKAR_GOLDEN_FONT, 8);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const support::golden::Cell cell = screen.at(row, column);
      const Glyph& glyph = GlyphOf(font, cell.character);
      // No golden screen drawn here blinks or shows its cursor: bit 7 plays no part.
      const Rgb fg = Colour(cell.attribute & 0x0F), bg = Colour((cell.attribute >> 4) & 0x07);
      for (int line = 0; line < 8; ++line) {
        for (int bit = 0; bit < 8; ++bit) {
          const bool lit = ((glyph[line] >> (7 - bit)) & 1) != 0;
          picture.Set(8 * (column - 1) + bit, 8 * (row - 1) + line, lit ? fg : bg);
        }
      }
    }
  }
  return picture;
}

}  // namespace e2e
