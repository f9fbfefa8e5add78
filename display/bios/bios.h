// The PC's BIOS and DOS as TELSKAR.COM calls them: the registers of a software interrupt, the
// far memory of the BIOS data area and the cards, and the interrupt handlers' shared data
// (handlers.asm). Only the DOS build includes this.
#pragma once

#include <stddef.h>  // NOLINT(modernize-deprecated-headers): built freestanding
#include <stdint.h>  // NOLINT(modernize-deprecated-headers)

namespace display::bios {

// A software interrupt's registers, in and out (calls.asm reads and writes them in this order).
struct Registers {
  uint16_t ax, bx, cx, dx, si, di, es, flags;
};
inline constexpr uint16_t kZeroFlag = 0x0040;

inline constexpr uint8_t kScanQueueBytes = 32;  // a power of two, as handlers.asm has it

// Reads the BIOS data area, the BIOS's vectors and the cards' memory by segment and offset, FS
// holding the segment (the compiler's code never uses FS itself).
template <typename T>
T FarRead(uint16_t segment, uint16_t offset) {
  __asm__ volatile("movw %0, %%fs" : : "r"(segment));
  return *reinterpret_cast<volatile T __seg_fs*>(static_cast<uintptr_t>(offset));
}
template <typename T>
void FarWrite(uint16_t segment, uint16_t offset, T value) {
  __asm__ volatile("movw %0, %%fs" : : "r"(segment));
  *reinterpret_cast<volatile T __seg_fs*>(static_cast<uintptr_t>(offset)) = value;
}
inline uint8_t FarByte(uint16_t segment, uint16_t offset) {
  return FarRead<uint8_t>(segment, offset);
}
inline uint16_t FarWord(uint16_t segment, uint16_t offset) {
  return FarRead<uint16_t>(segment, offset);
}
inline uint32_t FarDword(uint16_t segment, uint16_t offset) {
  return FarRead<uint32_t>(segment, offset);
}
inline void FarByteSet(uint16_t segment, uint16_t offset, uint8_t value) {
  FarWrite<uint8_t>(segment, offset, value);
}
// count bytes of value from segment:offset.
void FarFill(uint16_t segment, uint16_t offset, uint8_t value, int count);

// Writes to the standard error (DOS handle 2).
void WriteError(const char* text, size_t length);

// Reads what the BIOS says at start, takes the vectors, hides the cursor: before the program.
void Start();

}  // namespace display::bios

extern "C" {
void CallVideo(display::bios::Registers* registers);     // INT 10h
void CallKeyboard(display::bios::Registers* registers);  // INT 16h
void CallDos(display::bios::Registers* registers);       // INT 21h
void HaltUntilInterrupt();                               // STI; HLT

// handlers.asm: the INT 09h hook's queue of keyboard bytes, and where the hooks lie.
extern uint32_t gPreviousKeyboard;
extern volatile uint8_t gScanQueue[display::bios::kScanQueueBytes];
extern volatile uint8_t gScanHead;
extern volatile uint8_t gScanTail;
extern const uint16_t kKeyboardHookOffset;
extern const uint16_t kBreakHookOffset;
extern const uint16_t kControlCHookOffset;
}
