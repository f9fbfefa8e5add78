// The start-up probe: the terminals' replies (as they answer the queries) taken out of the input,
// the keys typed meanwhile passed on unchanged, and the protocol, pixel size and keyboard that
// the rules give for each; the fit of the picture keeping one cell row free.
#include "display/frontends/terminal/graphics_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace display::terminal {
namespace {

struct Answered {
  TerminalFeatures features;
  std::string keys;
  bool asked_further = false;
};

// Runs the two rounds: `first` answers DA1 alone; `second` answers the further queries (sent only
// where the first reply asks for them). Each is fed in pieces of `piece` bytes, as a slow line
// delivers them.
Answered Probe(const std::string& first, const std::string& second, GraphicsOption option,
               std::optional<PixelSize> winsize = std::nullopt, std::size_t piece = 1000) {
  ReplyReader reader;
  Answered out;
  auto feed = [&](const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      reader.Feed(std::string_view(bytes).substr(at, piece), out.keys);
    }
  };
  feed(first);
  out.asked_further = AsksFurther(reader.replies());
  if (out.asked_further) feed(second);
  reader.Flush(out.keys);
  out.features = Decide(reader.replies(), option, winsize);
  return out;
}

// Replies as the terminals give them to DA1 and then to FurtherQueries(kAuto).
constexpr char kVt340Da[] = "\x1b[?63;1;2;4;6;9;15;16;22;28c";
constexpr char kXtermDa[] = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
constexpr char kKittyDa[] = "\x1b[?62;c";
constexpr char kMltermDa[] = "\x1b[?63;1;2;3;4;7;29c";
constexpr char kTmuxDa[] = "\x1b[?1;2c";

struct ProbeCase {
  const char* terminal;
  std::string first;
  std::string second;
  std::optional<PixelSize> winsize;
  bool asks_further;
  PixelProtocol protocol;
  std::optional<PixelSize> area;
  bool kitty_keyboard;
  bool synchronized_output;
};

TEST(GraphicsProbe, EachTerminalGetsTheModeItsRepliesShow) {
  const PixelSize invented{1280, 832};  // what a multiplexer may put in TIOCGWINSZ
  const ProbeCase cases[] = {
      // xterm as a VT340: sixel in DA1, no 14 t by default, the usable size from XTSMGRAPHICS.
      {"xterm -ti vt340", kVt340Da, std::string("\x1b[?2026;0$y\x1b[?2;0;640;416S") + kVt340Da,
       std::nullopt, true, PixelProtocol::kSixel, PixelSize{640, 416}, false, false},
      // xterm by default: no sixel among its attributes, XTSMGRAPHICS fails.
      {"xterm", kXtermDa, std::string("\x1b[?2026;0$y\x1b[?2;3S") + kXtermDa, invented, true,
       PixelProtocol::kNone, std::nullopt, false, false},
      // mlterm: sixel, and the text area in pixels from 14 t (which wins over XTSMGRAPHICS).
      {"mlterm", kMltermDa, std::string("\x1b[4;400;720t\x1b[?2;0;1000;1000S") + kMltermDa,
       std::nullopt, true, PixelProtocol::kSixel, PixelSize{720, 400}, false, false},
      // kitty: graphics OK, its keyboard, synchronized output (reset), 14 t.
      {"kitty", kKittyDa,
       std::string("\x1b_Gi=31;OK\x1b\\\x1b[?0u\x1b[?2026;2$y\x1b[4;416;640t") + kKittyDa,
       std::nullopt, true, PixelProtocol::kKitty, PixelSize{640, 416}, true, true},
      // A kitty graphics error is no kitty graphics; nor is an OK for another image.
      {"kitty graphics refused", kKittyDa,
       std::string("\x1b_Gi=31;EINVAL:bad\x1b\\\x1b_Gi=5;OK\x1b\\\x1b[4;416;640t") + kKittyDa,
       std::nullopt, true, PixelProtocol::kNone, std::nullopt, false, false},
      // tmux 3.3 answers DA1 itself as a VT100: nothing more is asked, its pixels are invented.
      {"tmux", kTmuxDa, "", invented, false, PixelProtocol::kNone, std::nullopt, false, false},
      // A terminal that answers nothing.
      {"no answer", "", "", invented, false, PixelProtocol::kNone, std::nullopt, false, false},
      // Sixel in DA1 but no size anywhere: the kernel's fields are the last resort.
      {"sixel, size from the kernel", kVt340Da, kVt340Da, PixelSize{800, 500}, true,
       PixelProtocol::kSixel, PixelSize{800, 500}, false, false},
      {"sixel, no size at all", kVt340Da, kVt340Da, PixelSize{0, 0}, true, PixelProtocol::kNone,
       std::nullopt, false, false},
      // Permanently reset: the terminal knows the mode and never does it.
      {"synchronized output permanently reset", kXtermDa, std::string("\x1b[?2026;4$y") + kXtermDa,
       std::nullopt, true, PixelProtocol::kNone, std::nullopt, false, false},
  };
  for (const ProbeCase& c : cases) {
    for (const std::size_t piece : {std::size_t{1000}, std::size_t{1}, std::size_t{3}}) {
      SCOPED_TRACE(std::string(c.terminal) + ", in pieces of " + std::to_string(piece));
      const Answered a = Probe(c.first, c.second, GraphicsOption::kAuto, c.winsize, piece);
      EXPECT_EQ(a.asked_further, c.asks_further);
      EXPECT_EQ(a.features.protocol, c.protocol);
      EXPECT_EQ(a.features.text_area, c.area);
      EXPECT_EQ(a.features.kitty_keyboard, c.kitty_keyboard);
      EXPECT_EQ(a.features.synchronized_output, c.synchronized_output);
      EXPECT_EQ(a.keys, "") << "a reply never becomes a key";
    }
  }
}

