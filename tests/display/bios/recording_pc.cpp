/*
 * Stands in for the PC's hardware and BIOS so that the port's low-level calls run on a host. Far
 * reads and writes land in one megabyte array, and port I/O, halts and interrupt calls are
 * appended to a request list. The interrupt entry points record the incoming registers first, then
 * let a small model answer by changing the registers, the array or the key queue. Both the port's
 * side and the test's side work on the same global machine, so a test calls Reset, arranges keys,
 * ticks or a halt callback, runs the port and then inspects memory and requests.
 */
#include "tests/display/bios/recording_pc.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

// handlers.asm's data and its hooks' offsets, here the test's own.
extern "C" {
uint32_t gPreviousKeyboard = 0;
volatile uint8_t gScanQueue[display::bios::kScanQueueBytes] = {};
volatile uint8_t gScanHead = 0;
volatile uint8_t gScanTail = 0;
const uint16_t kKeyboardHookOffset = 0x0111;
const uint16_t kBreakHookOffset = 0x0122;
const uint16_t kControlCHookOffset = 0x0123;
}

namespace display::bios::test {
namespace {

// Reset assigns a new value to this object in place, so a reference taken from Pc() stays valid
// across tests.
RecordingPc pc;

std::uint8_t Ah(const Registers& r) {
  return static_cast<std::uint8_t>(r.ax >> 8);
}
std::uint8_t Al(const Registers& r) {
  return static_cast<std::uint8_t>(r.ax & 0xFF);
}
std::uint8_t Bl(const Registers& r) {
  return static_cast<std::uint8_t>(r.bx & 0xFF);
}

// Real-mode addressing: 1234h:0111h gives 12340h + 0111h = 12451h. The sum is not wrapped at 1 MB,
// so it has to stay below 100000h, the size of the memory.
std::uint32_t Linear(std::uint16_t segment, std::uint16_t offset) {
  return std::uint32_t{segment} * 16 + offset;
}

void Video(Registers& r) {
  switch (Ah(r)) {
    case 0x00:  // set mode: the screen cleared, the cursor's shape of the mode
      // Bit 7 of AL asks the BIOS not to clear the screen, so it is masked off: 83h matches mode
      // 3. A mode the card lacks changes nothing, which a caller can find out through AH=0Fh.
      if (std::find(pc.card.modes.begin(), pc.card.modes.end(), Al(r) & 0x7F) !=
          pc.card.modes.end()) {
        pc.mode = Al(r) & 0x7F;
        pc.Bios(0x49) = pc.mode;
        pc.Bios(0x84) = 24;
        pc.SetBiosWord(0x60, pc.mode == 7 ? 0x0B0C : 0x0607);
      }
      break;
    case 0x01:
      pc.SetBiosWord(0x60, r.cx);
      break;
    case 0x0F:
      // Columns go in AH and the mode in AL, so mode 3 answers 5003h and mode 1 answers 2801h.
      r.ax = static_cast<std::uint16_t>(
          (pc.mode <= 1 || pc.mode == 4 || pc.mode == 5 ? 40 : 80) << 8 | pc.mode);
      break;
    case 0x11:  // a font load recalculates the rows
      // The byte at 84h holds the rows less one: an 8-line font gives 400 / 8 = 50 rows on a VGA
      // and 350 / 8 = 43 on an EGA.
      if (pc.card.ega && Al(r) == 0x12) pc.Bios(0x84) = pc.card.vga ? 49 : 42;
      if (pc.card.vga && Al(r) == 0x11) pc.Bios(0x84) = 27;
      break;
    case 0x12:
      // Without an EGA, BX comes back as it was sent, and BL still being 10h tells the caller that
      // nobody answered.
      if (pc.card.ega && Bl(r) == 0x10)
        r.bx = static_cast<std::uint16_t>(pc.card.ega_mono << 8 | 0x03);
      break;
    case 0x1A:
      if (pc.card.vga && Al(r) == 0x00) {
        // AL = 1Ah is the sign that the call is supported; otherwise AX keeps the caller's 1A00h.
        r.ax = 0x001A;
        r.bx = static_cast<std::uint16_t>(pc.card.second_code << 8 | pc.card.display_code);
      }
      break;
    default:
      break;
  }
}

void Keyboard(Registers& r) {
  switch (Ah(r)) {
    case 0x00:
      // A real BIOS would block here; throwing turns a hang into a test failure.
      if (pc.keys.empty())
        throw std::logic_error("INT 16h AH=00h with an empty buffer waits forever");
      r.ax = pc.keys.front();
      pc.keys.pop_front();
      break;
    case 0x01:
      if (pc.keys.empty()) {
        r.flags |= kZeroFlag;
      } else {
        r.flags = static_cast<std::uint16_t>(r.flags & ~kZeroFlag);
        // A peek: the key stays queued until AH=00h takes it.
        r.ax = pc.keys.front();
      }
      break;
    default:  // the first PC's BIOS has no AH=10h-12h: nothing changes, ZF as it came
      break;
  }
}

void Dos(Registers& r) {
  switch (Ah(r)) {
    case 0x35: {
      const std::uint32_t vector = pc.Vector(Al(r));
      r.es = static_cast<std::uint16_t>(vector >> 16);
      r.bx = static_cast<std::uint16_t>(vector & 0xFFFF);
      break;
    }
    default:
      break;
  }
}

void Record(std::uint8_t interrupt, const Registers& r, const std::string& what = "") {
  pc.requests.push_back(Request{interrupt, r, what});
}

// The width is a minimum, so a port of 3D8h asked for with two digits still prints as 3D8.
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof(text), "%0*X", digits, value);
  return text;
}

}  // namespace

