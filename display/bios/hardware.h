// Everything the BIOS port asks of the PC, and nothing else: the software interrupts with their
// registers (INT 10h, 16h, 21h; the vector set that needs DS; the end), the far memory of the
// BIOS data area and the cards, port I/O, a halt until the next interrupt, and the data the
// interrupt handlers share with the port (handlers.asm). Bound at link time like the port: in
// TELSKAR.COM by the PC's own (hardware.cpp, calls.asm, handlers.asm), in the host's tests by a
// fake that records what is asked and answers as a BIOS would.
#pragma once

#include <stddef.h>  // NOLINT(modernize-deprecated-headers): built freestanding
#include <stdint.h>  // NOLINT(modernize-deprecated-headers)

// calls.asm's services take their argument on the stack, whatever the PC build's register
// convention; a host build has only its own.
#if defined(__i386__)
#define TELSKAR_STACK_ARGUMENTS __attribute__((regparm(0)))
#else
#define TELSKAR_STACK_ARGUMENTS
#endif

namespace display::bios {

// A software interrupt's registers, in and out (calls.asm reads and writes them in this order).
struct Registers {
  uint16_t ax, bx, cx, dx, si, di, es, flags;
};
inline constexpr uint16_t kZeroFlag = 0x0040;

inline constexpr uint8_t kScanQueueBytes = 32;  // a power of two, as handlers.asm has it

// One of the services, which take their argument on the stack.
using Service = void(TELSKAR_STACK_ARGUMENTS*)(Registers*);

// The program's own segment (CS = DS = ES = SS in a .COM).
uint16_t DataSegment();

// Far memory by segment and offset: the BIOS data area, the vector table, the cards' buffers.
uint8_t FarByte(uint16_t segment, uint16_t offset);
uint16_t FarWord(uint16_t segment, uint16_t offset);
uint32_t FarDword(uint16_t segment, uint16_t offset);
void FarByteSet(uint16_t segment, uint16_t offset, uint8_t value);
void FarWordSet(uint16_t segment, uint16_t offset, uint16_t value);
// count bytes of value from segment:offset.
void FarFill(uint16_t segment, uint16_t offset, uint8_t value, uint16_t count);
// Sets bits in a byte.
void FarOr(uint16_t segment, uint16_t offset, uint8_t bits);
// Sets the same bits in count bytes, stride bytes apart (a column of the graphics mode's memory,
// one bank's rows).
void FarOrEvery(uint16_t segment, uint16_t offset, uint16_t stride, uint8_t bits, uint16_t count);

// Port I/O.
uint8_t InByte(uint16_t port);
void OutByte(uint16_t port, uint8_t value);

// INT 21h AH=25h: the vector set to segment:offset, DS holding the handler's segment for the
// call alone.
void SetVector(uint8_t vector, uint32_t far_address);
// INT 21h AH=4Ch: the run ends with its exit code.
[[noreturn]] void Exit(uint8_t code);

}  // namespace display::bios

extern "C" {
TELSKAR_STACK_ARGUMENTS void CallVideo(display::bios::Registers* registers);     // INT 10h
TELSKAR_STACK_ARGUMENTS void CallKeyboard(display::bios::Registers* registers);  // INT 16h
TELSKAR_STACK_ARGUMENTS void CallDos(display::bios::Registers* registers);       // INT 21h
void HaltUntilInterrupt();                                                       // STI; HLT

// handlers.asm: the INT 09h hook's queue of keyboard bytes (the hook writes at the tail and
// keeps the oldest bytes when full; the port reads from the head), and where the hooks lie.
extern uint32_t gPreviousKeyboard;
extern volatile uint8_t gScanQueue[display::bios::kScanQueueBytes];
extern volatile uint8_t gScanHead;
extern volatile uint8_t gScanTail;
extern const uint16_t kKeyboardHookOffset;
extern const uint16_t kBreakHookOffset;
extern const uint16_t kControlCHookOffset;
}
