// The control sequences that both the text cells and the pixel screen send: ECMA-48's (CSI,
// parameters, a final byte) and the DEC private modes that terminals share, in one place so that
// each is spelt once.
#pragma once

#include <string>
#include <string_view>

namespace display::terminal {

inline constexpr std::string_view kCsi = "\x1b[";
inline constexpr std::string_view kResetAttributes = "\x1b[0m";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEraseDisplay = "\x1b[2J";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kBeginUpdate = "\x1b[?2026h";  // synchronized output
inline constexpr std::string_view kEndUpdate = "\x1b[?2026l";

// CUP with both numbers written out: the cursor to (row, column), 1-based.
inline std::string CursorTo(int row, int column) {
  return std::string(kCsi) + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace display::terminal