void RecordingPc::SetBiosWord(int offset, std::uint16_t value) {
  memory[0x400 + offset] = static_cast<std::uint8_t>(value & 0xFF);
  memory[0x401 + offset] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t RecordingPc::Ticks() const {
  std::uint32_t ticks = 0;
  for (int i = 3; i >= 0; --i) ticks = ticks << 8 | memory[0x46C + i];
  return ticks;
}

void RecordingPc::SetTicks(std::uint32_t ticks) {
  for (int i = 0; i < 4; ++i) memory[0x46C + i] = static_cast<std::uint8_t>(ticks >> (8 * i));
}

std::uint32_t RecordingPc::Vector(int number) const {
  std::uint32_t entry = 0;
  for (int i = 3; i >= 0; --i) entry = entry << 8 | memory[number * 4 + i];
  return entry;  // segment high, offset low, as the table keeps them
}

void RecordingPc::SetVectorEntry(int number, std::uint32_t far_address) {
  for (int i = 0; i < 4; ++i) {
    memory[number * 4 + i] = static_cast<std::uint8_t>(far_address >> (8 * i));
  }
}

// Equal head and tail mean empty, so one slot always stays free. On a full queue the byte is
// written into that slot but the tail stays put, so the reader never sees it. The mask wraps the
// index correctly only while the queue size is a power of two.
void KeyboardByte(std::uint8_t byte) {
  const auto tail = static_cast<std::uint8_t>(gScanTail);
  gScanQueue[tail] = byte;
  const auto next = static_cast<std::uint8_t>((tail + 1) & (kScanQueueBytes - 1));
  if (next != gScanHead) gScanTail = next;
}

// A negative al matches any AL. The comparison uses the registers as passed in, not the model's
// answers.
std::vector<Registers> RecordingPc::Calls(std::uint8_t interrupt, int ah, int al) const {
  std::vector<Registers> found;
  for (const Request& request : requests) {
    if (request.interrupt != interrupt || Ah(request.in) != ah) continue;
    if (al >= 0 && Al(request.in) != al) continue;
    found.push_back(request.in);
  }
  return found;
}

RecordingPc& Pc() {
  return pc;
}

void Reset(const CardModel& card, std::uint8_t startup_mode, int startup_rows) {
  // This also drops queued keys, recorded requests and the halt callback, so a test sets those up
  // after Reset.
  pc = RecordingPc{};
  pc.card = card;
  pc.mode = startup_mode;
  pc.Bios(0x49) = startup_mode;
  pc.Bios(0x84) = static_cast<std::uint8_t>(startup_rows - 1);
  pc.SetBiosWord(0x60, startup_mode == 7 ? 0x0B0C : 0x0607);
  // Vectors of a BIOS and DOS: every one somewhere in F000h, INT 1Fh empty as on the first PC.
  for (int number = 0; number < 256; ++number) {
    // INT 09h, for example, gets F000h:0090h, so each non-empty entry is distinct and a restored
    // vector can be told from its neighbours.
    pc.SetVectorEntry(number,
                      number == 0x1F ? 0 : 0xF0000000U | static_cast<std::uint32_t>(number * 16));
  }
  gPreviousKeyboard = 0;
  gScanHead = 0;
  gScanTail = 0;
}

}  // namespace display::bios::test

