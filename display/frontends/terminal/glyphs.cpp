#include "display/frontends/terminal/glyphs.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

#include "display/cp437.h"

namespace display::terminal {
namespace {

bool Printable(unsigned char byte) {
  return (byte >= 0x20 && byte < 0x7F) || byte >= 0xA0;
}

// A character of code page 437 and the one that stands for it in a smaller set.
struct StandIn {
  char32_t unicode;
  char shown;
};

// What the table has for ch; 0 where it has nothing.
char Find(std::span<const StandIn> table, char32_t ch) {
  const auto it = std::ranges::find(table, ch, &StandIn::unicode);
  return it == table.end() ? '\0' : it->shown;
}

// The VT100 line-drawing character that stands for a box, block or symbol of code page 437:
// double and single lines alike are lines (the set has only single ones), the shades are its
// checkerboard.
// clang-format off
constexpr StandIn kLineDrawing[] = {
    {U'─', 'q'}, {U'═', 'q'}, {U'│', 'x'}, {U'║', 'x'},
    {U'┌', 'l'}, {U'╔', 'l'}, {U'╒', 'l'}, {U'╓', 'l'},
    {U'┐', 'k'}, {U'╗', 'k'}, {U'╕', 'k'}, {U'╖', 'k'},
    {U'└', 'm'}, {U'╚', 'm'}, {U'╘', 'm'}, {U'╙', 'm'},
    {U'┘', 'j'}, {U'╝', 'j'}, {U'╛', 'j'}, {U'╜', 'j'},
    {U'├', 't'}, {U'╠', 't'}, {U'╞', 't'}, {U'╟', 't'},
    {U'┤', 'u'}, {U'╣', 'u'}, {U'╡', 'u'}, {U'╢', 'u'},
    {U'┬', 'w'}, {U'╦', 'w'}, {U'╤', 'w'}, {U'╥', 'w'},
    {U'┴', 'v'}, {U'╩', 'v'}, {U'╧', 'v'}, {U'╨', 'v'},
    {U'┼', 'n'}, {U'╬', 'n'}, {U'╪', 'n'}, {U'╫', 'n'},
    {U'░', 'a'}, {U'▒', 'a'}, {U'▓', 'a'}, {U'█', '0'},
    {U'♦', '`'}, {U'°', 'f'}, {U'±', 'g'}, {U'·', '~'}, {U'∙', '~'},
    {U'←', ','}, {U'→', '+'}, {U'↑', '-'}, {U'↓', '.'},
    {U'≤', 'y'}, {U'≥', 'z'}, {U'π', '{'}, {U'£', '}'},
};
// clang-format on

// The plain ASCII characters that look like those of code page 437, for a terminal with nothing
// better.
// clang-format off
constexpr StandIn kAsciiLookAlikes[] = {
    {U'─', '-'}, {U'═', '='}, {U'│', '|'}, {U'║', '|'},
    {U'░', ':'}, {U'▒', '%'}, {U'▓', '#'}, {U'█', '#'}, {U'▄', '_'}, {U'▀', '"'},
    {U'▌', '#'}, {U'▐', '#'}, {U'■', '#'}, {U'▬', '_'},
    {U'←', '<'}, {U'→', '>'}, {U'↑', '^'}, {U'↓', 'v'}, {U'↔', '-'}, {U'↕', '|'},
    {U'↨', '|'}, {U'▲', '^'}, {U'▼', 'v'}, {U'►', '>'}, {U'◄', '<'},
    {U'☺', 'o'}, {U'☻', 'o'}, {U'♥', 'v'}, {U'♦', '*'}, {U'♣', '*'}, {U'♠', '*'},
    {U'•', '.'}, {U'◘', '#'}, {U'○', 'o'}, {U'◙', '#'}, {U'♂', 'o'}, {U'♀', 'o'},
    {U'♪', 'd'}, {U'♫', 'd'}, {U'☼', '*'}, {U'‼', '!'}, {U'¶', 'P'}, {U'§', 'S'},
    {U'⌂', '^'}, {U'∟', 'L'}, {U'·', '.'}, {U'∙', '.'}, {U'°', 'o'}, {U'±', '+'},
    {U'²', '2'}, {U'ⁿ', 'n'}, {U'√', 'v'}, {U'≡', '='}, {U'≈', '~'}, {U'≤', '<'},
    {U'≥', '>'}, {U'÷', '/'}, {U'⌠', '('}, {U'⌡', ')'}, {U'⌐', '-'}, {U'¬', '-'},
    {U'½', '/'}, {U'¼', '/'}, {U'¡', '!'}, {U'¿', '?'}, {U'«', '<'}, {U'»', '>'},
    {U'¢', 'c'}, {U'£', 'L'}, {U'¥', 'Y'}, {U'₧', 'P'}, {U'ƒ', 'f'}, {U'ª', 'a'},
    {U'º', 'o'}, {U'µ', 'u'}, {U'ß', 'B'}, {U'α', 'a'}, {U'Γ', 'G'}, {U'π', 'n'},
    {U'Σ', 'E'}, {U'σ', 'o'}, {U'τ', 't'}, {U'Φ', 'O'}, {U'Θ', 'O'}, {U'Ω', 'O'},
    {U'δ', 'd'}, {U'∞', '8'}, {U'φ', 'o'}, {U'ε', 'e'}, {U'∩', 'n'}, {U'\u00A0', ' '},
    // The accented letters as the letter alone.
    {U'Ç', 'C'}, {U'ü', 'u'}, {U'é', 'e'}, {U'â', 'a'}, {U'ä', 'a'}, {U'à', 'a'},
    {U'å', 'a'}, {U'ç', 'c'}, {U'ê', 'e'}, {U'ë', 'e'}, {U'è', 'e'}, {U'ï', 'i'},
    {U'î', 'i'}, {U'ì', 'i'}, {U'Ä', 'A'}, {U'Å', 'A'}, {U'É', 'E'}, {U'æ', 'e'},
    {U'Æ', 'E'}, {U'ô', 'o'}, {U'ö', 'o'}, {U'ò', 'o'}, {U'û', 'u'}, {U'ù', 'u'},
    {U'ÿ', 'y'}, {U'Ö', 'O'}, {U'Ü', 'U'}, {U'á', 'a'}, {U'í', 'i'}, {U'ó', 'o'},
    {U'ú', 'u'}, {U'ñ', 'n'}, {U'Ñ', 'N'},
};
// clang-format on

// A plain ASCII character that looks like ch; 0 where there is none.
char AsciiLookAlike(char32_t ch) {
  if (const char ascii = Find(kAsciiLookAlikes, ch); ascii != 0) return ascii;
  // The other lines, corners and crossings of the box set.
  if (ch >= 0x2500 && ch <= 0x257F) return '+';
  return 0;
}

// The terminal's own character for a VT100 line-drawing character, from terminfo's acsc.
std::optional<char> FromAcsc(std::string_view acsc, char vt100) {
  for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
    if (acsc[i] == vt100 && Printable(static_cast<unsigned char>(acsc[i + 1]))) {
      return acsc[i + 1];
    }
  }
  return std::nullopt;
}

}  // namespace

