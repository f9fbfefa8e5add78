// The four memory functions and strlen, which a compiler may call (clang calls strlen for a
// string_view of a text it does not fold), and an entry point that runs the program: what
// a freestanding link of the program's procedures may need beyond the display operations (or
// the display port, under the operations). Never run; that it links is the check.
#include <cstddef>

#include "shell/program.h"

extern "C" {
void* memcpy(void* to, const void* from, std::size_t count);
void* memmove(void* to, const void* from, std::size_t count);
void* memset(void* to, int value, std::size_t count);
int memcmp(const void* a, const void* b, std::size_t count);
std::size_t strlen(const char* text);
[[noreturn]] void _start();
}
void* memcpy(void* to, const void* from, std::size_t count) {
  return memmove(to, from, count);
}
void* memmove(void* to, const void* from, std::size_t count) {
  auto* t = static_cast<unsigned char*>(to);
  const auto* f = static_cast<const unsigned char*>(from);
  if (t < f) {
    for (std::size_t i = 0; i < count; ++i) t[i] = f[i];
  } else {
    for (std::size_t i = count; i > 0; --i) t[i - 1] = f[i - 1];
  }
  return to;
}
void* memset(void* to, int value, std::size_t count) {
  auto* t = static_cast<unsigned char*>(to);
  for (std::size_t i = 0; i < count; ++i) t[i] = static_cast<unsigned char>(value);
  return to;
}
int memcmp(const void* a, const void* b, std::size_t count) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < count; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}
std::size_t strlen(const char* text) {
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

void _start() {
  telskar::RunProgram();
  for (;;) {
  }
}
