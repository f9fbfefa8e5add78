#include "display/look.h"

#include <algorithm>

namespace display {
namespace {

constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kIntensityBit = 0x08;

bool IsReverse(std::uint8_t attribute) {
  return IsReversePair(attribute & 0x0F, (attribute >> 4) & 0x07);
}

}  // namespace

CellLook LookOf(Adapter adapter, std::uint8_t attribute) {
  CellLook look;
  const bool blink = (attribute & kBlinkBit) != 0;
  if (IsColor(adapter)) {
    // Bit 7 is the blink bit (the BIOS enables blinking), so backgrounds are bits 4-6 only.
    look.foreground = attribute & 0x0F;
    look.background = (attribute >> 4) & 0x07;
    look.blink = blink;
    return look;
  }
  // The monochrome adapter knows no colours: a dark foreground on a dark background is blank,
  // on the lit background reverse; any other pair is lit on dark, bright with the intensity
  // bit, and underlined where the foreground is 1, whatever the background.
  look.foreground = 0;
  look.background = 0;
  const int foreground = attribute & 0x07;
  const int background = (attribute >> 4) & 0x07;
  if (foreground == 0 && background == 0) {
    look.mono = MonoLook::kBlank;
    return look;
  }
  look.blink = blink;
  if (IsReverse(attribute)) {
    look.mono = MonoLook::kReverse;
    return look;
  }
  look.mono = (attribute & kIntensityBit) != 0 ? MonoLook::kBright : MonoLook::kNormal;
  look.underline = foreground == 1;
  return look;
}

ShownCell CellOf(const Machine& machine, int row, int column) {
  return {machine.CharAt(row, column), LookOf(machine.adapter(), machine.AttributeAt(row, column))};
}

int CellLines(Adapter adapter) {
  return IsColor(adapter) ? 8 : 14;
}

bool CursorCoversLine(Adapter adapter, int start_line, int stop_line, int line, int cell_lines) {
  if (line < 0 || line >= cell_lines) return false;
  if (start_line <= stop_line) return line >= start_line && line <= stop_line;
  if (adapter == Adapter::kVga) return false;
  return line <= stop_line || line >= start_line;
}

std::uint32_t CursorLines(Adapter adapter, int start_line, int stop_line) {
  const int cell_lines = CellLines(adapter);
  std::uint32_t lines = 0;
  for (int line = 0; line < cell_lines; ++line) {
    if (CursorCoversLine(adapter, start_line, stop_line, line, cell_lines)) lines |= 1U << line;
  }
  return lines;
}

CursorLook CursorOf(const Machine& machine) {
  CursorLook cursor;
  cursor.shown = machine.mode == Mode::kText && machine.cursor.visible;
  cursor.row = machine.cursor.row;
  cursor.column = std::min(machine.cursor.column, kColumns);
  cursor.cell_lines = CellLines(machine.adapter());
  cursor.lines =
      CursorLines(machine.adapter(), machine.cursor.start_line, machine.cursor.stop_line);
  const std::uint8_t attribute = machine.AttributeAt(cursor.row, cursor.column);
  if (machine.is_color()) {
    cursor.foreground = attribute & 0x0F;
  } else {
    cursor.foreground = 0;
    const bool bright = (attribute & kIntensityBit) != 0 && !IsReverse(attribute);
    cursor.mono = bright ? MonoLook::kBright : MonoLook::kNormal;
  }
  return cursor;
}

int BorderOf(const Machine& machine) {
  return machine.is_color() ? machine.border_register & 0x0F : -1;
}

}  // namespace display
