#include "display/frontends/terminal/screen_encoder.h"

#include <algorithm>
#include <bit>

#include "display/frontends/terminal/sequences.h"
#include "display/palette.h"

namespace display::terminal {
namespace {

// The PC numbers its colours blue 1, green 2, red 4; the terminal red 1, green 2, blue 4.
int AnsiColor(int pc) {
  return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
}

int Luminance(int pc) {
  const Rgb& c = kPalette[pc];
  return 299 * c.r + 587 * c.g + 114 * c.b;
}

void AppendNumber(std::string& out, int value) {
  out += std::to_string(value);
}

void AppendParameter(std::string& out, std::string_view parameter) {
  if (!out.empty()) out += ';';
  out += parameter;
}

std::string ColorParameter(int pc, bool background, ColorDepth depth) {
  std::string p;
  if (pc < 0) return background ? "49" : "39";
  if (depth == ColorDepth::kTrueColor) {
    const Rgb& c = kPalette[pc];
    p = background ? "48;2;" : "38;2;";
    AppendNumber(p, c.r);
    p += ';';
    AppendNumber(p, c.g);
    p += ';';
    AppendNumber(p, c.b);
    return p;
  }
  // The bright colours (90-97, 100-107) only where the terminal has 16; StyleFor gives an
  // eight-colour terminal's intensity as bold.
  const bool bright = pc >= 8 && depth != ColorDepth::kEight;
  const int base = background ? (bright ? 100 : 40) : (bright ? 90 : 30);
  AppendNumber(p, base + AnsiColor(pc & 7));
  return p;
}

// The code page 437 character a cell shows in the terminal.
std::uint8_t ShownCode(std::uint8_t character, const CellStyle& style) {
  return style.invisible || character == 0 ? ' ' : character;
}

bool IsAscii(std::string_view bytes) {
  return bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) < 0x80;
}

}  // namespace

std::string ScreenEncoder::WideMark() const {
  // The light shade, else the first character the locale writes outside ASCII.
  const Glyph& shade = glyphs_.glyphs[0xB0];
  if (!shade.line_drawing && !IsAscii(shade.bytes)) return shade.bytes;
  for (const Glyph& glyph : glyphs_.glyphs) {
    if (!glyph.line_drawing && !IsAscii(glyph.bytes)) return glyph.bytes;
  }
  return "";
}

ColorDepth ChooseDepth(std::string_view colorterm, bool terminfo_known, bool terminfo_rgb,
                       int terminfo_colors) {
  if (colorterm == "truecolor" || colorterm == "24bit" || terminfo_rgb) {
    return ColorDepth::kTrueColor;
  }
  if (!terminfo_known) return ColorDepth::kEight;
  if (terminfo_colors < 8) return ColorDepth::kMonochrome;
  return terminfo_colors < 16 ? ColorDepth::kEight : ColorDepth::kSixteen;
}

TerminalProfile ProfileFor(const TerminfoEntry& entry, std::string_view colorterm) {
  TerminalProfile profile;
  profile.depth = ChooseDepth(colorterm, entry.known, entry.rgb, entry.colors);
  profile.erase_fills_background = entry.known && entry.bce;
  profile.cursor = CursorControls::From(entry);
  return profile;
}

Adapter AdapterFor(Adapter requested, ColorDepth depth, bool chosen) {
  if (chosen || depth != ColorDepth::kMonochrome || !IsColor(requested)) return requested;
  return requested == Adapter::kEga ? Adapter::kEgaMono : Adapter::kMda;
}

CursorShape ShapeFor(const CursorLook& cursor) {
  if (!cursor.shown || cursor.lines == 0) return CursorShape::kHidden;
  const int first = std::countr_zero(cursor.lines);
  const int count = std::popcount(cursor.lines);
  const int last = 31 - std::countl_zero(cursor.lines);
  // A split cursor (lit at the top and the bottom) is tall, so a block.
  const bool thin = count <= 2 && last - first + 1 == count;
  const bool low = first >= cursor.cell_lines / 2;
  return thin && low ? CursorShape::kUnderline : CursorShape::kBlock;
}

