// The colour test: the 80 x 25 text screen filled with all 128 pairs of the 16 foreground and
// 8 background colours, each labelled with the colours' names.
#pragma once

#include <cstdint>
#include <string>

namespace telskar {

void RunColorChart();

}  // namespace telskar
