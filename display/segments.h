// Where the PC's two text buffers lie in its memory: the segments that the program pokes into
// and the machine lays its buffers at.
#pragma once

#include <cstdint>

namespace display {

inline constexpr std::uint16_t kColorSegment = 0xB800;
inline constexpr std::uint16_t kMonoSegment = 0xB000;

}  // namespace display
