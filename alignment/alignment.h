// The alignment test: a pattern of thin white lines, small crosses and sample words on the
// 640 x 200 graphics screen, or a notice where the display refuses that mode.
#pragma once

#include <cstdint>

namespace telskar {

extern std::int16_t GraphicsOk;

void RunAlignmentTest();

}  // namespace telskar
