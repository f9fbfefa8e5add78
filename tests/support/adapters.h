// Tests that must hold on every emulated adapter run once per adapter, with a name that says
// which: these are the adapters and the names.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "display/machine.h"

namespace support {

inline constexpr std::array kEveryAdapter{display::Adapter::kCga, display::Adapter::kEga,
                                          display::Adapter::kVga, display::Adapter::kMda,
                                          display::Adapter::kEgaMono};

// "ega-mono" becomes "EgaMono": test names take letters only.
inline std::string AdapterTestName(const testing::TestParamInfo<display::Adapter>& param) {
  std::string name;
  bool upper = true;
  for (char c : display::AdapterName(param.param)) {
    if (c == '-') {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return name;
}

}  // namespace support
