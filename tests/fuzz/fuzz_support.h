// What every fuzz target shares: a reader that turns the fuzzer's bytes into arguments (biased
// towards the edges of each valid range) and a check that stops the run loudly, so that libFuzzer
// keeps the input and a replay shows what was expected and what was found.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace telskar_fuzz {

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return pos_ >= size_; }
  std::size_t remaining() const { return size_ - pos_; }

  // Past the end every read gives zeros, so a short input is still a whole one.
  std::uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint16_t U16() {
    const unsigned low = U8();
    return static_cast<std::uint16_t>(low | (unsigned{U8()} << 8));
  }
  std::uint32_t U32() { return U16() | (std::uint32_t{U16()} << 16); }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  bool Bit() { return (U8() & 1) != 0; }

  // An argument whose valid range is low-high: mostly inside it, often just outside it,
  // sometimes any 16-bit or 32-bit value.
  int Near(int low, int high) {
    switch (U8() % 8) {
      case 0:
        return static_cast<std::int32_t>(U32());
      case 1:
        return I16();
      case 2:
        return low - 1 - U8() % 4;
      case 3:
        return high + 1 + U8() % 4;
      default:
        return low + static_cast<int>(U16() % static_cast<unsigned>(high - low + 1));
    }
  }

  // Up to max_length raw bytes.
  std::string Bytes(std::size_t max_length) {
    std::size_t length = U8() % (max_length + 1);
    std::string bytes;
    while (length-- > 0 && !empty()) bytes += static_cast<char>(U8());
    return bytes;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A broken expectation: says what was expected and what was found, then aborts, which libFuzzer
// reports as a crash with the input that caused it.
[[noreturn]] inline void Fault(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("fuzz check failed: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  std::abort();
}

}  // namespace telskar_fuzz

#define FUZZ_CHECK(condition, ...)                        \
  do {                                                    \
    if (!(condition)) ::telskar_fuzz::Fault(__VA_ARGS__); \
  } while (false)
