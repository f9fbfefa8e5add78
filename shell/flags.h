// The program-wide flag values. Start-up assigns them; every flag is compared with TRUE.
#pragma once

#include <cstdint>

namespace telskar {

extern std::int16_t FALSE;
extern std::int16_t TRUE;

}  // namespace telskar
