// A PC for the BIOS port on the host: display/bios/hardware.h carried out over a megabyte of
// memory and a small model of the BIOS, every request recorded. What the model answers is the
// PC's documented behaviour (which calls a card of each kind has, what a mode set leaves), set up
// per test; a request outside the model is recorded as unknown and changes nothing, as an older
// BIOS does.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "display/bios/hardware.h"

namespace display::bios::test {

// One software interrupt or hardware request, with its registers as the port passed them.
struct Request {
  std::uint8_t interrupt = 0;  // 10h, 16h, 21h; 0 for a port I/O or a halt
  Registers in{};
  std::string what;  // for the others: "in 40", "out 43 00", "halt", "vector 09 1234:0111"
};

// The card and its BIOS, as the model answers.
struct CardModel {
  bool vga = false;                 // INT 10h AX=1A00h answered (VGA, MCGA)
  std::uint8_t display_code = 0;    // its BL
  std::uint8_t second_code = 0;     // its BH
  bool ega = false;                 // INT 10h AH=12h BL=10h answered (EGA and later)
  std::uint8_t ega_mono = 0;        // its BH
  std::vector<std::uint8_t> modes;  // the modes a mode set takes (others leave the mode as it was)
};

struct RecordingPc {
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x100000);
  CardModel card;
  std::uint8_t mode = 3;
  std::deque<std::uint16_t> keys;  // the BIOS's keyboard buffer (scan high, character low)
  std::vector<Request> requests;
  // What an interrupt does while the port halts (a tick, a key byte): called once a halt.
  std::function<void()> on_halt;
  int halts = 0;

  // The BIOS data area and the vector table.
  std::uint8_t& Bios(int offset) { return memory[0x400 + offset]; }
  std::uint16_t BiosWord(int offset) const {
    return static_cast<std::uint16_t>(memory[0x400 + offset] | memory[0x401 + offset] << 8);
  }
  void SetBiosWord(int offset, std::uint16_t value);
  std::uint32_t Ticks() const;
  void SetTicks(std::uint32_t ticks);
  std::uint32_t Vector(int number) const;
  void SetVectorEntry(int number, std::uint32_t far_address);

  // The requests of one interrupt with AH (and, where given, AL) as asked.
  std::vector<Registers> Calls(std::uint8_t interrupt, int ah, int al = -1) const;
};

// The one PC of the test, made anew by Reset.
RecordingPc& Pc();
void Reset(const CardModel& card, std::uint8_t startup_mode, int startup_rows = 25);

// The INT 09h hook's side of the scan queue, as handlers.asm has it: a byte at the tail; a full
// queue keeps the oldest bytes.
void KeyboardByte(std::uint8_t byte);

// What Exit throws, with its code.
struct Exited {
  std::uint8_t code;
};

inline constexpr std::uint16_t kProgramSegment = 0x1234;

}  // namespace display::bios::test
