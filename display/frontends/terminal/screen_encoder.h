// Turns the emulated screen into the bytes a terminal needs to show it: the text cells as code
// page 437 glyphs in UTF-8, their colours (24-bit, the 16 standard colours, or a monochrome
// terminal's bold, underline and reverse) and the cursor. Pure: it only compares frames.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "display/frontends/terminal/glyphs.h"
#include "display/frontends/terminal/sequences.h"
#include "display/frontends/terminal/terminfo.h"
#include "display/look.h"
#include "display/machine.h"

namespace display::terminal {

// kEight: the eight colours of SGR 30-37 and 40-47, the intense half of the palette as bold.
enum class ColorDepth { kTrueColor, kSixteen, kEight, kMonochrome };

// The depth to draw in: 24-bit where COLORTERM or terminfo (RGB, Tc) says so, else the colours
// terminfo gives (16 or more, 8, or fewer: monochrome). A terminal that terminfo does not know
// gets the eight colours that every colour terminal has.
ColorDepth ChooseDepth(std::string_view colorterm, bool terminfo_known, bool terminfo_rgb,
                       int terminfo_colors);

// What the encoder may send to this terminal beyond text and cursor moves.
struct TerminalProfile {
  ColorDepth depth = ColorDepth::kSixteen;
  bool erase_fills_background = false;            // bce: a run of blanks may be erased (ECH)
  CursorControls cursor = CursorControls::Dec();  // "" where the terminal has the control not
  bool synchronized_output = false;               // the terminal said it has mode 2026
  Repeats repeats = Repeats::kNone;               // what REP was seen to repeat
};

// The profile of a terminal from its terminfo entry and COLORTERM: only what the entry has, in
// the entry's own strings. An entry that terminfo lacks gets a cautious profile: eight colours,
// no private modes.
TerminalProfile ProfileFor(const TerminfoEntry& entry, std::string_view colorterm);

// The adapter to emulate on a terminal of this depth. The terminal is the monitor: on one without
// colours the default colour card becomes its monochrome counterpart (the EGA its own monochrome
// mode, the CGA and VGA an MDA). An adapter the user `chosen` stays: a colour card driving a
// monochrome display.
Adapter AdapterFor(Adapter requested, ColorDepth depth, bool chosen = false);

// How the terminal's cursor stands for the PC's.
enum class CursorShape { kHidden, kUnderline, kBlock };

// The terminal's cursor for the scan lines the display lights: a thin line in the lower half of
// the cell is an underline, any other shape a block; a cursor that lights no line is hidden.
CursorShape ShapeFor(const CursorLook& cursor);
// The same for the PC's cursor on this adapter.
CursorShape ShapeFor(const Cursor& cursor, Adapter adapter);

// How one cell is shown, whatever the terminal's depth.
struct CellStyle {
  int foreground = -1;  // palette index 0-15; -1 the terminal's own colour
  int background = -1;  // palette index 0-7; -1 the terminal's own colour
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool blink = false;
  bool invisible = false;  // drawn as a blank
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// A cell's look, as the adapter's display shows it, on this terminal. The palette goes out as it
// is where the terminal has the colours (intensity as bold on eight); on a monochrome terminal
// it becomes reverse where the background is the lighter colour, bold where the lit colour is an
// intense one, a plain bar where both are one colour. A monochrome display's looks are bold,
// underline, reverse and blank in the terminal's own colours.
CellStyle StyleFor(const CellLook& look, Adapter adapter, ColorDepth depth);
// The same for the look that the adapter gives an attribute byte.
CellStyle StyleFor(std::uint8_t attribute, Adapter adapter, ColorDepth depth);

// The SGR parameters that turn style from into style to (without CSI and 'm'); "" if equal.
std::string SgrChange(const CellStyle& from, const CellStyle& to, ColorDepth depth);

class ScreenEncoder {
 public:
  // `glyphs`: how the characters are written, UTF-8 unless the locale says otherwise.
  explicit ScreenEncoder(const TerminalProfile& profile, GlyphTable glyphs = Utf8Glyphs())
      : profile_(profile), depth_(profile.depth), glyphs_(std::move(glyphs)) {}
  // A terminal that has the cursor controls; `erase_fills_background`: the terminal erases in
  // the current background colour (terminfo's bce), so that a run of blanks may be erased (ECH)
  // instead of written.
  explicit ScreenEncoder(ColorDepth depth, bool erase_fills_background = false)
      : ScreenEncoder(
            TerminalProfile{.depth = depth, .erase_fills_background = erase_fills_background}) {}

