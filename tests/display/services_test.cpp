// The mode, cursor, colour, buffer and BIOS operations, the error trap and EndProgram.
#include "display/services.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "display/machine.h"
#include "support/run.h"
#include "support/screen_text.h"

namespace {

using display::Adapter;
using display::Machine;
using display::Mode;
using support::RowBytes;
using support::RunKeepingState;

// Modes.

TEST(SetTextMode, InTextModeAlreadyChangesNothing) {
  Machine m;
  RunKeepingState(m, [] {
    SetColor(3, 1);
    Locate(9, 9);
    PrintText("keep", Ending::kNothing);
    // Already in text mode, so the text, the colours and the cursor must all survive the call;
    // coming from graphics mode they do not.
    SetTextMode();
  });
  EXPECT_EQ(RowBytes(m, 9).substr(8, 4), "keep");
  // 1 * 16 + 3 = 0x13, the colours set before the call.
  EXPECT_EQ(m.attribute, 0x13);
  EXPECT_EQ(m.cursor.row, 9);
  EXPECT_EQ(m.cursor.column, 13);
}

TEST(SetTextMode, FromGraphicsGivesABlankScreenIn7On0AtTheTopLeft) {
  Machine m;
  RunKeepingState(m, [] {
    SetColor(3, 1);
    SetGraphicsMode();
    Locate(9, 9);
    SetTextMode();
  });
  EXPECT_EQ(m.mode, Mode::kText);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(RowBytes(m, row), std::string(80, ' '));
    EXPECT_EQ(m.AttributeAt(row, 40), 0x07);
  }
  // The colours 3 on 1 chosen before the mode changes are gone too, not only the screen's
  // contents.
  EXPECT_EQ(m.attribute, 0x07);
  EXPECT_EQ(m.cursor.row, 1);
  EXPECT_EQ(m.cursor.column, 1);
}

TEST(SetGraphicsMode, GivesABlackScreenAndTheCursorAtTheTopLeft) {
  Machine m;
  RunKeepingState(m, [] {
    // Moves the cursor away from its start-up place, so that finding it at row 1, column 1 shows
    // that the mode change put it there.
    Locate(10, 10);
    SetGraphicsMode();
  });
  EXPECT_EQ(m.mode, Mode::kGraphics);
  // An ASSERT, so that a wrong bitmap gives one failure and not one for each byte.
  for (std::uint8_t byte : m.bitmap) ASSERT_EQ(byte, 0);
  EXPECT_EQ(m.cursor.row, 1);
  EXPECT_EQ(m.cursor.column, 1);
}

TEST(SetGraphicsMode, IsAcceptedOnlyWhereAColourDisplayShowsPixels) {
  struct Case {
    Adapter adapter;
    bool shows_pixels;
    bool accepted;
  };
  // The monochrome adapters refuse although their second value is true, and the CGA refuses when
  // it is false: neither condition is enough alone.
  const Case cases[] = {{Adapter::kCga, true, true},      {Adapter::kEga, true, true},
                        {Adapter::kVga, true, true},      {Adapter::kMda, true, false},
                        {Adapter::kEgaMono, true, false}, {Adapter::kCga, false, false}};
  for (const Case& c : cases) {
    Machine m(c.adapter, c.shows_pixels);
    const support::Outcome out = RunKeepingState(m, [] {
      Locate(4, 4);
      SetGraphicsMode();
    });
    EXPECT_EQ(m.mode == Mode::kGraphics, c.accepted) << display::AdapterName(c.adapter);
    if (!c.accepted) {
      // Refused: nothing changed, and with no trap armed the run ends with a message.
      EXPECT_EQ(m.cursor.row, 4);
      EXPECT_EQ(out.exit_code, 1);
      // The message must name the operation that failed.
      EXPECT_NE(out.message.find("SetGraphicsMode"), std::string::npos) << out.message;
    } else {
      EXPECT_EQ(out.exit_code, 0);
    }
  }
}

TEST(ClearScreen, BlanksAll25RowsInTheCurrentColoursAndHomesTheCursor) {
  Machine m;
  RunKeepingState(m, [] {
    // Row 25 takes no part in scrolling, so text there shows that the clear reaches further than a
    // scroll does.
    Locate(25, 1);
    PrintText("bottom", Ending::kNothing);
    SetColor(15, 2);
    ClearScreen();
  });
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(RowBytes(m, row), std::string(80, ' ')) << row;
    // 2 * 16 + 15 = 0x2F: the blanks take the colours in force at the clear, not those "bottom"
    // was printed in.
    EXPECT_EQ(m.AttributeAt(row, 1), 0x2F) << row;
  }
  EXPECT_EQ(m.cursor.row, 1);
  EXPECT_EQ(m.cursor.column, 1);
}

