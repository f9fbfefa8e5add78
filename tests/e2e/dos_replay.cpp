// REPLAY.COM, the DOS end-to-end tests' other side: shows the screens dos_screens wrote (the
// Linux build's headless run) on the card DOSBox emulates, one per key, straight into the card's
// memory, so that TELSKAR.COM's screens and the expected ones pass through the same font and
// palette. It first shows a blank screen and waits for a key, so that the test knows it runs.
// With no file named it only waits for a key, so that the last screen can be taken.
//
//   REPLAY [FILE]
//   REPLAY STACK:XXXX
//   REPLAY VECTORS:NAME
//   REPLAY NOFONT
//   REPLAY ROWS50
//
// STACK:XXXX reads the memory TELSKAR.COM just left (DOS loads REPLAY.COM at the same place):
// its start-up marked the free stack from offset XXXX (hex, the end of its data) up; the first
// byte no longer marked is the deepest the run went. It writes how many bytes below 10000h
// that was to STACK.TXT. VECTORS:NAME writes the vectors TELSKAR.COM takes (09h, 1Bh, 1Fh,
// 23h) to NAME, so that the test sees each given back; NOFONT empties INT 1Fh, as on the first
// PC, where TELSKAR.COM puts in its own glyphs for the run; ROWS50 sets the text mode's 50 rows
// (43 on an EGA). VECTORS also writes the mode, the rows and the cursor's shape.
#include "display/bios/hardware.h"

