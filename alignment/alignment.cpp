#include "alignment/alignment.h"

namespace telskar {

std::int16_t GraphicsOk = 0;

void RunAlignmentTest() {}

}  // namespace telskar