TEST(ClearScreen, InGraphicsModeClearsEveryPixel) {
  Machine m;
  RunKeepingState(m, [] {
    SetGraphicsMode();
    DrawLine(0, 0, 639, 199);
    Locate(5, 5);
    ClearScreen();
  });
  for (std::uint8_t byte : m.bitmap) ASSERT_EQ(byte, 0);
  EXPECT_EQ(m.cursor.row, 1);
}

// Cursor.

TEST(Locate, TheLongFormSetsVisibilityAndScanLines) {
  Machine m;
  // The cursor is copied after each step, because the next Locate overwrites it and the run's end
  // may change it again.
  std::vector<display::Cursor> seen;
  RunKeepingState(m, [&] {
    seen.push_back(m.cursor);  // the run starts with the cursor hidden
    Locate(3, 20, 1, 6, 6);
    seen.push_back(m.cursor);
    Locate(4, 21);
    seen.push_back(m.cursor);
    // 31 is the highest scan line accepted; the failing cases of the next test begin at 32.
    Locate(5, 22, 0, 0, 31);
    seen.push_back(m.cursor);
  });
  EXPECT_FALSE(seen[0].visible);
  EXPECT_TRUE(seen[1].visible);
  EXPECT_EQ(seen[1].start_line, 6);
  EXPECT_EQ(seen[1].stop_line, 6);
  EXPECT_TRUE(seen[2].visible);  // the short form leaves the shape alone
  EXPECT_EQ(seen[2].row, 4);
  EXPECT_EQ(seen[2].column, 21);
  EXPECT_FALSE(seen[3].visible);
  EXPECT_EQ(seen[3].stop_line, 31);
}

TEST(Locate, ValuesOutsideTheirRangesFail) {
  struct Case {
    int row, column, visible, start, stop;
    const char* what;
  };
  // Each range is tried just outside its limits or at an extreme, with the other values valid, so
  // the message can only be about the one named in the last column.
  const Case cases[] = {{0, 1, 0, 0, 0, "row 0"},
                        {26, 1, 0, 0, 0, "row 26"},
                        {1, 0, 0, 0, 0, "column 0"},
                        {1, 81, 0, 0, 0, "column 81"},
                        {1, 1, 2, 0, 0, "visibility 2"},
                        {1, 1, -1, 0, 0, "visibility -1"},
                        {1, 1, 1, 32, 0, "start scan line 32"},
                        {1, 1, 1, 0, 32, "stop scan line 32"},
                        // The values in the message are whole, the extremes too.
                        {INT_MIN, 1, 0, 0, 0, "row -2147483648"},
                        {1, INT_MAX, 0, 0, 0, "column 2147483647"},
                        {1, 1, 1, 0, -1000000, "stop scan line -1000000"}};
  for (const Case& c : cases) {
    Machine m;
    const support::Outcome out =
        RunKeepingState(m, [&] { Locate(c.row, c.column, c.visible, c.start, c.stop); });
    // No trap is set, so the failure ends the run with code 1 and its message can be examined.
    EXPECT_EQ(out.exit_code, 1) << c.what;
    EXPECT_NE(out.message.find(c.what), std::string::npos) << out.message;
    // A refused row is not stored: the cursor is still on its start-up row.
    EXPECT_EQ(m.cursor.row, 1);
  }
}

// Colours.

TEST(SetColor, TheAttributeByteFollowsTheRule) {
  struct Case {
    std::optional<int> fg, bg, border;
    std::uint8_t attribute;
    std::uint8_t border_register;
  };
  // Attribute: 128 if fg > 15, + 16 * (bg mod 8) + fg mod 16; border + 16 when bg > 7.
  const Case cases[] = {
      {7, 0, std::nullopt, 0x07, 0},
      {0, 15, std::nullopt, 0x70, 16},
      {15, 4, 0, 0x4F, 0},
      {31, 1, 2, 0x9F, 2},
      {16, 7, 15, 0xF0, 15},
      {3, 9, 5, 0x13, 21},
      {std::nullopt, 6, std::nullopt, 0x67, 0},  // foreground stays 7
  };
  // Two rows traced: 31 on 1 gives 128 + 16 * 1 + 15 = 0x9F; 3 on 9 gives 16 * (9 mod 8) + 3 =
  // 0x13, and as 9 is above 7 the border 5 becomes 21.
  for (const Case& c : cases) {
    Machine m;
    RunKeepingState(m, [&] { SetColor(c.fg, c.bg, c.border); });
    // An omitted value is shown as -1 in the failure text.
    EXPECT_EQ(m.attribute, c.attribute)
        << "fg " << c.fg.value_or(-1) << " bg " << c.bg.value_or(-1);
    EXPECT_EQ(m.border_register, c.border_register) << "fg " << c.fg.value_or(-1);
  }
}

