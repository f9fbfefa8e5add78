// The emulated machine's start-up state and its text buffer layout.
#include "display/machine.h"

#include <gtest/gtest.h>

namespace {

using display::Adapter;
using display::Machine;

// Checks what a machine holds before any program runs: the adapter chosen by name, the blank text
// screen with its BIOS mode byte, the place of a cell in the buffer, and whether graphics can be
// used. Colour and monochrome adapters keep their text in separate buffers with the same layout,
// so both are tried.
TEST(Machine, AdaptersAreParsedByTheirOptionNames) {
  EXPECT_EQ(display::ParseAdapter("cga"), Adapter::kCga);
  EXPECT_EQ(display::ParseAdapter("ega"), Adapter::kEga);
  EXPECT_EQ(display::ParseAdapter("vga"), Adapter::kVga);
  EXPECT_EQ(display::ParseAdapter("mda"), Adapter::kMda);
  EXPECT_EQ(display::ParseAdapter("ega-mono"), Adapter::kEgaMono);
  EXPECT_FALSE(display::ParseAdapter("CGA").has_value());
  EXPECT_FALSE(display::ParseAdapter("").has_value());
  for (Adapter a :
       {Adapter::kCga, Adapter::kEga, Adapter::kVga, Adapter::kMda, Adapter::kEgaMono}) {
    EXPECT_EQ(display::ParseAdapter(display::AdapterName(a)), a);
  }
}

TEST(Machine, StartsInTheTextModeWithABlankScreenIn7On0) {
  for (Adapter a : {Adapter::kCga, Adapter::kMda}) {
    Machine m(a);
    EXPECT_EQ(m.mode, display::Mode::kText);
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(m.CharAt(row, col), ' ');
        ASSERT_EQ(m.AttributeAt(row, col), 0x07);
      }
    }
    EXPECT_EQ(m.bios_data[0x49], a == Adapter::kCga ? 3 : 7);
  }
}

TEST(Machine, ACellIsItsCharacterByteThenItsAttributeByte) {
  Machine color(Adapter::kCga);
  color.SetCell(3, 25, 'C', 0x70);
  // Two bytes a cell and 160 a row: row 3, column 25 starts at 2 * 160 + 24 * 2 = 368.
  EXPECT_EQ(color.color_buffer[(3 - 1) * 160 + (25 - 1) * 2], 'C');
  EXPECT_EQ(color.color_buffer[(3 - 1) * 160 + (25 - 1) * 2 + 1], 0x70);
  Machine mono(Adapter::kMda);
  mono.SetCell(25, 80, 188, 0x07);
  // 24 * 160 + 79 * 2 = 3998, the last cell's character byte.
  EXPECT_EQ(mono.mono_buffer[3998], 188);
}

// Both conditions must hold: a colour adapter and the second argument true.
TEST(Machine, OnlyColourDisplaysOfferTheGraphicsMode) {
  EXPECT_TRUE(Machine(Adapter::kCga, true).graphics_available());
  EXPECT_TRUE(Machine(Adapter::kVga, true).graphics_available());
  EXPECT_FALSE(Machine(Adapter::kCga, false).graphics_available());
  EXPECT_FALSE(Machine(Adapter::kMda, true).graphics_available());
  EXPECT_FALSE(Machine(Adapter::kEgaMono, true).graphics_available());
}

}  // namespace