CursorShape ShapeFor(const Cursor& cursor, Adapter adapter) {
  CursorLook look;
  look.shown = cursor.visible;
  look.cell_lines = CellLines(adapter);
  look.lines = CursorLines(adapter, cursor.start_line, cursor.stop_line);
  return ShapeFor(look);
}

CellStyle StyleFor(const CellLook& look, Adapter adapter, ColorDepth depth) {
  CellStyle style;
  style.blink = look.blink;
  if (!IsColor(adapter)) {
    style.bold = look.mono == MonoLook::kBright;
    style.underline = look.underline;
    style.reverse = look.mono == MonoLook::kReverse;
    style.invisible = look.mono == MonoLook::kBlank;
    return style;
  }
  const int foreground = look.foreground;
  const int background = look.background;
  if (depth == ColorDepth::kEight) {
    style.foreground = foreground & 7;
    style.background = background;
    style.bold = (foreground & 8) != 0;
    return style;
  }
  if (depth != ColorDepth::kMonochrome) {
    style.foreground = foreground;
    style.background = background;
    return style;
  }
  // A colour screen on a terminal without colours: light on dark, or reversed where the
  // background is the lighter one; bold where the lit colour is intense (only a foreground can
  // be); a pair of one colour is a plain bar, lit unless black.
  if (foreground == background) {
    style.invisible = true;
    style.reverse = background != 0;
  } else if (Luminance(background) > Luminance(foreground)) {
    style.reverse = true;
  } else {
    style.bold = (foreground & 8) != 0;
  }
  return style;
}

CellStyle StyleFor(std::uint8_t attribute, Adapter adapter, ColorDepth depth) {
  return StyleFor(LookOf(adapter, attribute), adapter, depth);
}

std::string SgrChange(const CellStyle& from, const CellStyle& to, ColorDepth depth) {
  std::string p;
  if (from == to) return p;
  if (to.foreground < 0 && to.background < 0 && !to.bold && !to.underline && !to.reverse &&
      !to.blink) {
    return "0";
  }
  if (from.bold != to.bold) AppendParameter(p, to.bold ? "1" : "22");
  if (from.underline != to.underline) AppendParameter(p, to.underline ? "4" : "24");
  if (from.blink != to.blink) AppendParameter(p, to.blink ? "5" : "25");
  if (from.reverse != to.reverse) AppendParameter(p, to.reverse ? "7" : "27");
  if (from.foreground != to.foreground) {
    AppendParameter(p, ColorParameter(to.foreground, false, depth));
  }
  if (from.background != to.background) {
    AppendParameter(p, ColorParameter(to.background, true, depth));
  }
  return p;
}

void ScreenEncoder::MoveTo(std::string& out, int row, int column) {
  if (row == at_row_ && column == at_column_) return;
  // CUP works from anywhere; the relative moves only from a known position on the same row or
  // column. Between a few cells and the next row's start the bytes differ, and a frame of
  // short runs (a panel over the menu) is mostly moves.
  std::string best(kCsi);
  if (row != 1 || column != 1) best += std::to_string(row);
  if (column != 1) best += ';' + std::to_string(column);
  best += kCursorPosition;
  const auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (row == at_row_ && at_column_ != 0) {
    consider(column > at_column_ ? CountSequence(column - at_column_, kCursorForward)
                                 : CountSequence(at_column_ - column, kCursorBack));
    consider(CountSequence(column, kCursorColumn));
  } else if (column == at_column_ && at_row_ != 0) {
    consider(row > at_row_ ? CountSequence(row - at_row_, kCursorDown)
                           : CountSequence(at_row_ - row, kCursorUp));
  }
  out += best;
  at_row_ = row;
  at_column_ = column;
}

std::string ScreenEncoder::RewrittenGap(const Machine& machine, int row, int first,
                                        int last) const {
  // The move it saves: CUF over the gap.
  const std::size_t move_bytes = CountSequence(last - first + 1, kCursorForward).size();
  std::string out;
  for (int column = first; column <= last; ++column) {
    const CellStyle style = StyleFor(machine.AttributeAt(row, column), adapter_, depth_);
    if (style != style_) return "";
    const Glyph& glyph = glyphs_.glyphs[ShownCode(machine.CharAt(row, column), style)];
    if (glyph.line_drawing != line_drawing_) return "";
    out += glyph.bytes;
    if (out.size() > move_bytes) return "";
  }
  return out;
}

