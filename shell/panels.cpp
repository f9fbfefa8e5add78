/*
 * Builds the three panels at compile time and prints one on request. Text rows start as a blank
 * framed row whose interior Place overwrites; the tables of 24 finished rows are checked for their
 * frame, turned by ToPanel into views and checked again for width. Those views point into the byte
 * tables, so the tables must keep static storage. ShowPanel does the run-time work and singles out
 * the menu by its address. The FALSE and TRUE that the whole program shares are defined here too.
 */
#include "shell/panels.h"

#include <cstddef>
#include <string_view>

#include "display/services.h"
#include "shell/flags.h"

namespace telskar {

// Both are 0 until start-up, where RunProgram makes TRUE ~0, which is -1. Before that a flag
// holding 0 compares equal to TRUE, so flag tests must come after the assignment.
std::int16_t FALSE = 0;
std::int16_t TRUE = 0;

namespace {

// A row while it is being built: the 78 bytes of columns 1-78, made at compile time so that a
// text that would not fit its row stops the build instead of showing a broken frame.
using RowBytes = std::array<char, kPanelWidth>;
using PanelBytes = std::array<RowBytes, kPanelRows>;

// Code page 437 bytes, one per screen column. The characters pictured at the right would take
// several bytes each in UTF-8 and upset the column arithmetic.
constexpr char kShade = '\xB0';                          // ░
constexpr char kLine = '\xC4';                           // ─
constexpr std::string_view kBoxTop = "\xC9\xCD\xBB";     // ╔═╗
constexpr std::string_view kBoxBottom = "\xC8\xCD\xBC";  // ╚═╝
constexpr char kBoxSide = '\xBA';                        // ║

// Every text ends by column 77, inside the frame.
constexpr int kLastInterior = kPanelWidth - 1;

// The credit line of every panel, from column 28; at most 50 characters.
constexpr std::string_view kCredit = "A monitor adjustment aid, version 1.0";
// The two limits agree, since 28 + 50 - 1 = 77; the present 37 characters end in column 64.
static_assert(kCredit.size() <= 50 && 28 + static_cast<int>(kCredit.size()) - 1 <= kLastInterior);

constexpr RowBytes BorderRow() {
  RowBytes row{};
  for (char& c : row) c = kShade;
  return row;
}

// Both ends carry the shade from the start and Place accepts only columns 2 to 77, so the frame
// survives any text added later.
constexpr RowBytes BlankRow() {
  RowBytes row{};
  for (char& c : row) c = ' ';
  row.front() = kShade;
  row.back() = kShade;
  return row;
}

constexpr RowBytes SeparatorRow() {
  RowBytes row = BlankRow();
  // Columns count from 1 and indexes from 0: columns 2 to 77 are bytes 1 to 76, which spares frame
  // bytes 0 and 77.
  for (int column = 2; column <= kLastInterior; ++column) row[column - 1] = kLine;
  return row;
}

// Deliberately not constexpr: a panel built at compile time that reaches it stops the build,
// without needing exceptions.
void PanelTextMustLieWithinColumns2To77() {}

// Puts text into the interior of row, its first character in column (counted from 1).
constexpr RowBytes Place(RowBytes row, int column, std::string_view text) {
  // The last column is column + length - 1: the 21-character key prompt placed at 55 ends in 75
  // and fits, while 24 characters there would end in 78, on the frame. The check takes effect only
  // in constant evaluation, so rows belong in constexpr tables.
  if (column < 2 || column + static_cast<int>(text.size()) - 1 > kLastInterior) {
    PanelTextMustLieWithinColumns2To77();
  }
  for (std::size_t i = 0; i < text.size(); ++i) row[column - 1 + i] = text[i];
  return row;
}

constexpr RowBytes TextRow(int column, std::string_view text) {
  return Place(BlankRow(), column, text);
}
constexpr RowBytes TitleRow(std::string_view title) {
  return TextRow(26, title);
}
constexpr RowBytes CreditRow() {
  return TextRow(28, kCredit);
}
constexpr RowBytes KeyRow() {
  return TextRow(55, "....press any key....");
}
// Three characters from column 18 fill 18 to 20, the columns OptionRow uses for the sides and the
// letter, so the three functions must move together.
constexpr RowBytes BoxTopRow() {
  return TextRow(18, kBoxTop);
}
constexpr RowBytes BoxBottomRow() {
  return TextRow(18, kBoxBottom);
}
// ║letter║ in columns 18-20, three blanks, the description from column 24.
constexpr RowBytes OptionRow(char letter, std::string_view description) {
  // A lone char has no terminating zero, hence the explicit length of 1. Each Place returns a
  // changed copy, so its result must be passed on to the next.
  RowBytes row = Place(BlankRow(), 18, std::string_view(&kBoxSide, 1));
  row = Place(row, 19, std::string_view(&letter, 1));
  row = Place(row, 20, std::string_view(&kBoxSide, 1));
  return Place(row, 24, description);
}

// The letters here are only text. MenuLoop decides which keys act, so changing a letter means
// changing its comparison there too.
constexpr PanelBytes kMenuRows{{
    BorderRow(),                                        // 1
    BlankRow(),                                         // 2
    BlankRow(),                                         // 3
    TitleRow("MONITOR TELSKAR PROGRAM"),                // 4
    CreditRow(),                                        // 5
    BlankRow(),                                         // 6
    BlankRow(),                                         // 7
    SeparatorRow(),                                     // 8
    BlankRow(),                                         // 9
    TextRow(13, "Press a key-"),                        // 10
    BlankRow(),                                         // 11
    BoxTopRow(),                                        // 12
    OptionRow('A', "for lines to Align your monitor"),  // 13
    BoxBottomRow(),                                     // 14
    BoxTopRow(),                                        // 15
    OptionRow('C', "for all displayable Colors"),       // 16
    BoxBottomRow(),                                     // 17
    BoxTopRow(),                                        // 18
    OptionRow('Q', "to Quit this program"),             // 19
    BoxBottomRow(),                                     // 20
    BlankRow(),                                         // 21
    BlankRow(),                                         // 22
    BlankRow(),                                         // 23
    BorderRow(),                                        // 24
}};

// A table holds exactly 24 rows: a new line of text has to replace a blank one, because a
// twenty-fifth initialiser does not compile.
constexpr PanelBytes kAlignmentRows{{
    BorderRow(),                                                         // 1
    BlankRow(),                                                          // 2
    BlankRow(),                                                          // 3
    TitleRow("MONITOR ALIGNMENT SCREEN"),                                // 4
    CreditRow(),                                                         // 5
    BlankRow(),                                                          // 6
    BlankRow(),                                                          // 7
    SeparatorRow(),                                                      // 8
    BlankRow(),                                                          // 9
    BlankRow(),                                                          // 10
    TextRow(17, "You will see a test pattern of lines and letters."),    // 11
    TextRow(17, "The lines are pure white and as thin as possible."),    // 12
    TextRow(17, "If the lines look curved or multi-colored, you need"),  // 13
    TextRow(17, "an Alignment. This is expensive, and cheap monitors"),  // 14
    TextRow(17, "do not have enough adjusters for a really good"),       // 15
    TextRow(17, "alignment."),                                           // 16
    BlankRow(),                                                          // 17
    TextRow(17, "Let the letters be your judge of `Good Enough'."),      // 18
    TextRow(17, "Faults that are visible in the lines may not"),         // 19
    TextRow(17, "interfere with readability."),                          // 20
    BlankRow(),                                                          // 21
    BlankRow(),                                                          // 22
    KeyRow(),                                                            // 23
    BorderRow(),                                                         // 24
}};

constexpr PanelBytes kColorRows{{
    BorderRow(),                                                             // 1
    BlankRow(),                                                              // 2
    BlankRow(),                                                              // 3
    TitleRow("MONITOR COLOR ADJUSTMENT"),                                    // 4
    CreditRow(),                                                             // 5
    BlankRow(),                                                              // 6
    BlankRow(),                                                              // 7
    SeparatorRow(),                                                          // 8
    BlankRow(),                                                              // 9
    BlankRow(),                                                              // 10
    TextRow(17, "You will see a test pattern of all the colors that"),       // 11
    TextRow(17, "can be displayed on a CGA monitor."),                       // 12
    TextRow(17, "Adjust your Brightness, Tint, and Color controls for"),     // 13
    TextRow(17, "best display of all colors."),                              // 14
    TextRow(17, "If you have a Green or Amber-only monitor, adjust"),        // 15
    TextRow(17, "your Brightness and Contrast controls for best results."),  // 16
    BlankRow(),                                                              // 17
    BlankRow(),                                                              // 18
    BlankRow(),                                                              // 19
    BlankRow(),                                                              // 20
    BlankRow(),                                                              // 21
    BlankRow(),                                                              // 22
    KeyRow(),                                                                // 23
    BorderRow(),                                                             // 24
}};

// Every row framed by the light shade in columns 1 and 78.
constexpr bool Framed(const PanelBytes& panel) {
  for (const RowBytes& row : panel) {
    // Rows left out at the end of a table are filled with zero bytes, not blanks, so a table that
    // is too short fails this test.
    if (row.front() != kShade || row.back() != kShade) return false;
  }
  return true;
}
static_assert(Framed(kMenuRows) && Framed(kAlignmentRows) && Framed(kColorRows));

// The views keep pointers into bytes, so the argument must outlive the panel. The length is passed
// along because the rows have no terminating zero.
constexpr Panel ToPanel(const PanelBytes& bytes) {
  Panel panel;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    panel[i] = PanelRow(bytes[i].data(), bytes[i].size());
  }
  return panel;
}

constexpr bool RowsOfPanelWidth(const Panel& panel) {
  for (const PanelRow& row : panel) {
    if (row.size() != kPanelWidth) return false;
  }
  return true;
}

}  // namespace

