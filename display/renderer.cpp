#include "display/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "display/font.h"

namespace display {
namespace {

constexpr int kCellWidthPx = 8;
constexpr int kCellHeightPx = 8;
constexpr int kCursorFields = 8;  // the cursor toggles every 8 fields
constexpr int kBlinkFields = 16;  // blinking characters every 16

int FieldsPerSecond(Adapter adapter) {
  return IsColor(adapter) ? 60 : 50;
}

std::int64_t FieldsAt(Adapter adapter, std::int64_t now_ms) {
  return std::max<std::int64_t>(now_ms, 0) * FieldsPerSecond(adapter) / 1000;
}

// The cell the cursor stands on: a pending wrap (column 81) still shows it in column 80.
int CursorColumn(const Cursor& cursor) {
  return std::min(cursor.column, kColumns);
}

bool CursorShown(const Machine& m, BlinkPhase phase) {
  return m.mode == Mode::kText && m.cursor.visible && phase.cursor_lit;
}

// The bytes of one line of a cell: eight pixels of three bytes each.
constexpr int kLineBytes = kCellWidthPx * 3;
static_assert(sizeof(Rgb) == 3, "a line of a cell is handled as its 24 bytes");

// For each line of a glyph, its eight pixels' bytes: 0xFF where the pixel is lit, else 0.
using LineMasks = std::array<std::array<std::uint8_t, kLineBytes>, 256>;
constexpr LineMasks MakeLineMasks() {
  LineMasks masks{};
  for (int byte = 0; byte < 256; ++byte) {
    for (int i = 0; i < kLineBytes; ++i) masks[byte][i] = (byte >> (7 - i / 3)) & 1 ? 0xFF : 0;
  }
  return masks;
}
constexpr LineMasks kLineMasks = MakeLineMasks();

void RenderColorText(const Machine& m, BlinkPhase phase, Picture& out) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const std::uint8_t code = m.CharAt(row, column);
      const std::uint8_t attr = m.AttributeAt(row, column);
      // Bit 7 is the blink bit (the BIOS enables blinking), so backgrounds are bits 4-6 only.
      const Rgb bg = kPalette[(attr >> 4) & 7];
      const bool hidden = (attr & 0x80) != 0 && !phase.characters_lit;
      const Rgb fg = hidden ? bg : kPalette[attr & 0x0F];
      const auto& glyph = kFont8x8[code];
      // Straight into the cell's pixels, a line at a time: the full screen of 2000 cells is
      // drawn for every new screen the window shows.
      Rgb* cell = out.pixels.data() +
                  static_cast<std::size_t>((row - 1) * kCellHeightPx) *
                      static_cast<std::size_t>(out.width) +
                  static_cast<std::size_t>((column - 1) * kCellWidthPx);
      // The line's 24 bytes as the background with the foreground's difference where a bit
      // is set: plain byte arithmetic that the compiler does 16 bytes at a time.
      std::array<std::uint8_t, kLineBytes> background{}, difference{};
      for (int i = 0; i < kLineBytes; i += 3) {
        background[i] = bg.r;
        background[i + 1] = bg.g;
        background[i + 2] = bg.b;
        difference[i] = static_cast<std::uint8_t>(fg.r ^ bg.r);
        difference[i + 1] = static_cast<std::uint8_t>(fg.g ^ bg.g);
        difference[i + 2] = static_cast<std::uint8_t>(fg.b ^ bg.b);
      }
      for (int line = 0; line < kCellHeightPx; ++line, cell += out.width) {
        const auto& mask = kLineMasks[glyph[line]];
        auto* bytes = reinterpret_cast<std::uint8_t*>(cell);
        for (int i = 0; i < kLineBytes; ++i) {
          bytes[i] = static_cast<std::uint8_t>(background[i] ^ (difference[i] & mask[i]));
        }
      }
    }
  }
  if (!CursorShown(m, phase)) return;
  const int column = CursorColumn(m.cursor);
  // The cursor is drawn in the cell's foreground colour, whatever the cell's blink phase.
  const Rgb colour = kPalette[m.AttributeAt(m.cursor.row, column) & 0x0F];
  const int x0 = (column - 1) * kCellWidthPx;
  const int y0 = (m.cursor.row - 1) * kCellHeightPx;
  for (int line = 0; line < kCellHeightPx; ++line) {
    if (!CursorCoversLine(m.adapter(), m.cursor.start_line, m.cursor.stop_line, line,
                          kCellHeightPx)) {
      continue;
    }
    for (int bit = 0; bit < kCellWidthPx; ++bit) out.Set(x0 + bit, y0 + line, colour);
  }
}

