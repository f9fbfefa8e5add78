// The bytes the process has allocated and not yet freed, as its allocator counts them (glibc's,
// or the address sanitizer's in a sanitized build), so that a test can see whether a unit's
// memory grows with its input.
#pragma once

#include <cstddef>

namespace reliability {

std::size_t LiveHeapBytes();

}  // namespace reliability
