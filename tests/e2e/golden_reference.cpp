#include "golden_reference.h"

#include <zlib.h>

#include <cstdint>
#include <deque>
#include <map>
#include <stdexcept>
#include <utility>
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

// The monochrome display's green phosphor: lit at its normal and at its bright level.
constexpr Rgb kMonoNormal = {0x18, 0xB8, 0x30};
constexpr Rgb kMonoBright = {0x70, 0xFF, 0x80};
constexpr Rgb kDark = {0, 0, 0};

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

// How a monochrome monitor shows an attribute byte: its glyph's lit and dark pixels, and
// whether an underline lights the cell's last scan line. The foreground's low three bits and
// the background's decide: 0 on 0 is blank, 0 on 7 is reverse (a dark glyph on the lit ground),
// any other pair a lit glyph on dark, at the bright level with the intensity bit (08h), and
// underlined where the foreground's low bits are 1, whatever the background.
struct MonoLook {
  Rgb glyph;
  Rgb ground;
  bool underline;
};

MonoLook MonoLookOf(std::uint8_t attribute) {
  if ((attribute & 0x80) != 0) throw std::runtime_error("a blinking golden cell (not drawn here)");
  const int foreground = attribute & 0x07, background = (attribute >> 4) & 0x07;
  if (foreground == 0 && background == 0) return {kDark, kDark, false};
  if (foreground == 0 && background == 7) return {kDark, kMonoNormal, false};
  return {(attribute & 0x08) != 0 ? kMonoBright : kMonoNormal, kDark, foreground == 1};
}

// The golden cursor's scan lines, where it shows; none where it is hidden.
std::pair<int, int> CursorLines(const support::golden::TextScreen& screen, int cell_lines) {
  const support::golden::Cursor& cursor = screen.cursor;
  if (!cursor.visible) return {1, 0};
  if (!cursor.row || !cursor.column || cursor.start_line > cursor.stop_line ||
      cursor.stop_line >= cell_lines) {
    throw std::runtime_error("a golden cursor shape not drawn here");
  }
  return {cursor.start_line, cursor.stop_line};
}

// A monochrome screen: 80 x 25 cells of 9 x 14 pixels, the glyphs of console-data's 8 x 14
// font, the line-drawing characters C0h-DFh carried into the ninth column, the underline on the
// fourteenth line across all nine. The cursor, where it shows, lights its lines across the
// whole cell at the level of the cell's lit glyph (normal over a reverse cell).
Picture GoldenMonoPicture(const support::golden::TextScreen& screen, bool cursor_lit) {
  static const std::map<char32_t, Glyph> font = ReadFont(TELSKAR_GOLDEN_FONT_14, 14);
  Picture picture(720, 350, kDark);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const support::golden::Cell cell = screen.at(row, column);
      const MonoLook look = MonoLookOf(cell.attribute);
      const Glyph& glyph = GlyphOf(font, cell.character);
      const bool ninth = cell.character >= 0xC0 && cell.character <= 0xDF;
      for (int line = 0; line < 14; ++line) {
        for (int bit = 0; bit < 9; ++bit) {
          const int from = bit < 8 ? bit : ninth ? 7 : -1;
          const bool lit = (look.underline && line == 13) ||
                           (from >= 0 && ((glyph[line] >> (7 - from)) & 1) != 0);
          picture.Set(9 * (column - 1) + bit, 14 * (row - 1) + line,
                      lit ? look.glyph : look.ground);
        }
      }
    }
  }
  const auto [start, stop] = CursorLines(screen, 14);
  if (cursor_lit && start <= stop) {
    const int row = *screen.cursor.row, column = *screen.cursor.column;
    const MonoLook look = MonoLookOf(screen.at(row, column).attribute);
    const Rgb colour = look.glyph == kMonoBright ? kMonoBright : kMonoNormal;
    for (int line = start; line <= stop; ++line) {
      for (int bit = 0; bit < 9; ++bit)
        picture.Set(9 * (column - 1) + bit, 14 * (row - 1) + line, colour);
    }
  }
  return picture;
}

}  // namespace