TEST(GraphicsProbe, KeysTypedAmongTheRepliesPassOnInOrder) {
  // Letters, Enter, an arrow key, a function key, an Alt+letter and a kitty-encoded key, before,
  // between and after the replies; a lone Esc typed last is held and given back by Flush.
  const std::string first = std::string("ab\r\x1b[A") + kKittyDa + "c";
  const std::string second = std::string("\x1b[15~\x1b_Gi=31;OK\x1b\\\x1bx\x1b[?1u") +
                             "\x1b[97;5u\x1b[4;416;640t" + kKittyDa + "\x1b";
  for (const std::size_t piece : {std::size_t{1000}, std::size_t{1}, std::size_t{2}}) {
    SCOPED_TRACE(piece);
    const Answered a = Probe(first, second, GraphicsOption::kAuto, std::nullopt, piece);
    EXPECT_EQ(a.keys, "ab\r\x1b[Ac\x1b[15~\x1bx\x1b[97;5u\x1b");
    EXPECT_EQ(a.features.protocol, PixelProtocol::kKitty);
    EXPECT_TRUE(a.features.kitty_keyboard);
    EXPECT_EQ(a.features.text_area, (PixelSize{640, 416}));
  }
}

TEST(GraphicsProbe, ReadsTheSameHoweverTheInputIsCut) {
  // Replies, keys, and broken or overlong sequences in a fixed random order, fed whole and then
  // cut at random places: the keys passed on and the replies noted must not change.
  const std::string parts[] = {kVt340Da,
                               "\x1b_Gi=31;OK\x1b\\",
                               "\x1b[4;416;640t",
                               "\x1b[?2;0;640;416S",
                               "\x1b[?2026;2$y",
                               "\x1b[?1u",
                               "x",
                               "\r",
                               "\x1b[A",
                               "\x1bO",
                               "\x1b[97;5u",
                               "\x1b[12",
                               "\x1b",
                               std::string(300, '1'),
                               "\x1b[" + std::string(300, ';') + "c",
                               "\x1b_" + std::string(300, 'G'),
                               "\xc3\xa9"};
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1103515245U + 12345U;
    return (seed >> 8) % bound;
  };
  for (int round = 0; round < 50; ++round) {
    std::string input;
    for (int i = 0; i < 20; ++i) input += parts[next(std::size(parts))];
    ReplyReader whole;
    std::string whole_keys;
    whole.Feed(input, whole_keys);
    whole.Flush(whole_keys);
    ReplyReader cut;
    std::string cut_keys;
    for (std::size_t at = 0; at < input.size();) {
      const std::size_t piece = 1 + next(40);
      cut.Feed(std::string_view(input).substr(at, piece), cut_keys);
      at += piece;
    }
    cut.Flush(cut_keys);
    SCOPED_TRACE(round);
    EXPECT_EQ(cut_keys, whole_keys);
    EXPECT_EQ(cut.replies().device_attribute_replies, whole.replies().device_attribute_replies);
    EXPECT_EQ(cut.replies().kitty_graphics_ok, whole.replies().kitty_graphics_ok);
    EXPECT_EQ(cut.replies().text_area, whole.replies().text_area);
    EXPECT_EQ(cut.replies().sixel_area, whole.replies().sixel_area);
    EXPECT_EQ(cut.replies().synchronized_output, whole.replies().synchronized_output);
    EXPECT_EQ(cut.replies().kitty_keyboard, whole.replies().kitty_keyboard);
  }
}

