// The PC's BIOS and DOS as TELSKAR.COM calls them: the registers of a software interrupt, the
// far memory of the BIOS data area and the cards, and the interrupt handlers' shared data
// (handlers.asm). Only the DOS build includes this.
#pragma once

#include <stddef.h>  // NOLINT(modernize-deprecated-headers): built freestanding
#include <stdint.h>  // NOLINT(modernize-deprecated-headers)

namespace display::bios {

struct Registers;
// One of calls.asm's services, which take their argument on the stack.
using Service = void(__attribute__((regparm(0))) *)(Registers*);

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
// count bytes of value from segment:offset, with one string instruction (ES is the compiler's,
// so it is given back).
inline void FarFill(uint16_t segment, uint16_t offset, uint8_t value, uint16_t count) {
  uint32_t di = offset, cx = count;
  __asm__ volatile(
      "pushw %%es\n\t"
      "movw %2, %%es\n\t"
      "rep stosb\n\t"
      "popw %%es"
      : "+D"(di), "+c"(cx)
      : "r"(segment), "a"(value)
      : "memory");
}
// Sets bits in a byte of the cards' memory.
inline void FarOr(uint16_t segment, uint16_t offset, uint8_t bits) {
  __asm__ volatile("movw %0, %%fs" : : "r"(segment));
  __asm__ volatile("orb %1, %%fs:(%0)"
                   :
                   : "r"(static_cast<uint32_t>(offset)), "q"(bits)
                   : "memory");
}

// Writes to the standard error (DOS handle 2).
void WriteError(const char* text, size_t length);

// Reads what the BIOS says at start, takes the vectors, hides the cursor: before the program.
void Start();

}  // namespace display::bios

// calls.asm takes its argument on the stack, whatever the build's register convention.
extern "C" {
[[gnu::regparm(0)]] void CallVideo(display::bios::Registers* registers);     // INT 10h
[[gnu::regparm(0)]] void CallKeyboard(display::bios::Registers* registers);  // INT 16h
[[gnu::regparm(0)]] void CallDos(display::bios::Registers* registers);       // INT 21h
void HaltUntilInterrupt();                                                   // STI; HLT

// handlers.asm: the INT 09h hook's queue of keyboard bytes, and where the hooks lie.
extern uint32_t gPreviousKeyboard;
extern volatile uint8_t gScanQueue[display::bios::kScanQueueBytes];
extern volatile uint8_t gScanHead;
extern volatile uint8_t gScanTail;
extern const uint16_t kKeyboardHookOffset;
extern const uint16_t kBreakHookOffset;
extern const uint16_t kControlCHookOffset;
}
