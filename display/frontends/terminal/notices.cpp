#include "display/frontends/terminal/notices.h"

#include <algorithm>
#include <vector>

#include "display/frontends/terminal/glyphs.h"
#include "display/frontends/terminal/sequences.h"

namespace display::terminal {
namespace {

// Characters in a UTF-8 string.
std::size_t Utf8Length(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Joins a size's width, sign and height in a notice's text, so that no line ends inside
// "80 x 25"; shown as a space.
constexpr char kJoin = '\x01';

std::string SizeText(long width, std::string_view times, long height) {
  return std::to_string(width) + kJoin + std::string(times) + kJoin + std::to_string(height);
}

// The words of text, split at spaces; a joined word that is wider than width falls apart at
// its joins.
std::vector<std::string_view> Words(std::string_view text, std::size_t width) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(' '), text.size());
    std::string_view word = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (Utf8Length(word) <= width) {
      words.push_back(word);
      continue;
    }
    while (!word.empty()) {
      const std::size_t join = std::min(word.find(kJoin), word.size());
      words.push_back(word.substr(0, join));
      word.remove_prefix(std::min(join + 1, word.size()));
    }
  }
  return words;
}

// The words of text in lines of at most width characters; a word longer than that (only ever
// ASCII) is cut.
std::vector<std::string> Wrap(std::string_view text, int width) {
  const std::size_t limit = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> lines;
  std::string line;
  for (const std::string_view word : Words(text, limit)) {
    if (!line.empty() && Utf8Length(line) + 1 + Utf8Length(word) > limit) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    while (Utf8Length(line) > limit) {
      lines.push_back(line.substr(0, limit));
      line.erase(0, limit);
    }
  }
  if (!line.empty()) lines.push_back(line);
  for (std::string& shown : lines) std::replace(shown.begin(), shown.end(), kJoin, ' ');
  return lines;
}

// Text in lines in the middle of an otherwise blank screen: a column free each side where there
// is room; the lines that do not fit below are cut.
std::string Centred(ScreenEncoder& encoder, const tty::Size& size, const std::string& text) {
  std::vector<std::string> lines = Wrap(text, size.columns > 2 ? size.columns - 2 : size.columns);
  if (lines.size() > static_cast<std::size_t>(std::max(size.rows, 1))) {
    lines.resize(static_cast<std::size_t>(std::max(size.rows, 1)));
  }
  const int height = static_cast<int>(lines.size());
  const int top = std::max(1, (size.rows - height) / 2 + 1);
  std::string out;
  for (int i = 0; i < height; ++i) {
    const int width = static_cast<int>(Utf8Length(lines[i]));
    const int column = std::max(1, (size.columns - width) / 2 + 1);
    if (i == 0) {
      out = encoder.Notice(top, column, lines[i]);
    } else {
      out += CursorTo(top + i, column) + lines[i];
    }
  }
  return out;
}

}  // namespace

std::string CellsNotice(ScreenEncoder& encoder, const tty::Size& size, std::string_view times) {
  return Centred(encoder, size,
                 "TELSKAR needs " + SizeText(kColumns, times, kRows) +
                     " cells; this terminal has " + SizeText(size.columns, times, size.rows) +
                     ". Make it larger, or press Q to leave.");
}

std::string PixelsNotice(ScreenEncoder& encoder, const tty::Size& size, PixelSize usable,
                         std::string_view times) {
  return Centred(encoder, size,
                 "TELSKAR needs " + SizeText(kWidthPx, times, kHeightPx) +
                     " pixels for the picture; this terminal has " +
                     SizeText(usable.width_px, times, usable.height_px) +
                     ". Make it larger, or press Q to leave.");
}

std::string CutScreen(ScreenEncoder& encoder, const Machine& machine, const tty::Size& size) {
  const int rows = std::clamp(machine.cursor.row, 1, std::max(size.rows, 1));
  const int columns = std::clamp(size.columns, 1, kColumns);
  const GlyphTable& glyphs = encoder.glyphs();
  std::string out = encoder.Notice(1, 1, "");
  if (glyphs.uses_line_drawing) out += glyphs.enable_line_drawing;
  for (int row = 1; row <= rows; ++row) {
    // Blanks at either end are left to the cleared screen.
    auto blank = [&](int column) {
      return machine.CharAt(row, column) == ' ' || machine.CharAt(row, column) == 0;
    };
    int first = 1;
    int last = columns;
    while (last > 0 && blank(last)) --last;
    while (first < last && blank(first)) ++first;
    if (last == 0) continue;
    out += CursorTo(row, first);
    bool line_drawing = false;
    for (int column = first; column <= last; ++column) {
      const Glyph& glyph = glyphs.glyphs[machine.CharAt(row, column)];
      if (glyph.line_drawing != line_drawing) {
        line_drawing = glyph.line_drawing;
        out += line_drawing ? glyphs.enter_line_drawing : glyphs.leave_line_drawing;
      }
      out += glyph.bytes;
    }
    if (line_drawing) out += glyphs.leave_line_drawing;
  }
  return out + encoder.Restore(rows, std::clamp(machine.cursor.column, 1, columns));
}

}  // namespace display::terminal