int ScreenEncoder::ErasableUpTo(const Machine& machine, int row, int column, bool redraw) const {
  // A blank that shows an underline or a lit background (reverse) is drawn, not erased.
  if (!profile_.erase_fills_background || style_.underline || style_.reverse) return 0;
  int last_changed = 0;
  for (int c = column; c <= kColumns; ++c) {
    const Cell cell = CellAt(machine, row, c);
    const CellStyle style = StyleFor(cell.attribute, adapter_, depth_);
    if (style != style_ || ShownCode(cell.character, style) != ' ') break;
    if (redraw || !(Shown(row, c) == cell)) last_changed = c;
  }
  if (last_changed == 0) return 0;
  const int count = last_changed - column + 1;
  // The erase leaves the cursor where it is: a move over the blanks follows, unless they end the
  // row. Against the blanks written, or one and REP where the terminal repeats.
  std::size_t erase = CountSequence(count, kEraseCharacters).size();
  for (int c = last_changed + 1; c <= kColumns; ++c) {
    if (NeedsDrawing(machine, row, c, redraw)) {
      erase += CountSequence(count, kCursorForward).size();
      break;
    }
  }
  std::size_t written = static_cast<std::size_t>(count);
  if (profile_.repeats != Repeats::kNone && count > 1) {
    written = std::min(written, 1 + CountSequence(count - 1, kRepeatCharacter).size());
  }
  return erase < written ? last_changed : 0;
}

int ScreenEncoder::RepeatableUpTo(const Machine& machine, int row, int column, bool redraw,
                                  const CellStyle& style) const {
  if (profile_.repeats == Repeats::kNone) return column;
  // The cell's own style, not the pen's: no SGR tells a blanked cell from a lit one.
  const std::uint8_t code = ShownCode(CellAt(machine, row, column).character, style);
  const std::size_t glyph_bytes = glyphs_.glyphs[code].bytes.size();
  // Some terminals repeat only ASCII; the line-drawing set's characters were not checked at all.
  if (glyphs_.glyphs[code].line_drawing) return column;
  if (profile_.repeats == Repeats::kAscii && !IsAscii(glyphs_.glyphs[code].bytes)) return column;
  int last_changed = column;
  for (int c = column + 1; c <= kColumns; ++c) {
    const Cell cell = CellAt(machine, row, c);
    const CellStyle next = StyleFor(cell.attribute, adapter_, depth_);
    if (next != style || ShownCode(cell.character, next) != code) break;
    if (redraw || !(Shown(row, c) == cell)) last_changed = c;
  }
  // Weighed against writing the cells up to the last changed one again (unchanged ones between
  // included, as the gaps are).
  const int count = last_changed - column;
  const std::size_t written = static_cast<std::size_t>(count) * glyph_bytes;
  return CountSequence(count, kRepeatCharacter).size() < written ? last_changed : column;
}

bool ScreenEncoder::NeedsDrawing(const Machine& machine, int row, int column, bool redraw) const {
  const Cell cell = CellAt(machine, row, column);
  if (!redraw) return !(Shown(row, column) == cell);
  const CellStyle style = StyleFor(cell.attribute, adapter_, depth_);
  return style != clear_style_ || ShownCode(cell.character, style) != ' ';
}

ScreenEncoder::Cell ScreenEncoder::CellAt(const Machine& machine, int row, int column) {
  return {machine.CharAt(row, column), machine.AttributeAt(row, column)};
}

ScreenEncoder::Cell& ScreenEncoder::Shown(int row, int column) {
  return cells_[(row - 1) * kColumns + (column - 1)];
}

const ScreenEncoder::Cell& ScreenEncoder::Shown(int row, int column) const {
  return cells_[(row - 1) * kColumns + (column - 1)];
}