  // The bytes that bring the terminal from the last frame to this machine's screen, one
  // synchronized update; empty when nothing changed.
  std::string Encode(const Machine& machine);
  // Forgets what the terminal shows: the next Encode clears it and draws everything. For when
  // the terminal may have been written to behind the encoder's back. A clear of the machine's
  // whole screen (Machine::text_clears) does the same by itself.
  void Invalidate() { valid_ = false; }
  // Whether the terminal shows the last frame encoded.
  bool valid() const { return valid_; }
  // The bytes that blank the terminal and show one line of plain text at (row, column), 1-based,
  // in place of the screen (which the next Encode draws in full).
  std::string Notice(int row, int column, std::string_view text);
  // The bytes that give the terminal its own colours, cursor and cursor shape back, with the
  // cursor placed at (row, column), 1-based. Drawing after it starts with a full redraw.
  std::string Restore(int row, int column);

  ColorDepth depth() const { return depth_; }
  const TerminalProfile& profile() const { return profile_; }
  // Brackets each frame as one synchronized update from now on, or no longer (a terminal that
  // answered for mode 2026 after the encoder was made).
  void set_synchronized_output(bool on) { profile_.synchronized_output = on; }
  // Repeats characters by REP from now on, as far as the start-up probe saw it work.
  void set_repeats(Repeats repeats) { profile_.repeats = repeats; }
  // How the characters are written.
  const GlyphTable& glyphs() const { return glyphs_; }
  // A character outside ASCII as this locale writes it, for the probe's REP check: "" where the
  // locale writes only ASCII (and line drawing, which is never repeated).
  std::string WideMark() const;

 private:
  struct Cell {
    std::uint8_t character = 0;
    std::uint8_t attribute = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  struct CursorState {
    CursorShape shape = CursorShape::kHidden;
    int row = 0;  // 0 while hidden
    int column = 0;
    friend bool operator==(const CursorState&, const CursorState&) = default;
  };

  static Cell CellAt(const Machine& machine, int row, int column);
  // The encoder's copy of what the terminal shows at (row, column), 1-based.
  Cell& Shown(int row, int column);
  const Cell& Shown(int row, int column) const;
  // Resets the terminal's attributes, hides the cursor and clears the screen in `clear`'s
  // colours (the terminal's own where it is the default style), and the copy.
  void StartAfresh(std::string& out, Adapter adapter, const CellStyle& clear);
  // The colours to clear the machine's screen in: the commonest blank's where the terminal
  // erases in its pen's colours (bce), else the terminal's own (the default style).
  CellStyle ClearStyleFor(const Machine& machine) const;
  // Where and how the terminal's cursor stands for the machine's.
  static CursorState CursorOf(const Machine& machine);
  // Enters or leaves the terminal's line-drawing set, if it is not in that state already.
  void UseLineDrawing(std::string& out, bool on);
  // Brings the terminal's colours and attributes to `style`, if they differ.
  void SetPen(std::string& out, const CellStyle& style);
  // Brings the terminal's cell at (row, column) up to the machine's, with any run of blanks
  // that one erase covers; returns the last column done.
  int DrawCell(std::string& out, const Machine& machine, int row, int column, bool redraw);
  // Places, shapes and shows or hides the terminal's cursor; `drawn`: cells went out before.
  void PlaceCursor(std::string& out, const CursorState& cursor, bool drawn);
  // Moves the terminal's cursor by the shortest of the sequences that get it there.
  void MoveTo(std::string& out, int row, int column);
  // Columns first..last of a row written again as they already stand, when that takes no more
  // bytes than a cursor move over them (CSI n C) and needs no colour or set change: a short run
  // of unchanged cells between two changed ones. Empty when a move is the cheaper or only way.
  std::string RewrittenGap(const Machine& machine, int row, int first, int last) const;
  // Whether the cell at (row, column) is to be drawn: it changed, or (redraw) the clear left it
  // other than it is.
  bool NeedsDrawing(const Machine& machine, int row, int column, bool redraw) const;
  // The last column of the blanks from `column` on that an erase would draw, or 0 when writing
  // them is as short: blanks in the pen's style, ending at the last of them that changed.
  int ErasableUpTo(const Machine& machine, int row, int column, bool redraw) const;
  // The last column of the cells after `column` (just written in `style`) that REP repeats its
  // character into, or `column` when writing them is as short: the same character in the same
  // style, ending at the
  // last of them that changed, never past the row's end.
  int RepeatableUpTo(const Machine& machine, int row, int column, bool redraw,
                     const CellStyle& style) const;

  TerminalProfile profile_;
  ColorDepth depth_;
  GlyphTable glyphs_;
  bool line_drawing_ = false;  // whether the terminal is in its line-drawing set
  bool valid_ = false;
  std::uint64_t text_clears_ = 0;  // the machine's count of clears when last encoded
  bool shape_set_ = false;         // whether a cursor shape was sent, so the default must come back
  CellStyle style_;                // the terminal's current colours and attributes
  CellStyle clear_style_;          // the colours of the blanks the last clear left
  int at_row_ = 0;                 // where the terminal's cursor stands; 0: not known
  int at_column_ = 0;
  Adapter adapter_ = Adapter::kCga;
  std::array<Cell, kRows * kColumns> cells_{};
  CursorState cursor_;
};

}  // namespace display::terminal