// The extern declarations in the header give these constants external linkage, which constexpr
// alone would not. ShowPanel's address test relies on the program having this one MenuPanel.
constexpr Panel MenuPanel = ToPanel(kMenuRows);
constexpr Panel AlignmentPanel = ToPanel(kAlignmentRows);
constexpr Panel ColorPanel = ToPanel(kColorRows);
static_assert(RowsOfPanelWidth(MenuPanel) && RowsOfPanelWidth(AlignmentPanel) &&
              RowsOfPanelWidth(ColorPanel));

// Neither clears the screen first nor waits for a key afterwards; both are left to the caller.
void ShowPanel(const Panel& panel) {
  // Keys typed while a test ran, or before the menu first appeared, must not choose anything.
  if (&panel == &MenuPanel) {
    // A copy of the menu would print the same but fail the address test and keep the pending keys.
    // Each PollKey takes one key, and an empty result means none is left.
    while (!PollKey().empty()) {
    }
  }
  Locate(1, 1);
  for (int row = 1; row < kPanelRows; ++row) {
    PrintText(panel[row - 1], Ending::kEndOfLine);
  }
  // No end-of-line on row 24: it would scroll the top border off the screen.
  PrintText(panel[kPanelRows - 1], Ending::kNothing);
}

}  // namespace telskar