TEST(SetColor, OmittedValuesStayAsTheyWere) {
  Machine m;
  std::vector<std::uint8_t> attributes, borders;
  RunKeepingState(m, [&] {
    SetColor(14, 1, 3);
    // The foreground 14 stays, so the attribute is 5 * 16 + 14 = 0x5E; the border stays 3.
    SetColor(std::nullopt, 5);  // background alone
    attributes.push_back(m.attribute);
    borders.push_back(m.border_register);
    // 9 mod 8 = 1 gives 16 + 2 = 0x12, and the border register 3 + 16 = 19.
    SetColor(2, 9);  // border still 3, and a bright background adds 16 to it
    attributes.push_back(m.attribute);
    borders.push_back(m.border_register);
    // The border returns to 3, so the added 16 belongs to the register's value only and must not
    // be kept as part of the chosen border.
    SetColor(7, 0);
    borders.push_back(m.border_register);
  });
  EXPECT_EQ(attributes[0], 0x5E);
  EXPECT_EQ(borders[0], 3);
  EXPECT_EQ(attributes[1], 0x12);
  EXPECT_EQ(borders[1], 19);
  EXPECT_EQ(borders[2], 3);
}

TEST(SetColor, AMonochromeEgaDropsTheBackgroundOfNonReversePairs) {
  struct Case {
    int fg, bg;
    std::uint8_t attribute;
  };
  // The background survives only with foreground 0 or 8 on background 7 or 15, which give 0x70 and
  // 0x78. Other pairs keep the foreground alone: 1 on 7 gives 0x01.
  const Case cases[] = {{7, 4, 0x07}, {15, 1, 0x0F}, {0, 7, 0x70}, {8, 7, 0x78},
                        {1, 7, 0x01}, {0, 15, 0x70}, {7, 0, 0x07}};
  for (const Case& c : cases) {
    Machine m(Adapter::kEgaMono);
    RunKeepingState(m, [&] { SetColor(c.fg, c.bg); });
    EXPECT_EQ(m.attribute, c.attribute) << c.fg << " on " << c.bg;
    // Stays 0 even for background 15, which adds 16 to the border on a colour adapter.
    EXPECT_EQ(m.border_register, 0);
  }
}

TEST(SetColor, ValuesOutsideTheirRangesFail) {
  struct Case {
    std::optional<int> fg, bg, border;
    const char* what;
  };
  // In the rows for background 16 and border 16 the values before the bad one are valid. The last
  // row omits all three, which is a failure as well.
  const Case cases[] = {{32, 0, std::nullopt, "foreground 32"},
                        {-1, 0, std::nullopt, "foreground -1"},
                        {1, 16, std::nullopt, "background 16"},
                        {1, 1, 16, "border 16"},
                        {std::nullopt, std::nullopt, std::nullopt, "no colour"}};
  for (const Case& c : cases) {
    Machine m;
    const support::Outcome out = RunKeepingState(m, [&] { SetColor(c.fg, c.bg, c.border); });
    EXPECT_EQ(out.exit_code, 1) << c.what;
    EXPECT_NE(out.message.find(c.what), std::string::npos) << out.message;
    // Nothing is applied when one value is refused: foreground 1 in the row for background 16 must
    // not show up in the attribute.
    EXPECT_EQ(m.attribute, 0x07);
  }
}

// Buffers and BIOS bytes.

TEST(PokeTextCell, WritesTheByteAtRowTimes160PlusColumnTimes2) {
  Machine m;
  RunKeepingState(m, [] {
    // Chosen so that a poke which also wrote the current colours would leave 0x24 beside the
    // character and not 0x07.
    SetColor(4, 2);
    PokeTextCell(display::kColorSegment, 0, 201);
    // (80 - 1) * 2 = 158, the last character of row 1.
    PokeTextCell(display::kColorSegment, 158, 187);
    PokeTextCell(display::kColorSegment, (25 - 1) * 160 + (80 - 1) * 2, 188);
    // The added 1 selects the odd byte of the cell, its attribute: 11 * 160 + 39 * 2 + 1 = 1839.
    PokeTextCell(display::kColorSegment, (12 - 1) * 160 + (40 - 1) * 2 + 1, 0x4E);  // an attribute
  });
  EXPECT_EQ(m.CharAt(1, 1), 201);
  EXPECT_EQ(m.CharAt(1, 80), 187);
  EXPECT_EQ(m.CharAt(25, 80), 188);
  EXPECT_EQ(m.AttributeAt(1, 1), 0x07);  // only the character byte was written
  EXPECT_EQ(m.AttributeAt(12, 40), 0x4E);
}