GlyphTable Utf8Glyphs() {
  GlyphTable table;
  for (int code = 0; code < 256; ++code) {
    AppendUtf8(table.glyphs[code].bytes, Cp437ToUnicode(static_cast<std::uint8_t>(code)));
  }
  return table;
}

GlyphTable GlyphsFor(const Charset& charset, const TerminfoEntry& entry) {
  if (charset.utf8()) return Utf8Glyphs();
  GlyphTable table;
  const bool has_line_drawing =
      entry.known && !entry.acsc.empty() && !entry.smacs.empty() && !entry.rmacs.empty();
  for (int code = 0; code < 256; ++code) {
    Glyph& glyph = table.glyphs[code];
    const char32_t ch = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    if (const auto byte = charset.Cp437ToByte(static_cast<std::uint8_t>(code))) {
      glyph.bytes = std::string(1, static_cast<char>(*byte));
      continue;
    }
    if (has_line_drawing) {
      if (const char vt100 = Find(kLineDrawing, ch); vt100 != 0) {
        if (const auto shown = FromAcsc(entry.acsc, vt100)) {
          glyph.bytes = std::string(1, *shown);
          glyph.line_drawing = true;
          table.uses_line_drawing = true;
          continue;
        }
      }
    }
    const char ascii = AsciiLookAlike(ch);
    glyph.bytes = std::string(1, ascii != 0 ? ascii : '?');
  }
  if (table.uses_line_drawing) {
    table.enable_line_drawing = entry.enacs;
    table.enter_line_drawing = entry.smacs;
    table.leave_line_drawing = entry.rmacs;
  }
  return table;
}

}  // namespace display::terminal