namespace display::bios {

using test::pc;

uint16_t DataSegment() {
  return test::kProgramSegment;
}
uint8_t FarByte(uint16_t segment, uint16_t offset) {
  return pc.memory[test::Linear(segment, offset)];
}
uint16_t FarWord(uint16_t segment, uint16_t offset) {
  // The offset wraps at 16 bits within the segment, so the high byte of a word at FFFFh comes from
  // offset 0000h.
  return static_cast<uint16_t>(FarByte(segment, offset) |
                               FarByte(segment, static_cast<uint16_t>(offset + 1)) << 8);
}
uint32_t FarDword(uint16_t segment, uint16_t offset) {
  return FarWord(segment, offset) |
         static_cast<uint32_t>(FarWord(segment, static_cast<uint16_t>(offset + 2))) << 16;
}
void FarByteSet(uint16_t segment, uint16_t offset, uint8_t value) {
  pc.memory[test::Linear(segment, offset)] = value;
}
void FarWordSet(uint16_t segment, uint16_t offset, uint16_t value) {
  FarByteSet(segment, offset, static_cast<uint8_t>(value & 0xFF));
  FarByteSet(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}
void FarFill(uint16_t segment, uint16_t offset, uint8_t value, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i)
    FarByteSet(segment, static_cast<uint16_t>(offset + i), value);
}
void FarOr(uint16_t segment, uint16_t offset, uint8_t bits) {
  pc.memory[test::Linear(segment, offset)] |= bits;
}
void FarOrEvery(uint16_t segment, uint16_t offset, uint16_t stride, uint8_t bits, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i)
    FarOr(segment, static_cast<uint16_t>(offset + i * stride), bits);
}
uint8_t InByte(uint16_t port) {
  test::Record(0, Registers{}, "in " + test::Hex(port, 2));
  return 0;
}
void OutByte(uint16_t port, uint8_t value) {
  test::Record(0, Registers{}, "out " + test::Hex(port, 2) + " " + test::Hex(value, 2));
}
// Recorded as DOS function 25h. Only AX and DX are filled in, so the segment appears just in the
// text. The table is updated too, and a later AH=35h reads the new address back.
void SetVector(uint8_t vector, uint32_t far_address) {
  Registers r{};
  r.ax = static_cast<uint16_t>(0x2500 | vector);
  r.dx = static_cast<uint16_t>(far_address & 0xFFFF);
  test::Record(0x21, r,
               "vector " + test::Hex(vector, 2) + " " + test::Hex(far_address >> 16, 4) + ":" +
                   test::Hex(far_address & 0xFFFF, 4));
  pc.SetVectorEntry(vector, far_address);
}
void Exit(uint8_t code) {
  Registers r{};
  r.ax = static_cast<uint16_t>(0x4C00 | code);
  test::Record(0x21, r);
  // The exception unwinds out of the port, so Exit does not return to its caller, and the test can
  // catch the code.
  throw test::Exited{code};
}

}  // namespace display::bios

extern "C" {

void CallVideo(display::bios::Registers* registers) {
  // Recording comes first because the model writes its answers into the same registers.
  display::bios::test::Record(0x10, *registers);
  display::bios::test::Video(*registers);
}
void CallKeyboard(display::bios::Registers* registers) {
  display::bios::test::Record(0x16, *registers);
  display::bios::test::Keyboard(*registers);
}
void CallDos(display::bios::Registers* registers) {
  display::bios::test::Record(0x21, *registers);
  display::bios::test::Dos(*registers);
}
void HaltUntilInterrupt() {
  display::bios::test::Record(0, display::bios::Registers{}, "halt");
  ++display::bios::test::pc.halts;
  // The callback is where a test advances the ticks or feeds key bytes, so that a waiting loop can
  // end. The halts counted since Reset are capped: the 100,001st throws instead of looping on.
  if (display::bios::test::pc.on_halt) display::bios::test::pc.on_halt();
  if (display::bios::test::pc.halts > 100000) throw std::logic_error("the port halts forever");
}

}  // extern "C"
