// The colour test: the 80 x 25 text screen filled with all 128 pairs of the 16 foreground and
// 8 background colours, each labelled with the colours' names. Drawn the same way on colour and
// monochrome adapters; its four corners go straight into both text buffers.
#pragma once

#include <cstdint>
#include <string_view>

namespace telskar {

// Shows the colour panel, waits for a key, draws the chart, waits again and clears the screen.
// Returns in 7 on 0 with border 0, the key that ended the chart still pending.
void RunColorChart();

// Assigns to name the colour's label (its name with a blank either side) for n from 0 to 15;
// any other n leaves name as it was.
void ColorName(std::int16_t n, std::string_view& name);

}  // namespace telskar
