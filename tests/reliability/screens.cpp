/*
 * Judges whether a display machine's state is what a given screen must show, returning an empty
 * string for a match and otherwise a description of the first difference found. CheckScreen picks
 * one checker per screen; the menu, notice and farewell are compared nearly whole, the other
 * panels, the chart and the pattern only by mode and frame. Catalogue::Check covers what those
 * leave open by requiring later showings of a screen on an adapter to equal the first, byte for
 * byte. Its caller runs CheckScreen beforehand, so a showing with a wrong frame is reported before
 * it can be recorded as the reference.
 */
#include "screens.h"

#include <array>
#include <sstream>
#include <string_view>

#include "display/cp437.h"
#include "display/font.h"
#include "support/expected_screens.h"
#include "support/screen_text.h"

namespace reliability {
namespace {

using display::Machine;
using display::Mode;

constexpr char kShade = '\xB0';

// A panel's top and bottom border, columns 1-78.
std::string Border() {
  return std::string(78, kShade);
}
// Columns count from 1. The text must fit in the row: replace would otherwise lengthen it, and a
// row longer than 80 could never match the screen.
std::string At(std::string row, int column, std::string_view text) {
  row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return row;
}

// Row 5 of every panel holds the credit line: the implementer's text, so only its place is
// fixed (from column 28, at most 50 characters, ending by column 77).
constexpr int kCreditRow = 5;

// Both bounds are inclusive and count from 1, so columns 79 to 80 become substr(78, 2).
std::string Columns(const Machine& m, int row, int first, int last) {
  return support::RowBytes(m, row).substr(static_cast<std::size_t>(first - 1),
                                          static_cast<std::size_t>(last - first + 1));
}

// A row that differs, expected above observed, both UTF-8.
std::string MismatchText(int row, const std::string& expected, const std::string& observed) {
  return "row " + std::to_string(row) + "\n  expected |" + expected + "|\n  observed |" + observed +
         "|";
}
// The same for two rows of code page 437 bytes.
std::string Mismatch(int row, const std::string& expected, const std::string& observed) {
  return MismatchText(row, display::Cp437ToUtf8(expected), display::Cp437ToUtf8(observed));
}

std::string CheckCredit(const Machine& m) {
  const std::string row = Columns(m, kCreditRow, 1, 78);
  // Indexes run one below columns: the search starts past the shade in column 1, and 27 means
  // column 28. On an empty row it stops at the right-hand shade, index 77, so that row fails as
  // well. Text filling columns 28 to 77 gives 76 - 27 + 1 = 50, the longest allowed.
  const std::size_t first = row.find_first_not_of(' ', 1);
  const std::size_t last = row.find_last_not_of(' ', 76);
  if (row[0] != kShade || row[77] != kShade || first != 27 || last > 76 || last - first + 1 > 50) {
    return "the credit row is not framed text from column 28, at most 50 characters:\n  |" +
           display::Cp437ToUtf8(row) + "|";
  }
  return "";
}

// The panel's rows are compared as UTF-8, the encoding of the expected rows; the margins are
// compared as code page 437 bytes. notice_dots must tell whether the notice was the screen just
// before, because the panel does not overwrite columns 79 and 80.
std::string CheckMenu(const Machine& m, bool notice_dots) {
  if (m.mode != Mode::kText) return "the menu is not in the text mode";
  for (int row = 1; row <= 24; ++row) {
    if (row == kCreditRow) {
      if (std::string e = CheckCredit(m); !e.empty()) return e;
      continue;
    }
    const std::string observed = display::Cp437ToUtf8(Columns(m, row, 1, 78));
    const std::string& expected = support::kMenuRows[static_cast<std::size_t>(row - 1)];
    if (observed != expected) {
      return MismatchText(row, expected, observed);
    }
  }
  // Beside the panel and on row 25: what the last screen left, blank but for the notice's dots.
  for (int row = 1; row <= 25; ++row) {
    // The notice's row 23 text is 21 characters from column 60, so it ends in column 80 and its
    // last two dots stay visible beside the 78-column panel.
    const std::string expected =
        row == 25 ? std::string(80, ' ') : (row == 23 && notice_dots ? ".." : "  ");
    const std::string observed = row == 25 ? Columns(m, 25, 1, 80) : Columns(m, row, 79, 80);
    if (observed != expected) return "beside the panel: " + Mismatch(row, expected, observed);
  }
  // The comparisons above see characters only, so a wrong colour, even on a blank cell, would pass
  // without this scan of the whole screen.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (m.AttributeAt(row, column) != 0x07) {
        return "the menu is not all light grey on black at row " + std::to_string(row) +
               ", column " + std::to_string(column);
      }
    }
  }
  if (m.cursor.row != 24 || m.cursor.column != 79 || m.cursor.visible) {
    return "the cursor is not hidden at row 24, column 79 after the menu panel";
  }
  return "";
}

