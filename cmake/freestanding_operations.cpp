// The display operations as nothing, for the freestanding link of the program's procedures.
#include "display/services.h"

void SetTextMode() {}
void SetGraphicsMode() {}
void ClearScreen() {}
void Locate(int, int) {}
void Locate(int, int, int, int, int) {}
void SetColor(std::optional<int>, std::optional<int>, std::optional<int>) {}
void PrintText(std::string_view, Ending) {}
void DrawLine(std::int16_t, std::int16_t, std::int16_t, std::int16_t) {}
PolledKey PollKey() {
  return PolledKey();
}
void WaitForKey(int) {}
void PokeTextCell(std::uint16_t, int, std::uint8_t) {}
std::uint8_t ReadBiosByte(std::uint32_t) {
  return 0;
}
void SetErrorTrap(void (*)()) {}
void ResumeNext() {}
void EndProgram() {
  for (;;) {
  }
}
