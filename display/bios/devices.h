// The BIOS port's rooms as they meet: one file a device (video.cpp, keyboard.cpp, timer.cpp,
// vectors.cpp) and the run's two ends (end.cpp), each keeping its own state. What one room asks
// of another, and the interrupt calls they all make (registers.cpp), stand here; the display
// operations see only display/port.h.
#pragma once

#include "display/bios/bios.h"
#include "display/bios/hardware.h"

namespace display::bios {

inline constexpr uint16_t kBiosDataSegment = 0x0040;

uint8_t High(uint16_t word);
uint8_t Low(uint16_t word);
uint16_t Word(uint8_t high, uint8_t low);

// An interrupt with its registers in (AX to DX as given, ES our segment) and out. The calls come
// one at a time, so every call shares one record.
Registers& Call(Service service, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);
Registers& Video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);

// video.cpp. What the video BIOS says at start; the cursor hidden for the run.
void StartVideo();
// The start-up mode set again, whether or not it changed (a failure's way out), and the cursor's
// start-up shape on the card in the text mode and in the BIOS data area in any mode.
void SetStartupModeAgain();
void GiveBackCursor();

// vectors.cpp. INT 09h, 1Bh, 23h taken, and 1Fh where the BIOS left it empty; given back in the
// opposite order.
void TakeVectors();
void GiveBackVectors();

// timer.cpp. The clock starts at the tick count the run found.
void StartTimer();

// A bench build's marks (bench/dos/pit_marks.cpp): a wait begins, a wait ends on a press.
// TELSKAR.COM has none: unresolved, these weak ones are null.
[[gnu::weak]] void MarkWaitBegins();
[[gnu::weak]] void MarkWaitEnded();

// end.cpp. Writes to the standard error (DOS handle 2), with a new line.
void WriteError(const char* text, size_t length);

}  // namespace display::bios