// Rows 1 and 24 of a text panel: the top and the bottom border, so nothing has scrolled.
std::string CheckTextPanelFrame(const Machine& m) {
  if (m.mode != Mode::kText) return "the panel is not in the text mode";
  for (int row : {1, 24}) {
    const std::string observed = Columns(m, row, 1, 78);
    if (observed != Border()) return Mismatch(row, Border(), observed);
  }
  if (std::string e = CheckCredit(m); !e.empty()) return e;
  // Whether the cursor is visible is not tested here; the catalogue compares it between showings.
  if (m.cursor.row != 24 || m.cursor.column != 79) return "the cursor is not at row 24, column 79";
  return "";
}

std::string CheckChartFrame(const Machine& m) {
  if (m.mode != Mode::kText) return "the chart is not in the text mode";
  const std::string top = "\xC9" + std::string(78, '\xCD') + "\xBB";
  if (Columns(m, 1, 1, 80) != top) return Mismatch(1, top, Columns(m, 1, 1, 80));
  // The pieces add up to 1 + 48 + 27 + 3 + 1 = 80 columns.
  const std::string bottom = "\xC8" + std::string(48, '\xCD') + " press any key to quit.... " +
                             std::string(3, '\xCD') + "\xBC";
  if (Columns(m, 25, 1, 80) != bottom) return Mismatch(25, bottom, Columns(m, 25, 1, 80));
  // Row 24 must be an empty framed row: had the chart scrolled up by one line, the bottom border
  // would stand here.
  const std::string frame = "\xBA" + std::string(78, ' ') + "\xBA";
  if (Columns(m, 24, 1, 80) != frame) return Mismatch(24, frame, Columns(m, 24, 1, 80));
  return "";
}

// A text row on the graphics screen: cell k of row r covers x 8(k-1).., y 8(r-1)..
bool GlyphAt(const Machine& m, int row, int column, std::uint8_t code) {
  for (int line = 0; line < 8; ++line) {
    const std::uint8_t bits = m.bitmap[static_cast<std::size_t>((row - 1) * 8 + line) * 80 +
                                       static_cast<std::size_t>(column - 1)];
    if (bits != display::kFont8x8[code][static_cast<std::size_t>(line)]) return false;
  }
  return true;
}

// The graphics screen holds no character codes, so the border is recognised by comparing pixels
// with the font's glyph for the shade.
std::string CheckAlignmentPanelFrame(const Machine& m) {
  if (m.mode != Mode::kGraphics) return "the alignment panel is not on the graphics screen";
  for (int row : {1, 24}) {
    for (int column = 1; column <= 78; ++column) {
      if (!GlyphAt(m, row, column, 0xB0)) {
        return "the alignment panel's border is missing at row " + std::to_string(row) +
               ", column " + std::to_string(column);
      }
    }
  }
  return "";
}

std::string CheckPatternFrame(const Machine& m) {
  if (m.mode != Mode::kGraphics) return "the pattern is not on the graphics screen";
  // The edges of the frame: y = 0 and y = 199 from x 0 to 639, x = 0 and x = 639 top to bottom.
  for (int x = 0; x < 640; ++x) {
    if (!m.Pixel(x, 0) || !m.Pixel(x, 199)) {
      return "the pattern's top or bottom edge is broken at x " + std::to_string(x);
    }
  }
  for (int y = 0; y < 200; ++y) {
    if (!m.Pixel(0, y) || !m.Pixel(639, y)) {
      return "the pattern's side edge is broken at y " + std::to_string(y);
    }
  }
  return "";
}

// Rows absent from the map must be blank, so stray text anywhere is a mismatch. Each given row
// must be a full 80 characters, as Padded makes them; attributes are not compared.
std::string CheckTextRows(const Machine& m, const std::map<int, std::string>& rows) {
  for (int row = 1; row <= 25; ++row) {
    auto it = rows.find(row);
    const std::string expected = it == rows.end() ? std::string(80, ' ') : it->second;
    const std::string observed = Columns(m, row, 1, 80);
    if (observed != expected) return Mismatch(row, expected, observed);
  }
  return "";
}

std::string Padded(std::string_view text, int column) {
  return At(std::string(80, ' '), column, text);
}

std::string CheckNotice(const Machine& m) {
  if (m.mode != Mode::kText) return "the notice is not in the text mode";
  return CheckTextRows(m, {{10, Padded("Sorry, I can't deal with your video system.", 1)},
                           {11, Padded("I can't put it into  CGA  mode.", 1)},
                           {23, Padded("....press any key....", 60)}});
}

