// The program's flag values, for a test that runs one of its procedures without its start-up.
#pragma once

#include "shell/flags.h"

namespace support {

// Assigns the flags as the program's start-up does.
inline void SetFlags() {
  telskar::FALSE = 0;
  telskar::TRUE = -1;
}

}  // namespace support
