// What the monitor shows of the machine, decided once for every front-end: each text cell's
// glyph and look, the cursor and the border. How an adapter shows an attribute byte is written
// here and nowhere else; the renderer paints these looks and the terminal encodes them.
#pragma once

#include <cstdint>

#include "display/machine.h"

namespace display {

// The four ways a monochrome monitor shows a cell.
enum class MonoLook : std::uint8_t { kBlank, kNormal, kBright, kReverse };

// How one text cell looks.
struct CellLook {
  // A colour display: palette indices, foreground 0-15 and background 0-7 (both 0 on a
  // monochrome display).
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  // A monochrome display: its look, and whether the cell is underlined (only a normal or bright
  // one is). kNormal and no underline on a colour display.
  MonoLook mono = MonoLook::kNormal;
  bool underline = false;
  // The foreground (and an underline) shows only while blinking characters are lit. Never set
  // on a monochrome blank, which shows the same in both phases.
  bool blink = false;
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

// IsReversePair, which SetColor uses too, is in display/port.h.

// How this adapter's display shows an attribute byte.
CellLook LookOf(Adapter adapter, std::uint8_t attribute);

// One cell of the text screen as shown: the code page 437 glyph of its character and its look.
struct ShownCell {
  std::uint8_t code = ' ';
  CellLook look;
  friend bool operator==(const ShownCell&, const ShownCell&) = default;
};
// The cell at (row, column), 1-based, of the buffer the display shows.
ShownCell CellOf(const Machine& machine, int row, int column);

// The scan lines of a text cell: 8 on the colour display, 14 on the monochrome one.
int CellLines(Adapter adapter);

// Whether the cursor covers scan line `line` of a cell `cell_lines` tall. The display
// controller of the CGA and the MDA lights lines start..stop; when start > stop it wraps and
// lights 0..stop and start..last (a split cursor). The VGA shows no cursor when start > stop.
// Lines beyond the cell are never shown.
bool CursorCoversLine(Adapter adapter, int start_line, int stop_line, int line, int cell_lines);
// The scan lines of the adapter's cell that a cursor of this shape lights: bit n for line n.
std::uint32_t CursorLines(Adapter adapter, int start_line, int stop_line);

// The cursor as the display shows it.
struct CursorLook {
  bool shown = false;  // visible, on the text screen (its blink aside)
  int row = 1;
  int column = 1;  // 1-80: a wrap still pending after column 80 shows the cursor in column 80
  int cell_lines = 8;
  std::uint32_t lines = 0;  // the scan lines it lights, as CursorLines gives them
  bool Lights(int line) const { return line >= 0 && line < 32 && ((lines >> line) & 1) != 0; }
  // Drawn in the cell's foreground: a palette index on a colour display; normal or bright on
  // a monochrome one (normal over a reverse cell, whose foreground is dark).
  std::uint8_t foreground = 7;
  MonoLook mono = MonoLook::kNormal;
  friend bool operator==(const CursorLook&, const CursorLook&) = default;
};
CursorLook CursorOf(const Machine& machine);

// The colour around the picture: the palette index in the low 4 bits of the border register on
// a colour display; -1 on a monochrome one, which has no border (the tube stays dark).
int BorderOf(const Machine& machine);

}  // namespace display