void ScreenEncoder::StartAfresh(std::string& out, Adapter adapter, const CellStyle& clear) {
  // Start from a known terminal: own colours, the cursor hidden, a blank screen.
  UseLineDrawing(out, false);
  if (clear == CellStyle{}) {
    out += kResetAttributes;
  } else {
    // The reset and the clear's colours in one SGR.
    AppendCsi(out, "0;" + SgrChange(CellStyle{}, clear, depth_), kSelectGraphics);
  }
  if (profile_.cursor.visibility()) out += profile_.cursor.hide;
  // Made reachable once per fresh start: whatever ran meanwhile may have changed it.
  out += glyphs_.enable_line_drawing;
  out += kHome;
  out += kEraseDisplay;
  style_ = clear;
  clear_style_ = clear;
  cursor_ = CursorState{};
  at_row_ = 1;
  at_column_ = 1;
  adapter_ = adapter;
}

CellStyle ScreenEncoder::ClearStyleFor(const Machine& machine) const {
  // Only a terminal that erases in its pen's background (bce) clears in colours; an underline, a
  // reverse or a blink an erase would not carry, and a monochrome terminal's blanks are its own
  // colours.
  if (!profile_.erase_fills_background || depth_ == ColorDepth::kMonochrome ||
      !IsColor(machine.adapter())) {
    return CellStyle{};
  }
  // The commonest look of a blank: the clear then leaves every such cell right, so that only the
  // other cells are sent.
  std::array<int, 256> blanks{};
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell cell = CellAt(machine, row, column);
      if (cell.character == ' ' || cell.character == 0) ++blanks[cell.attribute];
    }
  }
  auto* const commonest = std::max_element(blanks.begin(), blanks.end());
  if (*commonest == 0) return CellStyle{};
  CellStyle style =
      StyleFor(static_cast<std::uint8_t>(commonest - blanks.begin()), machine.adapter(), depth_);
  if (style.underline || style.reverse || style.blink || style.invisible || style.background < 0) {
    return CellStyle{};
  }
  return style;
}

ScreenEncoder::CursorState ScreenEncoder::CursorOf(const Machine& machine) {
  const CursorLook look = display::CursorOf(machine);
  CursorState cursor;
  cursor.shape = ShapeFor(look);
  if (cursor.shape != CursorShape::kHidden) {
    cursor.row = look.row;
    cursor.column = look.column;
  }
  return cursor;  // a hidden cursor stands nowhere, wherever the PC's is
}

void ScreenEncoder::UseLineDrawing(std::string& out, bool on) {
  if (on == line_drawing_) return;
  out += on ? glyphs_.enter_line_drawing : glyphs_.leave_line_drawing;
  line_drawing_ = on;
}

void ScreenEncoder::SetPen(std::string& out, const CellStyle& style) {
  if (const std::string sgr = SgrChange(style_, style, depth_); !sgr.empty()) {
    // Some terminals enter their line-drawing set by an SGR, which a reset would end unseen.
    UseLineDrawing(out, false);
    AppendCsi(out, sgr, kSelectGraphics);
    style_ = style;
  }
}