TEST(GraphicsProbe, CountsTheSentinelAndDropsOtherStringReplies) {
  ReplyReader reader;
  std::string keys;
  reader.Feed(kVt340Da, keys);
  EXPECT_EQ(reader.replies().device_attribute_replies, 1);
  // An OSC (BEL- or ST-ended) and a DCS are replies to something else: dropped whole.
  reader.Feed("\x1b]11;rgb:0000/0000/0000\a\x1bP1$r0m\x1b\\\x1b]10;x\x1b\\", keys);
  reader.Feed(kXtermDa, keys);
  EXPECT_EQ(keys, "");
  EXPECT_EQ(reader.replies().device_attribute_replies, 2);
  // The first answer's parameters are the ones kept.
  EXPECT_EQ(reader.replies().device_attributes,
            (std::vector<int>{63, 1, 2, 4, 6, 9, 15, 16, 22, 28}));
}

TEST(GraphicsProbe, AForcedProtocolSkipsDetectionButNeedsASize) {
  struct Forced {
    GraphicsOption option;
    std::string second;
    std::optional<PixelSize> winsize;
    PixelProtocol protocol;
    std::optional<PixelSize> area;
  };
  const Forced cases[] = {
      {GraphicsOption::kSixel, std::string("\x1b[4;416;640t") + kXtermDa, std::nullopt,
       PixelProtocol::kSixel, PixelSize{640, 416}},
      {GraphicsOption::kKitty, kXtermDa, PixelSize{800, 600}, PixelProtocol::kKitty,
       PixelSize{800, 600}},
      {GraphicsOption::kKitty, kXtermDa, std::nullopt, PixelProtocol::kNone, std::nullopt},
      // Off: neither a kitty OK nor sixel in DA1 turns the pixels on.
      {GraphicsOption::kOff, std::string("\x1b_Gi=31;OK\x1b\\\x1b[4;416;640t") + kVt340Da,
       PixelSize{640, 416}, PixelProtocol::kNone, std::nullopt},
  };
  for (const Forced& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.option));
    const Answered a = Probe(kXtermDa, c.second, c.option, c.winsize);
    EXPECT_EQ(a.features.protocol, c.protocol);
    EXPECT_EQ(a.features.text_area, c.area);
  }
}