void RenderGraphics(const Machine& m, Picture& out) {
  const Rgb white = kPalette[15];
  const Rgb black = kPalette[0];
  // Eight pixels at a time, each bitmap byte (bit 7 leftmost) looked up as its eight colours:
  // a call per pixel made the pattern's picture several times slower than a text screen's.
  std::array<std::array<Rgb, 8>, 256> spans;
  for (int byte = 0; byte < 256; ++byte) {
    for (int bit = 0; bit < 8; ++bit) spans[byte][bit] = (byte >> (7 - bit)) & 1 ? white : black;
  }
  Rgb* pixel = out.pixels.data();
  for (const std::uint8_t byte : m.bitmap) {
    pixel = std::copy(spans[byte].begin(), spans[byte].end(), pixel);
  }
}

// How the monochrome monitor shows one attribute.
struct MonoLook {
  Rgb fg;
  Rgb bg;
  bool underline;
};

MonoLook LookOf(std::uint8_t attr) {
  const std::uint8_t colours = attr & 0x77;
  if (colours == 0x00) return {kMonoBlack, kMonoBlack, false};    // invisible (0x00, 0x08, ...)
  if (colours == 0x70) return {kMonoBlack, kMonoNormal, false};   // reverse video
  const Rgb fg = (attr & 0x08) != 0 ? kMonoBright : kMonoNormal;  // bit 3: high intensity
  return {fg, kMonoBlack, (attr & 0x07) == 0x01};
}

void RenderMonoText(const Machine& m, BlinkPhase phase, Picture& out) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const std::uint8_t code = m.CharAt(row, column);
      const std::uint8_t attr = m.AttributeAt(row, column);
      const MonoLook look = LookOf(attr);
      const bool hidden = (attr & 0x80) != 0 && !phase.characters_lit;
      const Rgb fg = hidden ? look.bg : look.fg;
      // The line-drawing characters continue into the ninth column so that lines join up.
      const bool extend = code >= 0xC0 && code <= 0xDF;
      const auto& glyph = kFont8x14[code];
      const int x0 = (column - 1) * kMonoCellWidthPx;
      const int y0 = (row - 1) * kMonoCellHeightPx;
      for (int line = 0; line < kMonoCellHeightPx; ++line) {
        const bool underline = look.underline && line == kMonoCellHeightPx - 1;
        for (int bit = 0; bit < kMonoCellWidthPx; ++bit) {
          bool on;
          if (underline) {
            on = true;
          } else if (bit < 8) {
            on = (glyph[line] >> (7 - bit)) & 1;
          } else {
            on = extend && (glyph[line] & 1);
          }
          out.Set(x0 + bit, y0 + line, on ? fg : look.bg);
        }
      }
    }
  }
  if (!CursorShown(m, phase)) return;
  const int column = CursorColumn(m.cursor);
  const std::uint8_t attr = m.AttributeAt(m.cursor.row, column);
  const Rgb colour = (attr & 0x08) != 0 && (attr & 0x77) != 0x70 ? kMonoBright : kMonoNormal;
  const int x0 = (column - 1) * kMonoCellWidthPx;
  const int y0 = (m.cursor.row - 1) * kMonoCellHeightPx;
  for (int line = 0; line < kMonoCellHeightPx; ++line) {
    if (!CursorCoversLine(m.adapter(), m.cursor.start_line, m.cursor.stop_line, line,
                          kMonoCellHeightPx)) {
      continue;
    }
    for (int bit = 0; bit < kMonoCellWidthPx; ++bit) out.Set(x0 + bit, y0 + line, colour);
  }
}

// |ln| of the picture's shape against the monitor's 4:3.
double ShapeError(double width, double height) {
  return std::fabs(std::log(width / height * 0.75));
}

}  // namespace

int PictureWidth(Adapter adapter) {
  return IsColor(adapter) ? kWidthPx : kMonoWidthPx;
}
int PictureHeight(Adapter adapter) {
  return IsColor(adapter) ? kHeightPx : kMonoHeightPx;
}

BlinkPhase BlinkPhaseAt(Adapter adapter, std::int64_t now_ms) {
  const std::int64_t fields = FieldsAt(adapter, now_ms);
  return BlinkPhase{(fields / kBlinkFields) % 2 == 0, (fields / kCursorFields) % 2 == 0};
}

std::int64_t NextBlinkChangeMs(Adapter adapter, std::int64_t now_ms) {
  // Both clocks change on multiples of 8 fields; the first such field after now.
  const std::int64_t rate = FieldsPerSecond(adapter);
  const std::int64_t next_field = (FieldsAt(adapter, now_ms) / kCursorFields + 1) * kCursorFields;
  return std::max<std::int64_t>((next_field * 1000 + rate - 1) / rate, now_ms + 1);
}

