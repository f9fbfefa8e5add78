#include "heap_counter.h"

#if defined(__SANITIZE_ADDRESS__)
#define TELSKAR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TELSKAR_ASAN 1
#endif
#endif

#ifdef TELSKAR_ASAN
// From the sanitizer's runtime; declared here, as not every compiler ships its header.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace reliability {

std::size_t LiveHeapBytes() {
#ifdef TELSKAR_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;  // small blocks in use, and blocks of their own mapping
#endif
}

}  // namespace reliability
