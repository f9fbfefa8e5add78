#include "alignment/alignment.h"

#include "display/services.h"
#include "shell/flags.h"
#include "shell/panels.h"

namespace telskar {

std::int16_t GraphicsOk = 0;

namespace {

// Sums of coordinates stay 16-bit, as every coordinate of the pattern is.
std::int16_t Add(std::int16_t a, int b) {
  return static_cast<std::int16_t>(a + b);
}

}  // namespace

void RunAlignmentTest() {
  PolledKey discarded;
  GraphicsOk = TRUE;
  SetErrorTrap(OnGraphicsError);
  SetGraphicsMode();
  // A refused mode has run OnGraphicsError by now, which cleared GraphicsOk.
  if (GraphicsOk == TRUE) {
    ShowPanel(AlignmentPanel);
    WaitForKey(0);
    ClearScreen();
    DrawLineGrid();
    DrawCrossGrid();
    DrawTestWords();  // last, so each word's cells replace the pattern under them
    WaitForKey(0);
    // The oldest pending key goes; the one that ended the pattern is left to the menu loop.
    discarded = PollKey();
  }
  SetTextMode();
}

void OnGraphicsError() {
  ClearScreen();
  Locate(10, 1);
  GraphicsOk = FALSE;
  PrintText("Sorry, I can't deal with your video system.", Ending::kEndOfLine);
  PrintText("I can't put it into  CGA  mode.", Ending::kEndOfLine);
  PrintText("", Ending::kEndOfLine);
  Locate(23, 60);
  PrintText("....press any key....", Ending::kNothing);
  WaitForKey(30);
  ResumeNext();
}

void DrawLineGrid() {
  for (std::int16_t x = 0; x <= 640; x = Add(x, 160)) DrawLine(x, 0, x, 199);
  for (std::int16_t y = 0; y <= 200; y = Add(y, 50)) DrawLine(0, y, 640, y);
  DrawLine(639, 0, 639, 199);
  DrawLine(0, 199, 639, 199);
  DrawLine(160, 0, 480, 200);
  DrawLine(160, 200, 480, 0);
  DrawLine(0, 50, 639, 150);
  DrawLine(0, 150, 639, 50);
}

void DrawCrossGrid() {
  for (std::int16_t x = 0; x <= 641; x = Add(x, 40)) {
    for (std::int16_t y = 0; y <= 200; y = Add(y, 25)) DrawCrossPair(x, y);
  }
}

void DrawCrossPair(std::int16_t x, std::int16_t y) {
  DrawLine(x, Add(y, -1), x, Add(y, 1));
  DrawLine(x, Add(y, 13), x, Add(y, 15));
  DrawLine(Add(x, -2), Add(y, 14), Add(x, 2), Add(y, 14));
  DrawLine(Add(x, -2), y, Add(x, 2), y);
}

void DrawTestWords() {
  PrintTestRow(2);
  PrintTestRow(11);
  PrintTestRow(15);
  PrintTestRow(24);
}

void PrintTestRow(std::int16_t row) {
  PrintTestWord(row, 2);
  PrintTestWord(row, 33);
  PrintTestWord(row, 45);
  PrintTestWord(row, 76);
}

void PrintTestWord(std::int16_t row, std::int16_t column) {
  Locate(row, column);
  PrintText("test", Ending::kNothing);
}

}  // namespace telskar
