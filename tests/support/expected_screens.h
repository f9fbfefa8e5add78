// What the panels must show, written out row by row from the panel tables, and the helpers
// the tests use to compare a screen with them.
#pragma once

#include <array>
#include <sstream>
#include <string>

#include "display/machine.h"

namespace support {

// Columns 1-78 of screen rows 1-24, as UTF-8.
using ExpectedPanel = std::array<std::string, 24>;

// Element 0 is screen row 1, so the key letters on rows 13, 16 and 19 are elements 12, 15 and 18.
// Each string must stay 78 characters wide, although byte lengths differ: a shade or line
// character takes three bytes in UTF-8. Columns 79-80 and row 25 are not covered, so a whole-row
// comparison has to supply them. A row left out of the list would still compile and leave an empty
// string at the end.
inline const ExpectedPanel kMenuRows = {
    /*  1 */ "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    /*  2 */ "░                                                                            ░",
    /*  3 */ "░                                                                            ░",
    /*  4 */ "░                        MONITOR TELSKAR PROGRAM                             ░",
    /*  5 */ "░                          A monitor adjustment aid, version 1.0             ░",
    /*  6 */ "░                                                                            ░",
    /*  7 */ "░                                                                            ░",
    /*  8 */ "░────────────────────────────────────────────────────────────────────────────░",
    /*  9 */ "░                                                                            ░",
    /* 10 */ "░           Press a key-                                                     ░",
    /* 11 */ "░                                                                            ░",
    /* 12 */ "░                ╔═╗                                                         ░",
    /* 13 */ "░                ║A║   for lines to Align your monitor                       ░",
    /* 14 */ "░                ╚═╝                                                         ░",
    /* 15 */ "░                ╔═╗                                                         ░",
    /* 16 */ "░                ║C║   for all displayable Colors                            ░",
    /* 17 */ "░                ╚═╝                                                         ░",
    /* 18 */ "░                ╔═╗                                                         ░",
    /* 19 */ "░                ║Q║   to Quit this program                                  ░",
    /* 20 */ "░                ╚═╝                                                         ░",
    /* 21 */ "░                                                                            ░",
    /* 22 */ "░                                                                            ░",
    /* 23 */ "░                                                                            ░",
    /* 24 */ "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
};

// Rows 1-3 and 5-9 match the menu's; row 4 carries this panel's own title. The backquote and
// apostrophe around Good Enough are plain ASCII and must stay so, because strings are compared
// byte for byte and a curly quote would count as a difference.
inline const ExpectedPanel kAlignmentRows = {
    /*  1 */ "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    /*  2 */ "░                                                                            ░",
    /*  3 */ "░                                                                            ░",
    /*  4 */ "░                        MONITOR ALIGNMENT SCREEN                            ░",
    /*  5 */ "░                          A monitor adjustment aid, version 1.0             ░",
    /*  6 */ "░                                                                            ░",
    /*  7 */ "░                                                                            ░",
    /*  8 */ "░────────────────────────────────────────────────────────────────────────────░",
    /*  9 */ "░                                                                            ░",
    /* 10 */ "░                                                                            ░",
    /* 11 */ "░               You will see a test pattern of lines and letters.            ░",
    /* 12 */ "░               The lines are pure white and as thin as possible.            ░",
    /* 13 */ "░               If the lines look curved or multi-colored, you need          ░",
    /* 14 */ "░               an Alignment. This is expensive, and cheap monitors          ░",
    /* 15 */ "░               do not have enough adjusters for a really good               ░",
    /* 16 */ "░               alignment.                                                   ░",
    /* 17 */ "░                                                                            ░",
    /* 18 */ "░               Let the letters be your judge of `Good Enough'.              ░",
    /* 19 */ "░               Faults that are visible in the lines may not                 ░",
    /* 20 */ "░               interfere with readability.                                  ░",
    /* 21 */ "░                                                                            ░",
    /* 22 */ "░                                                                            ░",
    /* 23 */ "░                                                     ....press any key....  ░",
    /* 24 */ "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
};

// Differs from the alignment panel only in row 4 and within rows 11-20. The text ends on row 16,
// and the blank rows after it are still listed because a string's place in the array is what gives
// it its screen row.
inline const ExpectedPanel kColorRows = {
    /*  1 */ "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
    /*  2 */ "░                                                                            ░",
    /*  3 */ "░                                                                            ░",
    /*  4 */ "░                        MONITOR COLOR ADJUSTMENT                            ░",
    /*  5 */ "░                          A monitor adjustment aid, version 1.0             ░",
    /*  6 */ "░                                                                            ░",
    /*  7 */ "░                                                                            ░",
    /*  8 */ "░────────────────────────────────────────────────────────────────────────────░",
    /*  9 */ "░                                                                            ░",
    /* 10 */ "░                                                                            ░",
    /* 11 */ "░               You will see a test pattern of all the colors that           ░",
    /* 12 */ "░               can be displayed on a CGA monitor.                           ░",
    /* 13 */ "░               Adjust your Brightness, Tint, and Color controls for         ░",
    /* 14 */ "░               best display of all colors.                                  ░",
    /* 15 */ "░               If you have a Green or Amber-only monitor, adjust            ░",
    /* 16 */ "░               your Brightness and Contrast controls for best results.      ░",
    /* 17 */ "░                                                                            ░",
    /* 18 */ "░                                                                            ░",
    /* 19 */ "░                                                                            ░",
    /* 20 */ "░                                                                            ░",
    /* 21 */ "░                                                                            ░",
    /* 22 */ "░                                                                            ░",
    /* 23 */ "░                                                     ....press any key....  ░",
    /* 24 */ "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░",
};

// Number of code points of a UTF-8 string.
inline int CodePoints(const std::string& text) {
  int count = 0;
  // A UTF-8 continuation byte has the top bits 10, so the mask gives 0x80 for it and something
  // else for a byte that starts a character. "░A" is the bytes E2 96 91 41 and counts 2. Nothing
  // checks that the text is valid UTF-8.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// The first n code points of a UTF-8 string, and what follows them.
inline std::string HeadCodePoints(const std::string& text, int n) {
  std::size_t i = 0;
  for (int seen = 0; i < text.size(); ++i) {
    // Stops at the first byte of character n + 1, so no character is split. The && keeps seen from
    // moving on continuation bytes. For "░A" and n = 1, byte 0 raises seen to 1, bytes 1 and 2 are
    // passed over and byte 3 ends the loop, which leaves the shade's three bytes. With n = 0 the
    // result is empty; with n at or above the length the whole text is kept.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == n) break;
  }
  return text.substr(0, i);
}
inline std::string TailCodePoints(const std::string& text, int n) {
  // The head is a prefix of text, so its byte size is a valid start for substr, and head and tail
  // joined give text back. The tail is empty once n reaches the length.
  return text.substr(HeadCodePoints(text, n).size());
}

// Rows first..last of the screen against the expected texts (whole 80-column rows, UTF-8);
// empty when they agree, else every differing row, expected above observed.
template <typename Rows>
std::string CompareRows(const display::Machine& machine, int first, const Rows& expected) {
  std::ostringstream out;
  // The last row compared follows from the number of texts: first = 5 with three texts covers rows
  // 5, 6 and 7, and rows outside that span are not looked at.
  int row = first;
  for (const std::string& want : expected) {
    const std::string seen = machine.RowText(row);
    if (seen != want) {
      // The bars make leading and trailing blanks visible.
      out << "row " << row << "\n  expected |" << want << "|\n  observed |" << seen << "|\n";
    }
    // Advances for equal rows too, or later texts would be held against the wrong screen rows.
    ++row;
  }
  return out.str();
}

inline std::string BlankRowText() {
  // A space is one byte in UTF-8, so 80 bytes are also 80 columns.
  return std::string(80, ' ');
}

}  // namespace support