TEST(PokeTextCell, AnAbsentBufferIgnoresTheWrite) {
  for (Adapter adapter : {Adapter::kCga, Adapter::kMda}) {
    Machine m(adapter);
    const support::Outcome out = RunKeepingState(m, [] {
      // Offset 368 is row 3, column 25 and offset 370 the cell to its right. The two places
      // differ, so a write that went to the wrong buffer would be seen.
      PokeTextCell(display::kColorSegment, 368, 'C');
      PokeTextCell(display::kMonoSegment, 370, 'M');
    });
    // Writing to the buffer that the adapter lacks is no failure, unlike a segment that belongs to
    // neither buffer.
    EXPECT_EQ(out.exit_code, 0);
    if (adapter == Adapter::kCga) {
      EXPECT_EQ(m.CharAt(3, 25), 'C');
      EXPECT_EQ(m.CharAt(3, 26), ' ');
      // The byte for the absent buffer is dropped, not stored where a later reader could find it.
      EXPECT_EQ(m.mono_buffer[370], 0);
    } else {
      EXPECT_EQ(m.CharAt(3, 25), ' ');
      EXPECT_EQ(m.CharAt(3, 26), 'M');
      EXPECT_EQ(m.color_buffer[368], 0);
    }
  }
}

TEST(PokeTextCell, OffsetsAndSegmentsOutsideTheBuffersFail) {
  struct Case {
    std::uint16_t segment;
    int offset;
  };
  // 16384 and 4096 are the first offsets past the end of the colour and the monochrome buffer, so
  // the last valid ones are one less.
  const Case cases[] = {{display::kColorSegment, -1},
                        {display::kColorSegment, 16384},
                        {display::kMonoSegment, 4096},
                        {0xA000, 0}};
  for (const Case& c : cases) {
    Machine m;
    const support::Outcome out = RunKeepingState(m, [&] { PokeTextCell(c.segment, c.offset, 1); });
    EXPECT_EQ(out.exit_code, 1) << c.segment << ":" << c.offset;
    EXPECT_NE(out.message.find("PokeTextCell"), std::string::npos);
  }
}

TEST(ReadBiosByte, HoldsTheCursorLinesTheBiosLeftAfterTheStartUpMode) {
  struct Case {
    Adapter adapter;
    std::uint8_t stop, start;
  };
  // The adapters differ in the lines they start with: 6 to 7 on the colour ones, 11 to 12 on the
  // monochrome ones.
  const Case cases[] = {{Adapter::kCga, 7, 6},
                        {Adapter::kVga, 7, 6},
                        {Adapter::kMda, 12, 11},
                        {Adapter::kEgaMono, 12, 11}};
  for (const Case& c : cases) {
    Machine m(c.adapter);
    EXPECT_EQ(m.bios_data[0x60], c.stop);
    EXPECT_EQ(m.bios_data[0x61], c.start);
    std::uint8_t start_read = 0;
    // The data area begins at address 0x0400, so 0x0461 reads the byte at index 0x61, checked
    // directly above.
    RunKeepingState(m, [&] { start_read = ReadBiosByte(0x0461); });
    // The run hides the cursor as the BIOS records it: bit 5 set, low bits kept.
    EXPECT_EQ(start_read & 31, c.start);
  }
}

TEST(ReadBiosByte, AddressesOutsideTheDataAreaFail) {
  // 0x03FF and 0x0500 lie just before and just after the 256 bytes of the area. 0xFFFFFFFF must
  // appear in the message as 4294967295, not as -1.
  for (std::uint32_t address : {0x03FFU, 0x0500U, 0U, 0xFFFFFFFFU}) {
    Machine m;
    const support::Outcome out = RunKeepingState(m, [&] { ReadBiosByte(address); });
    EXPECT_EQ(out.exit_code, 1) << address;
    // The address as the unsigned number it is.
    EXPECT_NE(out.message.find("address " + std::to_string(address) + " "), std::string::npos)
        << out.message;
  }
}

// The error trap.

// Handlers are plain functions, so they talk to the tests through these.
std::vector<std::string> trace;
// The handler that behaves: ResumeNext sends the program on to the statement after the one that
// failed. The trace is shared by the tests, so those that read it clear it first.
void RecordingHandler() {
  trace.push_back("handler");
  ResumeNext();
}
void FailingHandler() {
  trace.push_back("handler");
  Locate(0, 0);  // fails inside the handler
  ResumeNext();
}
// Returns without calling ResumeNext, which must not count as a recovery.
void ForgetfulHandler() {
  trace.push_back("handler");
}

