// The display port as nothing, for the freestanding link of the display operations' rules with
// the program's procedures: what the rules need of a port, and no more.
#include "display/port.h"

namespace display::port {
namespace {
constinit Screen screen;
}  // namespace

Screen& State() {
  return screen;
}
DisplayKind Kind() {
  return DisplayKind::kColor;
}
bool SetMode(Mode) {
  return true;
}
void WriteCell(int, int, std::uint8_t, std::uint8_t) {}
void ScrollUp(int, int, int, std::uint8_t) {}
void PlaceCursor(int, int) {}
void ShapeCursor(bool, int, int) {}
void SetBorder(std::uint8_t) {}
void SetPixels(int, int, int) {}
void SetColumnPixels(int, int, int, int) {}
void PokeText(std::uint16_t, int, std::uint8_t) {}
std::uint8_t BiosByte(int) {
  return 0;
}
void Changed() {}
bool KeyPending() {
  return false;
}
Key ReadKey() {
  return Key{};
}
std::uint32_t PressCount() {
  return 0;
}
std::int64_t NowMs() {
  return 0;
}
void BeginWait() {}
void AwaitInput(std::int64_t) {}
void EndWait() {}
void Stop(const char*, std::size_t) {
  for (;;) {
  }
}
VideoMode StartupMode() {
  return VideoMode{};
}
VideoMode CurrentMode() {
  return VideoMode{};
}
Mode SetStartupMode() {
  return Mode::kText;
}
void End() {
  for (;;) {
  }
}

}  // namespace display::port