std::string CheckFarewell(const Machine& m) {
  if (m.mode != Mode::kText) return "the run did not end in the text mode";
  if (std::string e = CheckTextRows(m, {{3, Padded("Thank you for trying TELSKAR", 20)}});
      !e.empty()) {
    return e;
  }
  // The start-up shape given back: lines 6-7 on a colour display, 11-12 on a monochrome one.
  const int start = m.is_color() ? 6 : 11, stop = m.is_color() ? 7 : 12;
  if (m.cursor.row != 6 || m.cursor.column != 1 || !m.cursor.visible ||
      m.cursor.start_line != start || m.cursor.stop_line != stop) {
    std::ostringstream out;
    out << "after the farewell the cursor is at " << m.cursor.row << "," << m.cursor.column
        << (m.cursor.visible ? " visible" : " hidden") << " lines " << m.cursor.start_line << "-"
        << m.cursor.stop_line << ", expected 6,1 visible lines " << start << "-" << stop;
    return out.str();
  }
  return "";
}

}  // namespace

const char* ScreenName(Screen screen) {
  // Without a default case, a compiler that checks switches can report a screen added but not
  // named.
  switch (screen) {
    case Screen::kMenu:
      return "menu";
    case Screen::kColorPanel:
      return "colour panel";
    case Screen::kChart:
      return "colour chart";
    case Screen::kAlignmentPanel:
      return "alignment panel";
    case Screen::kPattern:
      return "alignment pattern";
    case Screen::kNotice:
      return "notice";
    case Screen::kFarewell:
      return "farewell";
    case Screen::kRanOut:
      return "end of the script";
  }
  return "?";
}

std::string CheckScreen(Screen screen, const Machine& m, bool notice_dots) {
  switch (screen) {
    case Screen::kMenu:
      return CheckMenu(m, notice_dots);
    case Screen::kColorPanel:
      return CheckTextPanelFrame(m);
    case Screen::kChart:
      return CheckChartFrame(m);
    case Screen::kAlignmentPanel:
      return CheckAlignmentPanelFrame(m);
    case Screen::kPattern:
      return CheckPatternFrame(m);
    case Screen::kNotice:
      return CheckNotice(m);
    case Screen::kFarewell:
      return CheckFarewell(m);
    // The script can run out at whichever screen is waiting for a key, so no particular content
    // can be required.
    case Screen::kRanOut:
      return "";
  }
  // A value with no case counts as a failure rather than passing unchecked.
  return "unknown screen";
}

// The first showing for an adapter and screen is stored and passes. Only screens that must look
// the same every time belong here; the menu does not, since the notice's dots may stand beside it.
std::string Catalogue::Check(Screen screen, const Machine& m) {
  std::vector<std::uint8_t> shown;
  if (m.mode == Mode::kText) {
    // 25 rows of 80 cells, each a character byte followed by an attribute byte, make 4000.
    shown.assign(m.text_buffer(), m.text_buffer() + 4000);
  } else {
    shown.assign(m.bitmap.begin(), m.bitmap.end());
  }
  // Cursor and border state follow the picture, so in text mode an index of 4000 or more means one
  // of these differs, and no row is printed for it.
  shown.push_back(static_cast<std::uint8_t>(m.cursor.row));
  shown.push_back(static_cast<std::uint8_t>(m.cursor.column));
  shown.push_back(m.cursor.visible ? 1 : 0);
  shown.push_back(m.border_register);
  // try_emplace leaves an existing entry untouched, so the reference stays the first showing and
  // differences cannot creep in from one showing to the next.
  auto [it, inserted] = first_.try_emplace({m.adapter(), screen}, shown);
  if (inserted || it->second == shown) return "";
  const auto& first = it->second;
  // Indexing both by one counter relies on equal lengths, which holds while a screen keeps to one
  // mode; CheckScreen has settled that beforehand.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != first[i]) {
      std::ostringstream out;
      out << "the " << ScreenName(screen) << " differs from its first showing at byte " << i;
      if (m.mode == Mode::kText && i < 4000) {
        // Byte 3521, for example, gives 3521 / 160 + 1 = row 23, and being odd it is an attribute.
        // The two printed rows hold characters only, so they can look identical when just a colour
        // changed.
        const int row = static_cast<int>(i / 160) + 1;
        std::string was, now;
        for (int c = 0; c < 80; ++c) {
          was += static_cast<char>(
              first[static_cast<std::size_t>(row - 1) * 160 + static_cast<std::size_t>(c) * 2]);
          now += static_cast<char>(
              shown[static_cast<std::size_t>(row - 1) * 160 + static_cast<std::size_t>(c) * 2]);
        }
        out << " (" << ((i % 2) ? "attribute" : "character") << "), " << Mismatch(row, was, now);
      }
      return out.str();
    }
  }
  return "";
}

}  // namespace reliability
