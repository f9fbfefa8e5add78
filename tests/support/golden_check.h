// A screen against a golden one (support/golden.h), as a GoogleTest assertion that prints both.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/golden.h"

namespace support::golden {

// 4,000 bytes of a text buffer (character, attribute) against a golden screen; on a difference
// every differing row, expected above observed, with a line of the attributes.
::testing::AssertionResult SameCells(const TextScreen& expected, const std::uint8_t* buffer);
// 16,000 bytes of a picture against a golden bitmap; on a difference, how many pixels and the
// first few.
::testing::AssertionResult SameBits(const Bitmap& expected, const std::vector<std::uint8_t>& seen);

}  // namespace support::golden
