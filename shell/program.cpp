#include "shell/program.h"

#include <string_view>

#include "alignment/alignment.h"
#include "colors/colors.h"
#include "display/services.h"
#include "shell/flags.h"
#include "shell/panels.h"

namespace telskar {

std::int16_t Done = 0;
std::int16_t CursorStart = 0;
std::int16_t CursorStop = 0;

namespace {

// The BIOS's record of the start scan line of the cursor shape it last set.
constexpr std::uint32_t kCursorStartByte = 0x0461;
constexpr char kEsc = '\x1B';

// a-z become A-Z; every other byte, and so every extended key, stays as it is.
PolledKey UpperCase(PolledKey key) {
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

}  // namespace

void MenuLoop() {
  PolledKey key;
  // Keys read only to be thrown away: the one left pending by a test's last wait, and the one
  // after a quit key.
  PolledKey discarded;
  ShowPanel(MenuPanel);
  while (true) {
    key = UpperCase(PollKey());
    if (key == "C") {
      RunColorChart();
      discarded = PollKey();
      ShowPanel(MenuPanel);
    } else if (key == "A") {
      RunAlignmentTest();
      discarded = PollKey();
      ShowPanel(MenuPanel);
    } else if (key == "Q" || key == "D" || key == std::string_view(&kEsc, 1)) {
      Done = TRUE;
    }
    if (Done == TRUE) break;
  }
  discarded = PollKey();
}

void ShowFarewell() {
  ClearScreen();
  SetTextMode();
  Locate(3, 20, 1, CursorStart, CursorStop);
  PrintText("Thank you for trying TELSKAR", Ending::kEndOfLine);
  PrintText("", Ending::kEndOfLine);
  PrintText("", Ending::kEndOfLine);
}

void RunProgram() {
  // A run in the same process as an earlier one starts from the values of a fresh load.
  FALSE = 0;
  TRUE = 0;
  Done = 0;
  CursorStart = 0;
  CursorStop = 0;
  GraphicsOk = 0;

  FALSE = 0;
  TRUE = static_cast<std::int16_t>(~FALSE);
  // Bits 5-7 are dropped; bit 5 is the BIOS's mark of a hidden cursor.
  CursorStart = static_cast<std::int16_t>(ReadBiosByte(kCursorStartByte) & 31);
  CursorStop = static_cast<std::int16_t>(ReadBiosByte(kCursorStartByte) & 31);
  ClearScreen();
  SetTextMode();
  while (Done != TRUE) MenuLoop();
  ShowFarewell();
  EndProgram();
}

}  // namespace telskar
