// The program itself: start-up, the menu, the farewell. Runs on whatever machine display::Run
// has bound; takes no arguments and ends through EndProgram.
#pragma once

#include <cstdint>

namespace telskar {

// Program-wide variables of the shell, 0 when the program starts.
extern std::int16_t Done;         // TRUE once a quit key was read; never set back
extern std::int16_t CursorStart;  // the cursor's start scan line found at start-up, 0-31
extern std::int16_t CursorStop;   // read from the same BIOS byte as CursorStart

// The whole program: start-up, MenuLoop, the farewell, EndProgram. Every program-wide
// variable starts at 0 on each call, as in a freshly loaded program.
void RunProgram();

// Shows the menu panel and answers keys until a quit key; returns with Done equal to TRUE.
void MenuLoop();

// The farewell screen, everything before EndProgram: a blank screen, the farewell line in
// row 3, the cursor shown one scan line tall at the saved start line, at row 6, column 1.
void ShowFarewell();

}  // namespace telskar
