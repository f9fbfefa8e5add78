#include "colors/colors.h"

namespace telskar {

void RunColorChart() {}

}  // namespace telskar
