// The PC's side of display/bios/hardware.h: far memory through FS (the compiler's code never
// uses FS itself) and string instructions, port I/O, and the INT 21h calls that need a register
// the services of calls.asm do not carry (DS) or that do not return.
#include "display/bios/hardware.h"

namespace display::bios {
namespace {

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

}  // namespace

uint16_t DataSegment() {
  uint16_t segment;
  __asm__ volatile("movw %%ds, %0" : "=r"(segment));
  return segment;
}

uint8_t FarByte(uint16_t segment, uint16_t offset) {
  return FarRead<uint8_t>(segment, offset);
}
uint16_t FarWord(uint16_t segment, uint16_t offset) {
  return FarRead<uint16_t>(segment, offset);
}
uint32_t FarDword(uint16_t segment, uint16_t offset) {
  return FarRead<uint32_t>(segment, offset);
}
void FarByteSet(uint16_t segment, uint16_t offset, uint8_t value) {
  FarWrite<uint8_t>(segment, offset, value);
}
void FarWordSet(uint16_t segment, uint16_t offset, uint16_t value) {
  FarWrite<uint16_t>(segment, offset, value);
}

// With one string instruction, four bytes a step where it can (ES is the compiler's, so it is
// given back).
void FarFill(uint16_t segment, uint16_t offset, uint8_t value, uint16_t count) {
  uint32_t di = offset;
  uint32_t words = count >> 2U;
  uint32_t bytes = count & 3U;
  const uint32_t four = value * 0x01010101U;
  __asm__ volatile(
      "pushw %%es\n\t"
      "movw %3, %%es\n\t"
      "rep stosl\n\t"
      "movl %2, %%ecx\n\t"
      "rep stosb\n\t"
      "popw %%es"
      : "+D"(di), "+c"(words), "+r"(bytes)
      : "r"(segment), "a"(four)
      : "memory");
}

void FarOr(uint16_t segment, uint16_t offset, uint8_t bits) {
  __asm__ volatile("movw %0, %%fs" : : "r"(segment));
  __asm__ volatile("orb %1, %%fs:(%0)"
                   :
                   : "r"(static_cast<uint32_t>(offset)), "q"(bits)
                   : "memory");
}

void FarOrEvery(uint16_t segment, uint16_t offset, uint16_t stride, uint8_t bits, uint16_t count) {
  __asm__ volatile("movw %0, %%fs" : : "r"(segment));
  uint32_t at = offset;
  for (uint16_t i = 0; i < count; ++i, at += stride) {
    __asm__ volatile("orb %1, %%fs:(%0)" : : "r"(at), "q"(bits) : "memory");
  }
}

uint8_t InByte(uint16_t port) {
  uint8_t value;
  __asm__ volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

void OutByte(uint16_t port, uint8_t value) {
  __asm__ volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

void SetVector(uint8_t vector, uint32_t far_address) {
  const auto segment = static_cast<uint16_t>(far_address >> 16);
  const auto offset = static_cast<uint16_t>(far_address & 0xFFFF);
  const auto ax = static_cast<uint16_t>(0x2500 | vector);
  __asm__ volatile(
      "pushw %%ds\n\t"
      "movw %1, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      :
      : "a"(ax), "r"(segment), "d"(offset)
      : "memory", "cc");
}

void Exit(uint8_t code) {
  __asm__ volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)));
  __builtin_unreachable();
}

}  // namespace display::bios
