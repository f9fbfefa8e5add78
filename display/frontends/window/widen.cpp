#include "display/frontends/window/widen.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

namespace display::window {
namespace {

static_assert(sizeof(Rgb) == 3, "a picture's row is packed bytes: r, g, b, r, g, b, ...");

// A pixel at a time: any layout and factor, where the shuffle below does not apply.
void WidenEachPixel(const Rgb* from, int count, int factor, const PixelLayout& layout,
                    std::uint32_t* out) {
  for (int i = 0; i < count; ++i) out = std::fill_n(out, factor, layout.Map(from[i]));
}

#if (defined(__x86_64__) || defined(__aarch64__)) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define TELSKAR_WIDEN_BY_SHUFFLES 1
// A pixel at a time costs a dozen instructions, which made widening the chart the largest part
// of the time from a key to its picture. The processor's byte shuffle turns four packed r, g, b
// pixels into four 32-bit ones at once: SSSE3 on x86 (asked at run time: the first 64-bit
// processors lack it), NEON on ARM.
#if defined(__x86_64__)
#define TELSKAR_SHUFFLE_TARGET __attribute__((target("ssse3")))
bool CanShuffle() {
  return __builtin_cpu_supports("ssse3") != 0;
}
#else
#define TELSKAR_SHUFFLE_TARGET
bool CanShuffle() {
  return true;
}
#endif

using Bytes = std::uint8_t __attribute__((vector_size(16)));
using Lanes = std::uint32_t __attribute__((vector_size(16)));

// Output lanes 4 * kPart .. 4 * kPart + 3 of four pixels widened by kFactor.
template <int kFactor, int kPart>
inline void StorePart(Lanes four, std::uint32_t* out) {
  const Lanes part =
      __builtin_shufflevector(four, four, (4 * kPart) / kFactor, (4 * kPart + 1) / kFactor,
                              (4 * kPart + 2) / kFactor, (4 * kPart + 3) / kFactor);
  std::memcpy(out + 4 * kPart, &part, sizeof part);
}

template <int kFactor, std::size_t... kParts>
inline void StoreWidened(Lanes four, std::uint32_t* out, std::index_sequence<kParts...> /*parts*/) {
  (StorePart<kFactor, static_cast<int>(kParts)>(four, out), ...);
}

// The usual layout (red, green, blue from the top byte down, no loss) at factors 1 to 4.
template <int kFactor>
TELSKAR_SHUFFLE_TARGET void WidenShuffled(const Rgb* from, int count, std::uint32_t alpha,
                                          std::uint32_t* out) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(from);
  const Lanes alphas = {alpha, alpha, alpha, alpha};
  const Bytes zero{};
  int i = 0;
  // Sixteen bytes are read for four pixels' twelve: the last pixels go one at a time.
  for (; i + 6 <= count; i += 4) {
    Bytes in;
    std::memcpy(&in, bytes + 3 * static_cast<std::size_t>(i), sizeof in);
    // Each pixel as the little-endian word 0x00RRGGBB: bytes b, g, r, 0.
    const Bytes words =
        __builtin_shufflevector(in, zero, 2, 1, 0, 16, 5, 4, 3, 16, 8, 7, 6, 16, 11, 10, 9, 16);
    StoreWidened<kFactor>(std::bit_cast<Lanes>(words) | alphas, out + kFactor * i,
                          std::make_index_sequence<kFactor>{});
  }
  for (; i < count; ++i) {
    const Rgb c = from[i];
    const std::uint32_t pixel =
        (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | std::uint32_t{c.b} | alpha;
    for (int k = 0; k < kFactor; ++k) out[kFactor * i + k] = pixel;
  }
}

bool Shuffles(const PixelLayout& layout, int factor) {
  return layout.r_shift == 16 && layout.g_shift == 8 && layout.b_shift == 0 && layout.r_loss == 0 &&
         layout.g_loss == 0 && layout.b_loss == 0 && factor >= 1 && factor <= 4 && CanShuffle();
}
#endif

}  // namespace

void WidenRow(const Rgb* from, int count, int factor, const PixelLayout& layout,
              std::uint32_t* out) {
#ifdef TELSKAR_WIDEN_BY_SHUFFLES
  if (Shuffles(layout, factor)) {
    switch (factor) {
      case 1:
        return WidenShuffled<1>(from, count, layout.alpha, out);
      case 2:
        return WidenShuffled<2>(from, count, layout.alpha, out);
      case 3:
        return WidenShuffled<3>(from, count, layout.alpha, out);
      default:
        return WidenShuffled<4>(from, count, layout.alpha, out);
    }
  }
#endif
  WidenEachPixel(from, count, factor, layout, out);
}

}  // namespace display::window