bool UsesBlink(const Machine& machine) {
  if (machine.mode != Mode::kText) return false;
  if (machine.cursor.visible) return true;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if ((machine.AttributeAt(row, column) & 0x80) != 0) return true;
    }
  }
  return false;
}

bool CursorCoversLine(Adapter adapter, int start_line, int stop_line, int line, int cell_lines) {
  if (line < 0 || line >= cell_lines) return false;
  if (start_line <= stop_line) return line >= start_line && line <= stop_line;
  if (adapter == Adapter::kVga) return false;
  return line <= stop_line || line >= start_line;
}

Picture Render(const Machine& machine, BlinkPhase phase) {
  Picture out(PictureWidth(machine.adapter()), PictureHeight(machine.adapter()));
  if (!machine.is_color()) {
    RenderMonoText(machine, phase, out);
  } else if (machine.mode == Mode::kGraphics) {
    RenderGraphics(machine, out);
  } else {
    RenderColorText(machine, phase, out);
  }
  return out;
}

Picture Render(const Machine& machine, std::int64_t now_ms) {
  return Render(machine, BlinkPhaseAt(machine.adapter(), now_ms));
}

Rgb BorderColor(const Machine& machine) {
  if (!machine.is_color()) return kMonoBlack;
  return kPalette[machine.border_register & 0x0F];
}

Scale ChooseScale(int area_w, int area_h, int picture_w, int picture_h) {
  // No picture grows beyond 8K, so the area counts as at most that: this bounds the factors and
  // so the work below, and keeps every product far from overflowing.
  area_w = std::min(area_w, kMaxPictureW);
  area_h = std::min(area_h, kMaxPictureH);
  picture_w = std::max(picture_w, 1);
  picture_h = std::max(picture_h, 1);
  const int max_x = std::max(1, area_w / picture_w);
  const int max_y = std::max(1, area_h / picture_h);
  const double tolerance = std::log(1.1);
  auto error_of = [&](int sx, int sy) {
    return ShapeError(double{1.0} * sx * picture_w, double{1.0} * sy * picture_h);
  };
  Scale near{0, 0};  // the largest within the tolerance
  double near_error = 0;
  Scale best{1, 1};  // the nearest shape of all
  double best_error = ShapeError(picture_w, picture_h);
  // For each sx the shape error falls and then rises with sy, so only a few sy can win: the
  // largest within the tolerance, and the two either side of the exact 4:3 height.
  for (int sx = 1; sx <= max_x; ++sx) {
    const double exact = 0.75 * sx * picture_w / picture_h;  // the sy that gives 4:3
    const auto clamp_y = [max_y](double sy) {
      return static_cast<int>(std::clamp(std::floor(sy), 1.0, double{1.0} * max_y));
    };
    const int widest_near = clamp_y(exact * 1.1);
    for (int sy = std::min(max_y, widest_near + 1); sy >= std::max(1, widest_near - 1); --sy) {
      const double error = error_of(sx, sy);
      if (error > tolerance) continue;
      const std::int64_t area = std::int64_t{sx} * sy;
      const std::int64_t near_area = std::int64_t{near.x} * near.y;
      if (area > near_area || (area == near_area && error < near_error)) {
        near = {sx, sy};
        near_error = error;
      }
      break;
    }
    const int below = clamp_y(exact);
    for (const int sy : {below, std::min(max_y, below + 1)}) {
      const double error = error_of(sx, sy);
      const std::int64_t area = std::int64_t{sx} * sy;
      const std::int64_t best_area = std::int64_t{best.x} * best.y;
      if (error < best_error - 1e-12 ||
          (std::fabs(error - best_error) <= 1e-12 && area > best_area)) {
        best = {sx, sy};
        best_error = error;
      }
    }
  }
  return near.x > 0 ? near : best;
}

Placement PlacePicture(int area_w, int area_h, int picture_w, int picture_h) {
  Placement p;
  p.scale = ChooseScale(area_w, area_h, picture_w, picture_h);
  p.width = picture_w * p.scale.x;
  p.height = picture_h * p.scale.y;
  // Centred; an odd leftover pixel goes to the right and the bottom.
  p.x = (area_w - p.width) / 2;
  p.y = (area_h - p.height) / 2;
  return p;
}

Picture Compose(const Picture& picture, Rgb border, int area_w, int area_h) {
  Picture out(area_w, area_h, border);
  const Placement p = PlacePicture(area_w, area_h, picture.width, picture.height);
  for (int y = std::max(0, p.y); y < std::min(area_h, p.y + p.height); ++y) {
    for (int x = std::max(0, p.x); x < std::min(area_w, p.x + p.width); ++x) {
      out.Set(x, y, picture.At((x - p.x) / p.scale.x, (y - p.y) / p.scale.y));
    }
  }
  return out;
}

}  // namespace display