int ScreenEncoder::DrawCell(std::string& out, const Machine& machine, int row, int column,
                            bool redraw) {
  const Cell cell = CellAt(machine, row, column);
  Cell& shown = Shown(row, column);
  if (!redraw && cell == shown) return column;
  const CellStyle style = StyleFor(cell.attribute, adapter_, depth_);
  shown = cell;
  // After the clear every cell is a blank in the clear's colours.
  if (redraw && style == clear_style_ &&
      (cell.character == ' ' || cell.character == 0 || style.invisible)) {
    return column;
  }
  // A few unchanged cells between two changed ones cost less written again than skipped.
  if (row == at_row_ && at_column_ != 0 && column > at_column_) {
    const std::string gap = RewrittenGap(machine, row, at_column_, column - 1);
    if (!gap.empty()) {
      out += gap;
      at_column_ = column;
    }
  }
  MoveTo(out, row, column);
  SetPen(out, style);
  // A run of blanks is erased in the pen's colours; the cursor stays where it is.
  if (const int last = ErasableUpTo(machine, row, column, redraw); last != 0) {
    AppendCsi(out, std::to_string(last - column + 1), kEraseCharacters);
    for (int c = column + 1; c <= last; ++c) Shown(row, c) = CellAt(machine, row, c);
    return last;
  }
  const Glyph& glyph = glyphs_.glyphs[ShownCode(cell.character, style)];
  UseLineDrawing(out, glyph.line_drawing);
  out += glyph.bytes;
  // The same character on: REP, right after it (it repeats the character just written).
  const int last = RepeatableUpTo(machine, row, column, redraw, style);
  if (last > column) {
    out += CountSequence(last - column, kRepeatCharacter);
    for (int c = column + 1; c <= last; ++c) Shown(row, c) = CellAt(machine, row, c);
  }
  // After column 80 the terminal waits to wrap; its position is then best not assumed.
  at_column_ = last == kColumns ? 0 : last + 1;
  if (at_column_ == 0) at_row_ = 0;
  return last;
}

void ScreenEncoder::PlaceCursor(std::string& out, const CursorState& cursor, bool drawn) {
  if (cursor.shape == CursorShape::kHidden) {
    if (!profile_.cursor.visibility()) {
      // A cursor that cannot be hidden waits in the screen's last cell, out of the way.
      MoveTo(out, kRows, kColumns);
    } else if (cursor_.shape != CursorShape::kHidden && !drawn) {
      out += profile_.cursor.hide;  // else drawing hid it already
    }
    return;
  }
  MoveTo(out, cursor.row, cursor.column);
  if (cursor.shape != cursor_.shape && profile_.cursor.shape()) {
    out +=
        cursor.shape == CursorShape::kUnderline ? profile_.cursor.underline : profile_.cursor.block;
    shape_set_ = true;
  }
  if (profile_.cursor.visibility() && (cursor_.shape == CursorShape::kHidden || drawn)) {
    out += profile_.cursor.show;
  }
}

std::string ScreenEncoder::Encode(const Machine& machine) {
  std::string body;
  // A clear of the whole screen goes out as the terminal's own: it also takes away whatever
  // others wrote to the terminal, which the copy knows nothing of.
  const bool redraw =
      !valid_ || adapter_ != machine.adapter() || machine.text_clears != text_clears_;
  text_clears_ = machine.text_clears;
  if (redraw) StartAfresh(body, machine.adapter(), ClearStyleFor(machine));
  const CursorState cursor = CursorOf(machine);
  std::string cells;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      column = DrawCell(cells, machine, row, column, redraw);
    }
  }
  valid_ = true;
  if (!redraw && cells.empty() && cursor == cursor_) return "";
  // The cursor is hidden while cells are drawn, so that it never shows jumping about.
  if (!cells.empty() && cursor_.shape != CursorShape::kHidden && !redraw &&
      profile_.cursor.visibility()) {
    body += profile_.cursor.hide;
  }
  body += cells;
  // Between frames the terminal stands in its usual set, for whatever else writes to it.
  UseLineDrawing(body, false);
  PlaceCursor(body, cursor, !cells.empty());
  cursor_ = cursor;
  if (!profile_.synchronized_output) return body;
  std::string frame(kBeginUpdate);
  frame += body;
  frame += kEndUpdate;
  return frame;
}

std::string ScreenEncoder::Notice(int row, int column, std::string_view text) {
  std::string out;
  StartAfresh(out, adapter_, CellStyle{});
  MoveTo(out, row, column);
  out += text;
  at_row_ = at_column_ = 0;  // the text may have reached the terminal's last column
  valid_ = false;
  return out;
}

std::string ScreenEncoder::Restore(int row, int column) {
  std::string out;
  UseLineDrawing(out, false);
  out += kResetAttributes;
  if (shape_set_) out += profile_.cursor.normal;
  at_row_ = 0;
  MoveTo(out, row, column);
  if (profile_.cursor.visibility()) out += profile_.cursor.show;
  valid_ = false;
  shape_set_ = false;
  return out;
}

}  // namespace display::terminal