TEST(GraphicsProbe, BelievesNoPixelSizeBeyondTheBound) {
  // Sizes above 32,767 pixels on a side are bogus, from the terminal or the kernel: the size is
  // as though untold. Each answer is still taken out whole, never typed.
  struct Hostile {
    const char* what;
    GraphicsOption option;
    std::string second;
    std::optional<PixelSize> winsize;
    PixelProtocol protocol;
    std::optional<PixelSize> area;
  };
  const std::string kitty_ok = "\x1b_Gi=31;OK\x1b\\";
  const Hostile cases[] = {
      {"14 t of 2^31 - 1", GraphicsOption::kAuto,
       kitty_ok + "\x1b[4;2147483647;2147483647t" + kXtermDa, std::nullopt, PixelProtocol::kNone,
       std::nullopt},
      {"XTSMGRAPHICS of 2^31 - 1", GraphicsOption::kAuto,
       "\x1b[?2;0;2147483647;2147483647S" + std::string(kVt340Da), std::nullopt,
       PixelProtocol::kNone, std::nullopt},
      {"a number beyond an int", GraphicsOption::kKitty,
       "\x1b[4;99999999999999999999;5t" + std::string(kXtermDa), std::nullopt, PixelProtocol::kNone,
       std::nullopt},
      {"one side bogus", GraphicsOption::kKitty, "\x1b[4;416;32768t" + std::string(kXtermDa),
       std::nullopt, PixelProtocol::kNone, std::nullopt},
      {"the largest believed", GraphicsOption::kKitty,
       "\x1b[4;32767;32767t" + std::string(kXtermDa), std::nullopt, PixelProtocol::kKitty,
       PixelSize{32767, 32767}},
      // A bogus answer is no answer: the kernel's fields, where believable, are used instead.
      {"bogus answer, kernel's fields", GraphicsOption::kKitty,
       "\x1b[4;2147483647;2147483647t" + std::string(kXtermDa), PixelSize{1280, 832},
       PixelProtocol::kKitty, PixelSize{1280, 832}},
      {"kernel's fields of 65,535", GraphicsOption::kKitty, kXtermDa, PixelSize{65535, 65535},
       PixelProtocol::kNone, std::nullopt},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.what);
    const Answered a = Probe(kVt340Da, c.second, c.option, c.winsize);
    EXPECT_EQ(a.features.protocol, c.protocol);
    EXPECT_EQ(a.features.text_area, c.area);
    EXPECT_EQ(a.keys, "");
  }
}

TEST(GraphicsProbe, OffAsksNothingAboutGraphics) {
  const std::string off = FurtherQueries(GraphicsOption::kOff);
  EXPECT_EQ(off.find("\x1b_G"), std::string::npos);
  EXPECT_EQ(off.find("\x1b[14t"), std::string::npos);
  EXPECT_EQ(off.find('S'), std::string::npos);
  const std::string forced = FurtherQueries(GraphicsOption::kSixel);
  EXPECT_EQ(forced.find("\x1b_G"), std::string::npos) << "no protocol detection";
  EXPECT_NE(forced.find("\x1b[14t"), std::string::npos) << "but the pixel size";
  EXPECT_NE(forced.find("\x1b[?2;1;0S"), std::string::npos);
  const std::string detect = FurtherQueries(GraphicsOption::kAuto);
  EXPECT_NE(detect.find("\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"), std::string::npos);
  for (const std::string& q : {off, forced, detect}) {
    EXPECT_TRUE(q.ends_with("\x1b[c")) << "closed by DA1, the sentinel";
    EXPECT_NE(q.find("\x1b[?u"), std::string::npos);
    EXPECT_NE(q.find("\x1b[?2026$p"), std::string::npos);
    EXPECT_EQ(q.find("\x1b[6n"), std::string::npos) << "REP is checked in the first queries";
  }
}

