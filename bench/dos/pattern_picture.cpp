// PATTERN.BIN for the bound (bound.asm): the finished alignment pattern as the colour adapter's
// memory holds it, even rows (8,000 bytes) then odd rows (8,000 bytes), 80 bytes a row, bit 7
// leftmost. Taken from a headless run of the program, as the other benchmarks take theirs.
//
//   pattern_picture OUT
#include <cstdio>
#include <vector>

#include "bench/screens.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pattern_picture OUT\n");
    return 2;
  }
  const display::Machine pattern = bench::ScreenNamed("pattern");
  constexpr int kRowBytes = display::kWidthPx / 8;
  std::vector<unsigned char> picture;
  picture.reserve(16000);
  for (int bank = 0; bank < 2; ++bank) {
    for (int y = bank; y < display::kHeightPx; y += 2) {
      const unsigned char* row = pattern.bitmap.data() + y * kRowBytes;
      picture.insert(picture.end(), row, row + kRowBytes);
    }
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(picture.data(), 1, picture.size(), out) != picture.size() ||
      std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