std::optional<std::string> GoldenAfter(display::Adapter adapter, const std::string& keys) {
  const bool mono = !display::IsColor(adapter);
  // The journey by hand, a key buffer and all. The program stops at the menu, polling, or in a
  // wait; whatever the keys of one press (or of keys typed together, in [ ]) find there:
  // - at the menu, they join the buffer, and the menu takes them in turn: A and C start a test
  //   (the keys after them stay pending), Q, D and Esc quit, any other does nothing;
  // - in a wait, the press ends it (keys already pending when it began do not) and they join
  //   the buffer. After the colour panel the chart takes one key away; after the chart, the
  //   pattern and the notice the menu takes one, and the menu panel drains the rest before it
  //   is drawn. After a quit one more key is taken, and the farewell shows.
  // A monochrome display refuses the graphics mode: the notice stands for the alignment test,
  // and the menu is drawn over it. "+" (a lone Shift, Ctrl or Alt) is a press that leaves no key.
  enum class At { kMenu, kColorPanel, kChart, kAlignmentPanel, kPattern, kNotice, kEnded };
  constexpr std::size_t kBufferKeys = 15;
  At at = At::kMenu;
  bool over_notice = false;  // the menu drawn over the notice, not over a cleared screen
  std::deque<char> buffer;
  const auto take = [&buffer] {
    if (!buffer.empty()) buffer.pop_front();
  };
  const auto to_menu = [&](bool after_notice) {
    buffer.clear();
    over_notice = after_notice;
    at = At::kMenu;
  };
  // The keys of one press, or of several typed together; false where the journey is not
  // followed here (a buffer that overflows, keys after the end).
  const auto arrive = [&](const std::string& batch) {
    if (at == At::kEnded) return false;
    for (const char key : batch) {
      if (key != '+') buffer.push_back(key);
    }
    if (buffer.size() > kBufferKeys) return false;
    switch (at) {
      case At::kColorPanel:
        take();
        at = At::kChart;
        return true;
      case At::kChart:
      case At::kPattern:
        take();
        to_menu(false);
        return true;
      case At::kNotice:
        take();
        to_menu(true);
        return true;
      case At::kAlignmentPanel:
        at = At::kPattern;  // the pattern's own PollKey comes after its wait
        return true;
      case At::kMenu:
      case At::kEnded:
        break;
    }
    while (at == At::kMenu && !buffer.empty()) {
      const char key = buffer.front();
      buffer.pop_front();
      const char upper = key >= 'a' && key <= 'z' ? static_cast<char>(key - 32) : key;
      if (upper == 'C') {
        at = At::kColorPanel;
      } else if (upper == 'A') {
        at = mono ? At::kNotice : At::kAlignmentPanel;
      } else if (upper == 'Q' || upper == 'D' || key == '~') {
        take();
        at = At::kEnded;
      }
    }
    return true;
  };
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::string batch(1, keys[i]);
    if (keys[i] == '[') {
      const std::size_t close = keys.find(']', i);
      if (close == std::string::npos) return std::nullopt;
      batch = keys.substr(i + 1, close - i - 1);
      i = close;
    }
    if (batch.empty() || !arrive(batch)) return std::nullopt;
  }
  switch (at) {
    case At::kMenu:
      return over_notice ? "menu_over_notice" : mono ? "menu_mda" : "menu";
    case At::kAlignmentPanel:
      return "bits:alignment_panel";
    case At::kPattern:
      return "bits:pattern";
    case At::kColorPanel:
      return mono ? "color_panel_mda" : "color_panel";
    case At::kChart:
      return adapter == display::Adapter::kEgaMono ? "chart_ega_mono"
             : mono                                ? "chart_mda"
                                                   : "chart";
    case At::kNotice:
      return "notice";
    case At::kEnded:
      return mono ? "farewell_mda" : "farewell";
  }
  return std::nullopt;
}

Picture GoldenPicture(const std::string& name, bool cursor_lit) {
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
  if (screen.buffer == support::golden::Buffer::kMono) return GoldenMonoPicture(screen, cursor_lit);
  static const std::map<char32_t, Glyph> font = ReadFont(TELSKAR_GOLDEN_FONT, 8);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const support::golden::Cell cell = screen.at(row, column);
      if ((cell.attribute & 0x80) != 0) {
        throw std::runtime_error("a blinking golden cell (not drawn here)");
      }
      const Glyph& glyph = GlyphOf(font, cell.character);
      const Rgb fg = Colour(cell.attribute & 0x0F), bg = Colour((cell.attribute >> 4) & 0x07);
      for (int line = 0; line < 8; ++line) {
        for (int bit = 0; bit < 8; ++bit) {
          const bool lit = ((glyph[line] >> (7 - bit)) & 1) != 0;
          picture.Set(8 * (column - 1) + bit, 8 * (row - 1) + line, lit ? fg : bg);
        }
      }
    }
  }
  // The cursor, where it shows, lights its lines across the cell in the cell's foreground.
  const auto [start, stop] = CursorLines(screen, 8);
  if (cursor_lit && start <= stop) {
    const int row = *screen.cursor.row, column = *screen.cursor.column;
    const Rgb colour = Colour(screen.at(row, column).attribute & 0x0F);
    for (int line = start; line <= stop; ++line) {
      for (int bit = 0; bit < 8; ++bit)
        picture.Set(8 * (column - 1) + bit, 8 * (row - 1) + line, colour);
    }
  }
  return picture;
}

bool GoldenCursorShows(const std::string& name) {
  return name.rfind("bits:", 0) != 0 && support::golden::LoadText(name).cursor.visible;
}

}  // namespace e2e