TEST(ErrorTrap, ATrappedFailureRunsTheHandlerAndGoesOnWithTheNextStep) {
  trace.clear();
  // A monochrome adapter, so that SetGraphicsMode below is refused and springs the trap.
  Machine m(Adapter::kMda);
  const support::Outcome out = RunKeepingState(m, [] {
    SetErrorTrap(RecordingHandler);
    trace.push_back("before");
    SetGraphicsMode();
    trace.push_back("after");
    Locate(99, 1);  // any later failure takes the same road: the trap stays armed
    trace.push_back("end");
  });
  EXPECT_EQ(out.exit_code, 0);
  // "handler" stands twice, once for each failure, and "after" and "end" show that the program
  // went on both times.
  EXPECT_EQ(trace, (std::vector<std::string>{"before", "handler", "after", "handler", "end"}));
  EXPECT_EQ(m.mode, Mode::kText);
}

TEST(ErrorTrap, WithoutATrapAFailureEndsTheRunWithCode1AndAMessage) {
  trace.clear();
  Machine m;
  const support::Outcome out = RunKeepingState(m, [] {
    Locate(1, 81);
    // Must not be reached: an untrapped failure does not return to the program, so the trace stays
    // empty.
    trace.push_back("never");
  });
  EXPECT_EQ(out.exit_code, 1);
  // The whole text is fixed here: the operation, the value it refused and the range allowed.
  EXPECT_EQ(out.message, "Locate: column 81 is outside 1-80");
  EXPECT_TRUE(trace.empty());
}

TEST(ErrorTrap, AFailureInsideTheHandlerEndsTheRun) {
  trace.clear();
  Machine m;
  const support::Outcome out = RunKeepingState(m, [] {
    SetErrorTrap(FailingHandler);
    Locate(30, 1);
    trace.push_back("never");
  });
  EXPECT_EQ(out.exit_code, 1);
  // The message is about the handler's own Locate(0, 0), not about the row 30 that set the trap
  // off.
  EXPECT_NE(out.message.find("row 0"), std::string::npos) << out.message;
  // A single entry: the failure inside the handler does not call the handler again.
  EXPECT_EQ(trace, std::vector<std::string>{"handler"});
}

TEST(ErrorTrap, AHandlerThatDoesNotResumeEndsTheRun) {
  trace.clear();
  Machine m;
  const support::Outcome out = RunKeepingState(m, [] {
    SetErrorTrap(ForgetfulHandler);
    Locate(30, 1);
    trace.push_back("never");
  });
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(trace, std::vector<std::string>{"handler"});
}

TEST(ErrorTrap, ResumeNextOutsideAHandlerIsAFailure) {
  Machine m;
  // No failure is being handled, so there is no next step to resume at, and the call itself ends
  // the run with code 1.
  const support::Outcome out = RunKeepingState(m, [] { ResumeNext(); });
  EXPECT_EQ(out.exit_code, 1);
}

// The end.

TEST(EndProgram, EndsWithCode0AndGivesBackTheStartUpCursorShape) {
  trace.clear();
  Machine m;
  const support::Outcome out = RunKeepingState(m, [] {
    Locate(6, 1, 1, 6, 6);
    // Does not return: the push after it must leave no trace.
    EndProgram();
    trace.push_back("never");
  });
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_TRUE(trace.empty());
  EXPECT_TRUE(m.cursor.visible);
  EXPECT_EQ(m.cursor.start_line, 6);
  EXPECT_EQ(m.cursor.stop_line, 7);
  EXPECT_EQ(m.cursor.row, 6);  // where the program left it
  // Exactly 6, so bit 5, which marks the hidden cursor during the run, is clear again; with it set
  // the byte would be 38.
  EXPECT_EQ(m.bios_data[0x61], 6);
}

TEST(EndProgram, SetsTheStartUpModeAgainWhenTheModeChanged) {
  Machine m;
  RunKeepingState(m, [] {
    // Only a changed mode makes the end set the mode anew, which blanks the screen; in the test
    // above the cursor stayed on row 6.
    SetGraphicsMode();
    DrawLine(0, 0, 10, 10);
    EndProgram();
  });
  EXPECT_EQ(m.mode, Mode::kText);
  EXPECT_EQ(RowBytes(m, 1), std::string(80, ' '));
  EXPECT_TRUE(m.cursor.visible);
}

}  // namespace
