// The three framed information panels (the menu and the two tests' introductions) and
// ShowPanel, which prints one from the top-left corner without scrolling the screen.
#pragma once

#include <array>
#include <string_view>

namespace telskar {

inline constexpr int kPanelRows = 24;
inline constexpr int kPanelWidth = 78;

// One row of a panel: exactly 78 code page 437 bytes, framed by the light shade (176); constant
// data, made when the program is built.
using PanelRow = std::string_view;
using Panel = std::array<PanelRow, kPanelRows>;

extern const Panel MenuPanel;
extern const Panel AlignmentPanel;
extern const Panel ColorPanel;

// Prints rows 1-23 with end-of-line and row 24 without, from row 1, column 1, in the colours in
// force; the cursor ends at row 24, column 79. For MenuPanel (that object) it first discards
// every pending key.
void ShowPanel(const Panel& panel);

}  // namespace telskar
