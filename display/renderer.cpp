#include "display/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "display/font.h"
#include "display/look.h"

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

// Lights the scan lines of the cell under the cursor that its shape covers.
void PaintCursor(const CursorLook& cursor, int cell_width, Rgb colour, Picture& out) {
  const int x0 = (cursor.column - 1) * cell_width;
  const int y0 = (cursor.row - 1) * cursor.cell_lines;
  for (int line = 0; line < cursor.cell_lines; ++line) {
    if (!cursor.Lights(line)) continue;
    for (int bit = 0; bit < cell_width; ++bit) out.Set(x0 + bit, y0 + line, colour);
  }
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

// Each attribute's look, resolved once a picture rather than once a cell.
std::array<CellLook, 256> LooksOf(Adapter adapter) {
  std::array<CellLook, 256> looks{};
  for (int attribute = 0; attribute < 256; ++attribute) {
    looks[attribute] = LookOf(adapter, static_cast<std::uint8_t>(attribute));
  }
  return looks;
}

void RenderColorText(const Machine& m, BlinkPhase phase, Picture& out) {
  const std::array<CellLook, 256> looks = LooksOf(m.adapter());
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const ShownCell shown{m.CharAt(row, column), looks[m.AttributeAt(row, column)]};
      const Rgb bg = kPalette[shown.look.background];
      const bool hidden = shown.look.blink && !phase.characters_lit;
      const Rgb fg = hidden ? bg : kPalette[shown.look.foreground];
      const auto& glyph = kFont8x8[shown.code];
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
  const CursorLook cursor = CursorOf(m);
  if (!cursor.shown || !phase.cursor_lit) return;
  // The cursor is drawn in the cell's foreground colour, whatever the cell's blink phase.
  PaintCursor(cursor, kCellWidthPx, kPalette[cursor.foreground], out);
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

// The phosphor's lit and dark parts of a monochrome cell.
struct Phosphor {
  Rgb fg;
  Rgb bg;
};

Phosphor PhosphorOf(MonoLook look) {
  switch (look) {
    case MonoLook::kBlank:
      return {kMonoBlack, kMonoBlack};
    case MonoLook::kReverse:
      return {kMonoBlack, kMonoNormal};
    case MonoLook::kBright:
      return {kMonoBright, kMonoBlack};
    case MonoLook::kNormal:
      break;
  }
  return {kMonoNormal, kMonoBlack};
}

void RenderMonoText(const Machine& m, BlinkPhase phase, Picture& out) {
  const std::array<CellLook, 256> looks = LooksOf(m.adapter());
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const ShownCell shown{m.CharAt(row, column), looks[m.AttributeAt(row, column)]};
      const std::uint8_t code = shown.code;
      const Phosphor look = PhosphorOf(shown.look.mono);
      const bool hidden = shown.look.blink && !phase.characters_lit;
      const Rgb fg = hidden ? look.bg : look.fg;
      // The line-drawing characters continue into the ninth column so that lines join up.
      const bool extend = code >= 0xC0 && code <= 0xDF;
      const auto& glyph = kFont8x14[code];
      const int x0 = (column - 1) * kMonoCellWidthPx;
      const int y0 = (row - 1) * kMonoCellHeightPx;
      for (int line = 0; line < kMonoCellHeightPx; ++line) {
        const bool underline = shown.look.underline && line == kMonoCellHeightPx - 1;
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
  const CursorLook cursor = CursorOf(m);
  if (!cursor.shown || !phase.cursor_lit) return;
  const Rgb colour = cursor.mono == MonoLook::kBright ? kMonoBright : kMonoNormal;
  PaintCursor(cursor, kMonoCellWidthPx, colour, out);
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
      if (CellOf(machine, row, column).look.blink) return true;
    }
  }
  return false;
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

// Kept next to Render: whatever Render comes to read must be added here too.
std::vector<std::uint8_t> RenderInputs(const Machine& machine, BlinkPhase phase) {
  std::vector<std::uint8_t> in;
  const auto put = [&in](std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
      in.push_back(static_cast<std::uint8_t>(value >> shift));
  };
  const bool graphics = machine.is_color() && machine.mode == Mode::kGraphics;
  put(static_cast<std::uint32_t>(machine.adapter()));
  put(graphics ? 1 : 0);
  if (graphics) {
    in.insert(in.end(), machine.bitmap.begin(), machine.bitmap.end());
    return in;
  }
  put((phase.characters_lit ? 1 : 0) | (phase.cursor_lit ? 2 : 0));
  in.reserve(in.size() + 2 * kRows * kColumns + 32);
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      in.push_back(machine.CharAt(row, column));
      in.push_back(machine.AttributeAt(row, column));
    }
  }
  const CursorLook cursor = CursorOf(machine);
  put(cursor.shown ? 1 : 0);
  put(static_cast<std::uint32_t>(cursor.row));
  put(static_cast<std::uint32_t>(cursor.column));
  put(static_cast<std::uint32_t>(cursor.cell_lines));
  put(cursor.lines);
  put(cursor.foreground);
  put(static_cast<std::uint32_t>(cursor.mono));
  return in;
}

Picture Render(const Machine& machine, std::int64_t now_ms) {
  return Render(machine, BlinkPhaseAt(machine.adapter(), now_ms));
}

Rgb BorderColor(const Machine& machine) {
  const int border = BorderOf(machine);
  return border < 0 ? kMonoBlack : kPalette[border];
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
