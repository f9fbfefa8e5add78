// The BIOS port's keyboard: the BIOS's buffer through INT 16h, and the presses the INT 09h hook
// (handlers.asm) queued, through the chord rule. A polling loop that has gone quiet rests until
// the next interrupt.
#include "display/bios/devices.h"
#include "display/bios/rules.h"
#include "display/port.h"

namespace display::bios {
namespace {

// A polling loop is idle from its third quiet poll on: there each poll halts once.
constexpr int kQuietPollsBeforeIdle = 2;

// All zeros at start (no bytes of it in the image).
struct Keyboard {
  PressCounter presses;
  // The quiet-poll rule: polls in a row that found nothing, with nothing drawn between.
  int quiet_polls;
  bool changed;
  bool last_poll_empty;
};
Keyboard keyboard;

// The keyboard's bytes the hook queued since the last look, through the chord rule.
void TakeScans() {
  while (gScanHead != gScanTail) {
    const uint8_t head = gScanHead;
    keyboard.presses.Feed(gScanQueue[head]);
    gScanHead = static_cast<uint8_t>((head + 1) & (kScanQueueBytes - 1));
  }
}

// The BIOS's next buffer word without taking it (INT 16h AH=01h), dropping the 0000h of
// Ctrl+Break; 0 if none.
uint16_t PeekKeyWord() {
  while (true) {
    const Registers& r = Call(CallKeyboard, 0x0100);
    if ((r.flags & kZeroFlag) != 0) return 0;
    if (IsKeyWord(r.ax)) return r.ax;
    Call(CallKeyboard, 0x0000);
  }
}

}  // namespace
}  // namespace display::bios

namespace display::port {

using bios::keyboard;

void Changed() {
  keyboard.changed = true;
}

bool KeyPending() {
  if (!keyboard.changed && keyboard.last_poll_empty) {
    ++keyboard.quiet_polls;
  } else {
    keyboard.quiet_polls = 0;
  }
  keyboard.changed = false;
  // A settled loop would only find the same nothing again: it rests until the next interrupt.
  if (keyboard.quiet_polls >= bios::kQuietPollsBeforeIdle) HaltUntilInterrupt();
  const bool pending = bios::PeekKeyWord() != 0;
  keyboard.last_poll_empty = !pending;
  return pending;
}

Key ReadKey() {
  bios::PeekKeyWord();  // drops a Ctrl+Break word before the key
  const uint16_t word = bios::Call(CallKeyboard, 0x0000).ax;
  return Key{bios::Low(word), bios::High(word)};
}

std::uint32_t PressCount() {
  bios::TakeScans();
  return keyboard.presses.presses();
}

void BeginWait() {
  bios::TakeScans();
  if (bios::MarkWaitBegins != nullptr) bios::MarkWaitBegins();
}

void EndWait() {
  keyboard.last_poll_empty = false;
  if (bios::MarkWaitEnded != nullptr) bios::MarkWaitEnded();
}

}  // namespace display::port