TEST(GraphicsProbe, RepeatIsUsedOnlyWhereTheCursorMovedPastTheRepeatedCharacters) {
  // After x at column 1 of row 2 and REP 2 the cursor stands at column 4 only if the x was
  // repeated: at 2 where REP was ignored, and a CPR that never came, or came for another place,
  // is no evidence either.
  struct Case {
    const char* name;
    std::string cpr;
    bool repeat;
  };
  const Case cases[] = {{"repeated", "\x1b[2;4R", true},
                        {"ignored", "\x1b[2;2R", false},
                        {"repeated once only", "\x1b[2;3R", false},
                        {"no answer", "", false},
                        {"a report from another row", "\x1b[7;4R", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyReader reader;
    std::string keys;
    reader.Feed("\x1b[?62;22c" + c.cpr + "\x1b[?62;22c", keys);
    reader.Flush(keys);
    EXPECT_EQ(
        Decide(reader.replies(), GraphicsOption::kOff, std::nullopt).repeats != Repeats::kNone,
        c.repeat);
  }
}

TEST(GraphicsProbe, ParsesTheOptionsNames) {
  EXPECT_EQ(ParseGraphicsOption("auto"), GraphicsOption::kAuto);
  EXPECT_EQ(ParseGraphicsOption("sixel"), GraphicsOption::kSixel);
  EXPECT_EQ(ParseGraphicsOption("kitty"), GraphicsOption::kKitty);
  EXPECT_EQ(ParseGraphicsOption("off"), GraphicsOption::kOff);
  EXPECT_EQ(ParseGraphicsOption("Sixel"), std::nullopt);
  EXPECT_EQ(ParseGraphicsOption(""), std::nullopt);
}

struct Fit {
  PixelSize area;
  int rows;
  std::optional<Scale> scale;
};

TEST(PictureFit, KeepsOneCellRowFreeAndUsesTheWindowsRule) {
  const Fit cases[] = {
      // 80 x 26 cells of 8 x 16: 400 rows usable; of 1 x 1 and 1 x 2, 1 x 2 is nearer 4:3.
      {{640, 416}, 26, Scale{1, 2}},
      // 80 x 25 of 8 x 16: 384 usable, 1 x 2 no longer fits; 1 x 1 is nearest 4:3.
      {{640, 400}, 25, Scale{1, 1}},
      // Twice as large a cell: 2 x 5 no longer fits, 2 x 4 (1.6) is nearer 4:3 than 1 x 3.
      {{1280, 832}, 26, Scale{2, 4}},
      // Room for 1000 rows: 2 x 5 (1280 x 1000) lies within 10% of 4:3 and is the largest such.
      {{1280, 1040}, 26, Scale{2, 5}},
      // Too narrow, or too low once the last row is kept free.
      {{639, 416}, 26, std::nullopt},
      {{640, 200}, 25, std::nullopt},
      // 26 rows of 8 leave exactly the 200 rows the picture needs.
      {{640, 208}, 26, Scale{1, 1}},
      {{640, 416}, 1, std::nullopt},
  };
  for (const Fit& c : cases) {
    SCOPED_TRACE(std::to_string(c.area.width_px) + "x" + std::to_string(c.area.height_px));
    EXPECT_EQ(FitPicture(c.area, c.rows, 640, 200), c.scale);
  }
}

TEST(PictureFit, NoPictureBeyond8K) {
  // A believed but huge area counts as 7680 x 4320 for the factors: 9 x 21 (5760 x 4200) is the
  // largest within 10% of 4:3 there (sy between 2.18 and 2.64 times sx, sy at most 21).
  const Fit cases[] = {
      {{20000, 20000}, 26, Scale{9, 21}},
      {{32767, 32767}, 1000, Scale{9, 21}},
      // 8K itself, with a row of 4320 / 54 = 80 kept free: 4240 rows, still 21 factors.
      {{7680, 4320}, 54, Scale{9, 21}},
  };
  for (const Fit& c : cases) {
    SCOPED_TRACE(std::to_string(c.area.width_px) + "x" + std::to_string(c.area.height_px));
    EXPECT_EQ(FitPicture(c.area, c.rows, 640, 200), c.scale);
  }
  EXPECT_EQ(UsableArea({20000, 20000}, 26, std::nullopt), (PixelSize{7680, 4320}));
}

TEST(PictureFit, UsesAllButTheLastCellRowWithinTheLimit) {
  struct Usable {
    PixelSize area;
    int rows;
    std::optional<PixelSize> limit;
    PixelSize usable;
  };
  const Usable cases[] = {
      // 26 rows of 16: the last one kept free.
      {{640, 416}, 26, std::nullopt, {640, 400}},
      // A terminal's cap on its largest image: below both sides, then below the height alone.
      {{1920, 1080}, 54, PixelSize{1000, 1000}, {1000, 1000}},
      {{600, 480}, 30, PixelSize{1000, 300}, {600, 300}},
      // A cap larger than the usable part changes nothing.
      {{800, 480}, 30, PixelSize{800, 480}, {800, 464}},
  };
  for (const Usable& c : cases) {
    SCOPED_TRACE(std::to_string(c.area.width_px) + "x" + std::to_string(c.area.height_px) + " in " +
                 std::to_string(c.rows) + " rows");
    EXPECT_EQ(UsableArea(c.area, c.rows, c.limit), c.usable);
  }
}

TEST(PictureFit, StaysWithinTheLargestSixelImage) {
  // 1920 x 1080 in 54 rows of 20: 1060 rows usable, where 2 x 5 (1280 x 1000) lies within 10%
  // of 4:3. A terminal that takes sixel images of at most 1000 x 1000 leaves 1 x 1 to 1 x 5, of
  // which 1 x 2 (1.6) comes nearest 4:3 (1 x 3 gives 1.07).
  EXPECT_EQ(FitPicture({1920, 1080}, 54, 640, 200), (Scale{2, 5}));
  EXPECT_EQ(FitPicture({1920, 1080}, 54, 640, 200, PixelSize{1000, 1000}), (Scale{1, 2}));
  EXPECT_EQ(FitPicture({1920, 1080}, 54, 640, 200, PixelSize{600, 1000}), std::nullopt);
  // From the replies: xterm answers 14 t and XTSMGRAPHICS; the limit goes with sixel only.
  ReplyReader reader;
  std::string keys;
  reader.Feed(std::string(kVt340Da) + "\x1b[4;1080;1920t\x1b[?2;0;1000;1000S", keys);
  const TerminalFeatures sixel = Decide(reader.replies(), GraphicsOption::kAuto, std::nullopt);
  EXPECT_EQ(sixel.text_area, (PixelSize{1920, 1080}));
  EXPECT_EQ(sixel.image_limit, (PixelSize{1000, 1000}));
  const TerminalFeatures kitty = Decide(reader.replies(), GraphicsOption::kKitty, std::nullopt);
  EXPECT_EQ(kitty.image_limit, std::nullopt);
}

// Plays the REP check on a row of a terminal that repeats `repeats`: where the cursor stood at
// each DSR 6, and what the first columns show afterwards. Knows CUP, UTF-8 text, REP, ECH, DSR.
struct CheckPlayed {
  std::vector<std::pair<int, int>> at;  // at DSR 6
  std::string shown;                    // row kRepeatCheckRow's first 10 columns at the end
  bool other = false;                   // anything else was sent
};

CheckPlayed Play(std::string_view bytes, Repeats repeats) {
  CheckPlayed out;
  int row = 1, column = 1;
  std::string last;                        // the character just written
  std::vector<std::string> line(10, ".");  // what stood there before
  auto put = [&](const std::string& ch) {
    if (row == kRepeatCheckRow && column <= 10) line[column - 1] = ch;
    ++column;
  };
  for (std::size_t i = 0; i < bytes.size();) {
    if (bytes[i] != '\x1b') {
      const auto b = static_cast<unsigned char>(bytes[i]);
      const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      last = std::string(bytes.substr(i, length));
      put(last);
      i += length;
      continue;
    }
    std::size_t end = i + 2;
    while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
    const std::string parameters(bytes.substr(i + 2, end - i - 2));
    const char final = bytes[end];
    const int n = parameters.empty() ? 1 : std::atoi(parameters.c_str());
    if (final == 'H') {
      row = parameters.empty() ? 1 : std::atoi(parameters.c_str());
      const std::size_t semicolon = parameters.find(';');
      column = semicolon == std::string::npos ? 1 : std::atoi(parameters.c_str() + semicolon + 1);
    } else if (final == 'b') {
      const bool repeated =
          repeats == Repeats::kAll || (repeats == Repeats::kAscii && last.size() == 1);
      for (int k = 0; k < n && repeated && !last.empty(); ++k) put(last);
    } else if (final == 'X') {
      for (int k = 0; k < n; ++k) {
        if (row == kRepeatCheckRow && column + k <= 10) line[column + k - 1] = " ";
      }
    } else if (final == 'n' && parameters == "6") {
      out.at.emplace_back(row, column);
    } else {
      out.other = true;
    }
    last.clear();
    i = end + 1;
  }
  for (const std::string& cell : line) out.shown += cell;
  return out;
}

// The answers a terminal gives to the check's DSR 6 queries.
std::string Answers(const CheckPlayed& played) {
  std::string out;
  for (const auto& [row, column] : played.at) {
    out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "R";
  }
  return out;
}

TEST(GraphicsProbe, TheRepeatCheckSeesWhatTheTerminalRepeatsAndLeavesNoMark) {
  const std::string shade = "\xe2\x96\x91";  // ░ in UTF-8
  struct Case {
    const char* what;
    std::string wide_mark;
    Repeats terminal;  // what the terminal repeats
    std::vector<std::pair<int, int>> at;
    Repeats seen;
  };
  // The marks from column 1: x and its two repeats, then the wide mark and its two.
  const std::vector<Case> cases = {
      {"REP for all", shade, Repeats::kAll, {{2, 4}, {2, 7}}, Repeats::kAll},
      {"REP for ASCII only", shade, Repeats::kAscii, {{2, 4}, {2, 5}}, Repeats::kAscii},
      {"no REP", shade, Repeats::kNone, {{2, 2}, {2, 3}}, Repeats::kNone},
      {"an ASCII locale: one mark", "", Repeats::kAll, {{2, 4}}, Repeats::kAscii},
      {"an ASCII locale, no REP", "", Repeats::kNone, {{2, 2}}, Repeats::kNone},
  };
  for (const Case& c : cases) {
    const std::string check = RepeatCheck(c.wide_mark);
    EXPECT_EQ(FirstQueries(c.wide_mark), check + "\x1b[c") << "closed by DA1";
    const CheckPlayed played = Play(check, c.terminal);
    EXPECT_FALSE(played.other) << c.what;
    EXPECT_EQ(played.at, c.at) << c.what;
    // What it drew is erased again, and nothing beyond it.
    const std::size_t drawn = c.wide_mark.empty() ? 3 : 6;
    EXPECT_EQ(played.shown, std::string(drawn, ' ') + std::string(10 - drawn, '.')) << c.what;
    const Answered a = Probe(Answers(played) + kXtermDa, "", GraphicsOption::kOff);
    EXPECT_EQ(a.features.repeats, c.seen) << c.what;
  }
}

TEST(GraphicsProbe, RepeatIsUsedOnlyWhereTheCheckSawItWork) {
  struct Case {
    const char* terminal;
    std::string first;  // the answers to FirstQueries with a wide mark
    Repeats repeats;
    std::string keys;  // what passes on as typed
  };
  const Case cases[] = {
      {"tmux: ASCII only, a VT100's DA1", std::string("\x1b[2;4R\x1b[2;5R") + kTmuxDa,
       Repeats::kAscii, ""},
      {"a VT220 class terminal with REP", std::string("\x1b[2;4R\x1b[2;7R") + kKittyDa,
       Repeats::kAll, ""},
      {"no REP: the cursor one after each mark", std::string("\x1b[2;2R\x1b[2;3R") + kXtermDa,
       Repeats::kNone, ""},
      {"REP counted one short", std::string("\x1b[2;3R\x1b[2;5R") + kXtermDa, Repeats::kNone, ""},
      {"REP counted one over", std::string("\x1b[2;5R\x1b[2;9R") + kXtermDa, Repeats::kNone, ""},
      {"the wide mark counted one over", std::string("\x1b[2;4R\x1b[2;8R") + kXtermDa,
       Repeats::kAscii, ""},
      {"another row", std::string("\x1b[3;4R\x1b[3;7R") + kXtermDa, Repeats::kNone, ""},
      {"only the wide mark's answer", std::string("\x1b[2;7R") + kXtermDa, Repeats::kNone, ""},
      {"no position answered", kXtermDa, Repeats::kNone, ""},
      {"an answer with no numbers", std::string("\x1b[R") + kXtermDa, Repeats::kNone, "\x1b[R"},
      // Row 1 is a modified F3 (Shift+Alt here), typed meanwhile: a key, not an answer.
      {"Shift+Alt+F3 typed", std::string("\x1b[1;4R") + kXtermDa, Repeats::kNone, "\x1b[1;4R"},
      {"Shift+Alt+F3 and the answers", std::string("\x1b[2;4R\x1b[1;4R\x1b[2;7R") + kXtermDa,
       Repeats::kAll, "\x1b[1;4R"},
      {"nothing answered", "", Repeats::kNone, ""},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{1000}}) {
      const Answered a = Probe(c.first, "", GraphicsOption::kOff, std::nullopt, piece);
      EXPECT_EQ(a.features.repeats, c.repeats) << c.terminal;
      EXPECT_EQ(a.keys, c.keys) << c.terminal;
    }
  }
}

}  // namespace
}  // namespace display::terminal