namespace {

using display::bios::FarByteSet;
using display::bios::Registers;

constexpr int kHeaderBytes = 8;
constexpr int kTextBytes = 4000;
constexpr int kBitmapBytes = 16000;
constexpr int kScreenBytes = kHeaderBytes + kTextBytes + kBitmapBytes;

// The screen read from the file lies high in the segment, above the image and its data, so that
// REPLAY.COM's own start-up (which clears its data) leaves the memory TELSKAR.COM marked below it
// as it was; the stack lies above it at the top.
constexpr uintptr_t kScreenAt = 0x8000;
static_assert(kScreenAt + kScreenBytes < 0xF000, "the screen would reach the stack");
unsigned char* const screen = reinterpret_cast<unsigned char*>(kScreenAt);
char name[128];

uint16_t DataSegment() {
  uint16_t segment;
  __asm__ volatile("movw %%ds, %0" : "=r"(segment));
  return segment;
}

Registers& Call(display::bios::Service service, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                uint16_t dx = 0) {
  static Registers r;
  r = Registers{ax, bx, cx, dx, 0, 0, DataSegment(), 0};
  service(&r);
  return r;
}

[[noreturn]] void Exit(uint8_t code) {
  Call(CallDos, static_cast<uint16_t>(0x4C00 | code));
  __builtin_unreachable();
}

void WaitKey() {
  Call(CallKeyboard, 0x0000);
}

uint16_t Address(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

void Show(const unsigned char* s) {
  const bool graphics = s[0] == 1, mono = s[1] == 1;
  Call(CallVideo, graphics ? 0x0006 : mono ? 0x0007 : 0x0003);
  if (graphics) {
    for (int y = 0; y < 200; ++y) {
      const auto row = static_cast<uint16_t>((y & 1) * 0x2000 + (y >> 1) * 80);
      for (int x = 0; x < 80; ++x) {
        FarByteSet(0xB800, static_cast<uint16_t>(row + x),
                   s[kHeaderBytes + kTextBytes + y * 80 + x]);
      }
    }
    return;
  }
  const uint16_t segment = mono ? 0xB000 : 0xB800;
  for (int i = 0; i < kTextBytes; ++i) {
    FarByteSet(segment, static_cast<uint16_t>(i), s[kHeaderBytes + i]);
  }
  if (!mono) Call(CallVideo, 0x0B00, s[2]);
  const auto start = static_cast<uint8_t>(s[6] | (s[5] == 1 ? 0 : 0x20));
  Call(CallVideo, 0x0100, 0, static_cast<uint16_t>(start << 8 | s[7]));
  const int column = s[4] > 80 ? 80 : s[4];
  Call(CallVideo, 0x0200, 0, 0, static_cast<uint16_t>((s[3] - 1) << 8 | (column - 1)));
}

constexpr unsigned char kStackMark = 0x5A;  // as start.asm marks the free stack

int Hex(const char* text) {
  int value = 0;
  for (; *text != 0; ++text) {
    const char c = *text;
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

void WriteFile(const char* file, const char* text, int length) {
  Registers& created = Call(CallDos, 0x3C00, 0, 0, Address(file));
  if ((created.flags & 1) != 0) Exit(5);
  const uint16_t handle = created.ax;
  Call(CallDos, 0x4000, handle, static_cast<uint16_t>(length), Address(text));
  Call(CallDos, 0x3E00, handle);
}

// Appends value as `digits` hex digits.
char* PutHex(char* at, uint32_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i) *at++ = "0123456789ABCDEF"[(value >> (4 * i)) & 15];
  return at;
}

[[noreturn]] void ReportStack(const char* from) {
  const int start = Hex(from);
  if (start <= 0) Exit(4);
  int deepest = start;
  while (deepest < 0xFFFF && *reinterpret_cast<const volatile unsigned char*>(
                                 static_cast<uintptr_t>(deepest)) == kStackMark) {
    ++deepest;
  }
  // Not loaded where TELSKAR.COM ran (or its start-up never marked): nothing to read.
  if (deepest - start < 16) {
    WriteFile("STACK.TXT", "none\r\n", 6);
    Exit(0);
  }
  int depth = 0x10000 - deepest;
  char text[8];
  int n = 0;
  char digits[6];
  int d = 0;
  do {
    digits[d++] = static_cast<char>('0' + depth % 10);
    depth /= 10;
  } while (depth > 0);
  while (d > 0) text[n++] = digits[--d];
  text[n++] = '\r';
  text[n++] = '\n';
  WriteFile("STACK.TXT", text, n);
  Exit(0);
}

// The vectors TELSKAR.COM takes, as "09=SSSS:OOOO ..." in the file named.
[[noreturn]] void ReportVectors(const char* file) {
  static const uint8_t kVectors[] = {0x09, 0x1B, 0x1F, 0x23};
  char text[80];
  char* at = text;
  for (const uint8_t vector : kVectors) {
    const auto entry = display::bios::FarDword(0, static_cast<uint16_t>(vector * 4));
    at = PutHex(at, vector, 2);
    *at++ = '=';
    at = PutHex(at, entry >> 16, 4);
    *at++ = ':';
    at = PutHex(at, entry & 0xFFFF, 4);
    *at++ = ' ';
  }
  // And what EndProgram gives back besides: the mode (0040:0049), the rows less one (0040:0084,
  // EGA and later) and the cursor's shape (0040:0060, stop line then start line).
  const uint8_t mode = display::bios::FarByte(0x40, 0x49);
  const uint8_t rows = display::bios::FarByte(0x40, 0x84);
  const uint16_t shape = display::bios::FarWord(0x40, 0x60);
  at = PutHex(at, mode, 2);
  *at++ = ' ';
  at = PutHex(at, rows, 2);
  *at++ = ' ';
  at = PutHex(at, shape, 4);
  *at++ = '\r';
  *at++ = '\n';
  WriteFile(file, text, static_cast<int>(at - text));
  Exit(0);
}

// 50 rows of the 8 x 8 font in the text mode (43 on an EGA): a start-up mode TELSKAR.COM leaves
// for its 25 rows and gives back at the end.
[[noreturn]] void Rows50() {
  Call(CallVideo, 0x0003);
  Call(CallVideo, 0x1112, 0);
  Exit(0);
}

// INT 1Fh as the first PC's BIOS leaves it: 0000:0000, no glyphs for codes 128-255.
[[noreturn]] void NoFont() {
  __asm__ volatile("cli");
  display::bios::FarWordSet(0, 0x1F * 4, 0);
  display::bios::FarWordSet(0, 0x1F * 4 + 2, 0);
  __asm__ volatile("sti");
  Exit(0);
}

// Writes the number of the screen now shown to SHOWN.TXT, so that the test takes its picture
// only once the screen is there (0: the blank one).
void Tell(int shown) {
  const char text[3] = {static_cast<char>('0' + shown / 100),
                        static_cast<char>('0' + shown / 10 % 10),
                        static_cast<char>('0' + shown % 10)};
  WriteFile("SHOWN.TXT", text, 3);
}

}  // namespace

extern "C" [[noreturn]] void DosMain() {
  // The command tail at 80h of the PSP: its length, then the text after the name.
  const auto* tail = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(0x80));
  int n = 0;
  for (int i = 1; i <= tail[0] && n + 1 < static_cast<int>(sizeof name); ++i) {
    if (tail[i] != ' ') name[n++] = static_cast<char>(tail[i]);
  }
  name[n] = 0;
  if (n == 0) {
    WaitKey();
    Exit(0);
  }
  if (n > 6 && name[0] == 'S' && name[5] == ':') ReportStack(name + 6);
  if (n > 8 && name[0] == 'V' && name[7] == ':') ReportVectors(name + 8);
  if (n == 6 && name[0] == 'N' && name[1] == 'O') NoFont();
  if (n == 6 && name[0] == 'R' && name[4] == '5') Rows50();
  Registers& opened = Call(CallDos, 0x3D00, 0, 0, Address(name));
  if ((opened.flags & 1) != 0) Exit(2);
  const uint16_t handle = opened.ax;
  // A blank screen, cursor hidden, until the test is ready to take the screens one by one.
  Call(CallVideo, 0x0003);
  Call(CallVideo, 0x0100, 0, 0x2000);
  Tell(0);
  WaitKey();
  unsigned char count = 0;
  Call(CallDos, 0x3F00, handle, 1, Address(&count));
  for (int i = 0; i < count; ++i) {
    if (Call(CallDos, 0x3F00, handle, kScreenBytes, Address(screen)).ax != kScreenBytes) Exit(3);
    Show(screen);
    Tell(i + 1);
    WaitKey();
  }
  Call(CallDos, 0x3E00, handle);
  Exit(0);
}
