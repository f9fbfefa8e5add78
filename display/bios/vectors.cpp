// The BIOS port's vectors: what the run hooks for itself, each vector's previous handler kept and
// given back.
#include "display/bios/devices.h"
#include "display/font.h"

namespace display::bios {
namespace {

// The hooks: INT 09h (the keyboard), 1Bh (the BIOS's Ctrl+Break), 23h (DOS's Ctrl+C), and 1Fh
// (the graphics mode's glyphs 128-255) where the BIOS left it empty.
enum Hook : uint8_t { kKeyboard, kBreak, kControlC, kGraphicsFont, kHookCount };
constexpr uint8_t kVectors[kHookCount] = {0x09, 0x1B, 0x23, 0x1F};

// Set by TakeVectors, so that all of it is zeros in the image.
struct Hooks {
  uint32_t previous[kHookCount];
  uint8_t count;  // how many of kVectors are ours
};
Hooks hooks;

[[gnu::noinline]] uint32_t GetVector(uint8_t vector) {
  const Registers& r = Call(CallDos, Word(0x35, vector));
  return static_cast<uint32_t>(r.es) << 16 | r.bx;
}

uint32_t Ours(uint16_t offset) {
  return static_cast<uint32_t>(DataSegment()) << 16 | offset;
}

}  // namespace

void TakeVectors() {
  const uint16_t ours[kHookCount] = {
      kKeyboardHookOffset, kBreakHookOffset, kControlCHookOffset,
      static_cast<uint16_t>(reinterpret_cast<uintptr_t>(kFont8x8[128].data()))};
  for (uint8_t i = 0; i < kHookCount; ++i) {
    hooks.previous[i] = GetVector(kVectors[i]);
    // The first PC's BIOS has no glyphs for codes 128-255 in the graphics mode; a later one's
    // (or a program's) stay.
    if (i == kGraphicsFont && hooks.previous[i] != 0) break;
    if (i == kKeyboard) gPreviousKeyboard = hooks.previous[i];
    SetVector(kVectors[i], Ours(ours[i]));
    hooks.count = static_cast<uint8_t>(i + 1);
  }
}

void GiveBackVectors() {
  while (hooks.count > 0) {
    --hooks.count;
    SetVector(kVectors[hooks.count], hooks.previous[hooks.count]);
  }
}

}  // namespace display::bios
