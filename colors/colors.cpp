#include "colors/colors.h"

#include <array>
#include <optional>
#include <string_view>

#include "display/services.h"
#include "shell/panels.h"

namespace telskar {
namespace {

constexpr char kDoubleVertical = '\xBA';    // ║
constexpr char kDoubleHorizontal = '\xCD';  // ═
constexpr std::uint8_t kTopLeft = 201;      // ╔
constexpr std::uint8_t kTopRight = 187;     // ╗
constexpr std::uint8_t kBottomLeft = 200;   // ╚
constexpr std::uint8_t kBottomRight = 188;  // ╝
constexpr int kBorderLength = 78;

// Each text serves as a row label (the row's foreground) and as a cell label (the cell's
// background), so every name carries its own blank either side.
constexpr std::array<std::string_view, 16> kColorNames = {
    " Black ", " Blue ",     " Green ",    " Cyan ",    " Red ",     " Purple ",
    " Brown ", " White ",    " Grey ",     " LtBlue ",  " LtGreen ", " LtCyan ",
    " LtRed ", " LtPurple ", " LtYellow ", " LtWhite ",
};

constexpr std::string_view kRowStart = "\xBA  ";
constexpr std::string_view kConnector = "  on  ";
constexpr std::string_view kRowEnd = "      \xBA";
constexpr std::string_view kTitle =
    "  All 128 Pairs of CGA Displayable Foreground and Background Colors  ";
constexpr std::string_view kPrompt = " press any key to quit.... ";

// Byte offsets of the cells written straight into the text buffers.
constexpr int kTopLeftOffset = 0;         // row 1, column 1
constexpr int kTopRightOffset = 158;      // row 1, column 80
constexpr int kBottomLeftOffset = 3840;   // row 25, column 1
constexpr int kBottomRightOffset = 3998;  // row 25, column 80
constexpr int kAdapterNameOffset = 368;   // row 3, column 25: the "CGA" of the title

// Texts made when the program is built, as the program has no heap: the top and bottom border
// between the corners, and a framed blank row.
template <std::size_t kLength>
struct Text {
  std::array<char, kLength> bytes;
  constexpr operator std::string_view() const { return std::string_view(bytes.data(), kLength); }
};
constexpr Text<kBorderLength> BorderLine() {
  Text<kBorderLength> line{};
  for (char& c : line.bytes) c = kDoubleHorizontal;
  return line;
}
constexpr Text<80> FrameRow() {
  Text<80> row{};
  for (char& c : row.bytes) c = ' ';
  row.bytes.front() = kDoubleVertical;
  row.bytes.back() = kDoubleVertical;
  return row;
}
constexpr Text<kBorderLength> kBorderLine = BorderLine();
constexpr Text<80> kFrameRow = FrameRow();

}  // namespace

void ColorName(std::int16_t n, std::string_view& name) {
  const std::int16_t number = n;
  for (std::int16_t candidate = 0; candidate <= 15; ++candidate) {
    if (number == candidate) {
      name = kColorNames[static_cast<std::size_t>(candidate)];
      return;
    }
  }
}

void RunColorChart() {
  std::string_view row_label;
  std::string_view cell_label;
  PolledKey discarded_key;

  ClearScreen();
  ShowPanel(ColorPanel);
  WaitForKey(0);
  discarded_key = PollKey();

  // The corners are poked so that the last cell of row 25 never has to be printed, which would
  // scroll the screen; both buffers get them, so they show on either display.
  PokeTextCell(display::kColorSegment, kTopLeftOffset, kTopLeft);
  PokeTextCell(display::kColorSegment, kTopRightOffset, kTopRight);
  PokeTextCell(display::kMonoSegment, kTopLeftOffset, kTopLeft);
  PokeTextCell(display::kMonoSegment, kTopRightOffset, kTopRight);
  Locate(1, 2);
  PrintText(kBorderLine, Ending::kNothing);
  SetColor(7, 0);

  const std::string_view frame_row = kFrameRow;

  Locate(2, 1);
  for (int row = 2; row <= 5; ++row) PrintText(frame_row, Ending::kEndOfLine);

  for (std::int16_t row_color = 0; row_color <= 15; ++row_color) {
    ColorName(row_color, row_label);
    SetColor(row_color, 4, 0);
    PrintText(kRowStart, Ending::kNothing);
    // The zone step pads every label to column 14, so the connector always starts in column 15.
    PrintText(row_label, Ending::kNextZone);
    PrintText(kConnector, Ending::kNothing);
    for (std::int16_t cell_background = 0; cell_background <= 7; ++cell_background) {
      SetColor(std::nullopt, cell_background);
      ColorName(cell_background, cell_label);
      PrintText(cell_label, Ending::kNothing);
    }
    PrintText(kRowEnd, Ending::kEndOfLine);
  }

  SetColor(7, 0);
  PrintText(frame_row, Ending::kEndOfLine);
  PrintText(frame_row, Ending::kEndOfLine);
  // No end-of-line on row 24: it would scroll rows 1-24 up.
  PrintText(frame_row, Ending::kNothing);
  Locate(25, 2);
  PrintText(kBorderLine, Ending::kNothing);
  PokeTextCell(display::kColorSegment, kBottomLeftOffset, kBottomLeft);
  PokeTextCell(display::kColorSegment, kBottomRightOffset, kBottomRight);
  PokeTextCell(display::kMonoSegment, kBottomLeftOffset, kBottomLeft);
  PokeTextCell(display::kMonoSegment, kBottomRightOffset, kBottomRight);

  Locate(3, 6);
  SetColor(0, 15);
  PrintText(kTitle, Ending::kNothing);
  // Back to 7 on 0, which also takes the bright background back out of the border setting.
  Locate(25, 50);
  SetColor(7, 0);
  PrintText(kPrompt, Ending::kNothing);

  // On a monochrome display the title names the monochrome adapter.
  PokeTextCell(display::kMonoSegment, kAdapterNameOffset, 'M');
  PokeTextCell(display::kMonoSegment, kAdapterNameOffset + 2, 'D');
  PokeTextCell(display::kMonoSegment, kAdapterNameOffset + 4, 'A');

  WaitForKey(0);
  ClearScreen();
}

}  // namespace telskar
