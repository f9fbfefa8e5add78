// The one reader of what a terminal sends in control sequences, which the probe's reply reader and
// the key decoder share: where a sequence ends, and its numbers, with each use's own rule for an
// empty field.
#include "display/frontends/terminal/sequence_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/frontends/terminal/graphics_probe.h"
#include "display/frontends/terminal/input_decoder.h"

namespace display::terminal {
namespace {

TEST(SequenceReader, FindsWhereAControlSequenceEnds) {
  // ECMA-48 5.4: parameter bytes 0x30-0x3F, then intermediate bytes 0x20-0x2F, then one final
  // byte 0x40-0x7E. What follows "ESC [" is given; the body starts at 0.
  using Status = CsiExtent::Status;
  struct Case {
    const char* what;
    std::string bytes;
    Status status;
    std::size_t length;
    std::size_t parameters_end;
    bool malformed;
    char final;
  };
  const std::vector<Case> cases = {
      {"no parameters", "A", Status::kComplete, 1, 0, false, 'A'},
      {"cursor position report", "12;40R", Status::kComplete, 6, 5, false, 'R'},
      {"private marker and sub-fields", "?62;4c", Status::kComplete, 6, 5, false, 'c'},
      {"kitty's sub-fields", "97:65;2:1u", Status::kComplete, 10, 9, false, 'u'},
      {"an intermediate", "?2026;2$y", Status::kComplete, 9, 7, false, 'y'},
      {"parameters after an intermediate", "4;-5;-5t", Status::kComplete, 8, 2, true, 't'},
      {"only what comes before the final", "Aq", Status::kComplete, 1, 0, false, 'A'},
      {"not yet ended", "4;416;6", Status::kIncomplete, 0, 7, false, 0},
      {"broken by ESC", "4;4\x1b[c", Status::kBroken, 3, 3, false, 0},
      {"broken by a control", "1;5\r", Status::kBroken, 3, 3, false, 0},
      {"broken by a byte above the finals", "1\x7f", Status::kBroken, 1, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CsiExtent extent = ReadCsiExtent(c.bytes, 0);
    EXPECT_EQ(extent.status, c.status);
    EXPECT_EQ(extent.length, c.length);
    EXPECT_EQ(extent.parameters_end, c.parameters_end);
    EXPECT_EQ(extent.malformed, c.malformed);
    EXPECT_EQ(extent.final, c.final);
  }
  // The body may start later in the bytes: after ESC [.
  EXPECT_EQ(ReadCsiExtent("\x1b[14t", 2).length, 5U);
}

TEST(SequenceReader, ReadsFieldsAndSubfieldsWithAbsentOnesLeftToTheUse) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t count;
    bool colons;
    // Each field's numbers as Get gives them with absent as -1, first sub-fields with absent 0.
    std::vector<std::vector<int>> fields;
    std::vector<int> numbers_with_zero;
  };
  const std::vector<Case> cases = {
      {"none at all: one absent field to ECMA-48", "", 0, false, {}, {0}},
      {"DA1", "62;4;22", 3, false, {{62}, {4}, {22}}, {62, 4, 22}},
      {"empty fields", ";5;", 3, false, {{-1}, {5}, {-1}}, {0, 5, 0}},
      {"kitty's report", "97:65:97;6:2;65", 3, true, {{97, 65, 97}, {6, 2}, {65}}, {97, 6, 65}},
      {"an empty sub-field", "97::97;1:3", 2, true, {{97, -1, 97}, {1, 3}}, {97, 1}},
      {"a huge number stops at the largest",
       "4;99999999999999999999;5",
       3,
       false,
       {{4}, {CsiParameters::kMaxNumber}, {5}},
       {4, CsiParameters::kMaxNumber, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<CsiParameters> p = ReadCsiParameters(c.text);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->count, c.count);
    EXPECT_EQ(p->colons, c.colons);
    for (std::size_t field = 0; field < c.fields.size(); ++field) {
      for (std::size_t sub = 0; sub < c.fields[field].size(); ++sub) {
        EXPECT_EQ(p->Get(field, sub), c.fields[field][sub]) << field << ":" << sub;
      }
      EXPECT_EQ(p->Get(field, c.fields[field].size(), 7), 7) << "beyond the given sub-fields";
    }
    EXPECT_EQ(p->Get(c.count, 0, 7), 7) << "beyond the given fields";
    EXPECT_EQ(p->Numbers(0), c.numbers_with_zero);
  }
  // Anything but digits, ';' and ':' is no parameter string of either use.
  for (const char* text : {"?62", "4;-5", "1 ", "5$"}) {
    EXPECT_FALSE(ReadCsiParameters(text).has_value()) << text;
  }
}

TEST(SequenceReader, EachUseReadsAnEmptyFieldByItsOwnRule) {
  // A reply: an empty DECRPM state is ECMA-48's default 0, "not recognised", so no synchronized
  // output; the same reply with 2 ("reset") is a terminal that knows the mode.
  for (const auto& [reply, known] : std::vector<std::pair<std::string, bool>>{
           {"\x1b[?2026;$y", false}, {"\x1b[?2026;2$y", true}}) {
    ReplyReader reader;
    std::string keys;
    reader.Feed(reply + "\x1b[?62;c\x1b[?62;c", keys);
    EXPECT_EQ(keys, "") << "taken out as a reply";
    EXPECT_EQ(Decide(reader.replies(), GraphicsOption::kOff, std::nullopt).synchronized_output,
              known)
        << reply;
  }
  // A key: an empty modifier field is the protocol's default of none (1), so "CSI 1 ; A" is Up.
  InputDecoder decoder;
  std::vector<KeyEvent> events;
  decoder.Feed("\x1b[1;A", 0, events);
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].key, (Key{0, 0x48}));
}

TEST(SequenceReader, AHostileReplyIsTakenOutWholeByBothReaders) {
  // A negative size is no reply: the probe passes it on, and the decoder drops it whole, so no
  // "5;-5t" is typed, while a key after it still is.
  ReplyReader reader;
  std::string keys;
  reader.Feed("\x1b[4;-5;-5tq", keys);
  reader.Flush(keys);
  EXPECT_EQ(keys, "\x1b[4;-5;-5tq");
  InputDecoder decoder;
  std::vector<KeyEvent> events;
  decoder.Feed(keys, 0, events);
  decoder.Expire(1000, events);
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].key, (Key{'q', 0x10}));
}

}  // namespace
}  // namespace display::terminal
