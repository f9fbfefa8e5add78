// What the encoder sends to terminals of several descriptions, read from the system's own
// terminfo entries: only the controls an entry has, only the colours it has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/frontends/terminal/screen_encoder.h"
#include "display/frontends/terminal/terminfo.h"
#include "display/machine.h"

namespace display::terminal {
namespace {

// One control sequence of the output: CSI, its parameter bytes, intermediates and final byte.
struct Sequence {
  std::string parameters;
  std::string intermediates;
  char final = 0;
};

// The CSI sequences in bytes; any other escape is recorded with final '?'.
std::vector<Sequence> SequencesIn(std::string_view bytes) {
  std::vector<Sequence> found;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') continue;
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      found.push_back({"", std::string(bytes.substr(i + 1, 1)), '?'});
      continue;
    }
    Sequence s;
    std::size_t k = i + 2;
    while (k < bytes.size() && bytes[k] >= 0x30 && bytes[k] <= 0x3F) s.parameters += bytes[k++];
    while (k < bytes.size() && bytes[k] >= 0x20 && bytes[k] <= 0x2F) s.intermediates += bytes[k++];
    if (k < bytes.size()) s.final = bytes[k];
    found.push_back(s);
    i = k;
  }
  return found;
}

std::vector<int> SgrNumbers(const std::vector<Sequence>& sequences) {
  std::vector<int> numbers;
  for (const Sequence& s : sequences) {
    if (s.final != 'm') continue;
    std::string number;
    for (char c : s.parameters + ";") {
      if (c == ';') {
        numbers.push_back(number.empty() ? 0 : std::stoi(number));
        number.clear();
      } else {
        number += c;
      }
    }
  }
  return numbers;
}

// A session's output: text in every colour, bright and blinking, a visible underline cursor,
// then a hidden one, then the terminal given back.
std::string SessionOn(const TerminalProfile& profile) {
  Machine m;
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) m.SetCell(1 + fg, 1 + bg, 'x', std::uint8_t(bg * 16 + fg));
  }
  m.SetCell(20, 1, 'B', 0x9E);
  m.cursor.visible = true;
  m.cursor.row = 22;
  m.cursor.column = 5;
  m.cursor.start_line = 6;
  m.cursor.stop_line = 7;
  ScreenEncoder encoder(profile);
  std::string out = encoder.Encode(m);
  m.cursor.visible = false;
  m.SetCell(21, 1, 'y', 0x07);
  out += encoder.Encode(m);
  out += encoder.Restore(25, 1);
  return out;
}

TEST(TerminalProfile, EntriesAsTerminfoDescribesThem) {
  // The system's entries: the Linux console has the cursor's visibility but not its shape and 8
  // colours; the VT100 neither cursor control and no colour; "ansi" 8 colours and no cursor
  // control; xterm's 256-colour entry all of them.
  struct Row {
    const char* term;
    bool visibility, shape;
    int colors;
    bool bce;
  };
  const std::vector<Row> rows = {
      {"linux", true, false, 8, true},
      {"vt100", false, false, -1, false},
      {"ansi", false, false, 8, false},
      {"xterm-256color", true, true, 256, true},
  };
  for (const Row& r : rows) {
    const TerminfoEntry entry = QueryTerminfoFor(r.term);
    ASSERT_TRUE(entry.known) << r.term;
    EXPECT_EQ(entry.cursor_visibility, r.visibility) << r.term;
    EXPECT_EQ(entry.cursor_shape, r.shape) << r.term;
    EXPECT_EQ(entry.colors, r.colors) << r.term;
    EXPECT_EQ(entry.bce, r.bce) << r.term;
    EXPECT_FALSE(entry.rgb) << r.term;
  }
  EXPECT_FALSE(QueryTerminfoFor("telskar-no-such-terminal").known);
}

TEST(TerminalProfile, OnlyTheControlsAndColoursTheEntryHas) {
  enum class Colours { kNone, kEight, kSixteen, kTrue };
  struct Row {
    const char* term;
    const char* colorterm;
    bool visibility, shape;
    Colours colours;
  };
  const std::vector<Row> rows = {
      {"linux", "", true, false, Colours::kEight},
      {"vt100", "", false, false, Colours::kNone},
      {"ansi", "", false, false, Colours::kEight},
      {"telskar-no-such-terminal", "", false, false, Colours::kEight},
      {"telskar-no-such-terminal", "truecolor", false, false, Colours::kTrue},
      {"xterm-256color", "", true, true, Colours::kSixteen},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.term) + " COLORTERM=" + r.colorterm);
    const TerminalProfile profile = ProfileFor(QueryTerminfoFor(r.term), r.colorterm);
    EXPECT_FALSE(profile.synchronized_output);
    const std::vector<Sequence> sequences = SequencesIn(SessionOn(profile));
    int shapes = 0, visibility = 0, other_private = 0;
    for (const Sequence& s : sequences) {
      EXPECT_NE(s.final, '?') << "an escape other than CSI";
      if (s.intermediates == " " && s.final == 'q') ++shapes;
      if (s.parameters == "?25" && (s.final == 'h' || s.final == 'l')) {
        ++visibility;
      } else if (!s.parameters.empty() && s.parameters[0] == '?') {
        ++other_private;
      }
    }
    EXPECT_EQ(shapes > 0, r.shape) << shapes << " cursor shapes";
    EXPECT_EQ(visibility > 0, r.visibility) << visibility << " cursor visibility changes";
    EXPECT_EQ(other_private, 0);
    // Colours: 30-37/40-47 for eight, and 90-97/100-107 only with sixteen; 38;2 for 24-bit.
    const std::vector<int> sgr = SgrNumbers(sequences);
    bool eight = false, bright = false, direct = false, bold = false;
    for (std::size_t k = 0; k < sgr.size(); ++k) {
      const int p = sgr[k];
      if ((p == 38 || p == 48) && k + 1 < sgr.size() && sgr[k + 1] == 2) {
        direct = true;
        k += 4;
        continue;
      }
      eight |= (p >= 30 && p <= 37) || (p >= 40 && p <= 47);
      bright |= (p >= 90 && p <= 97) || (p >= 100 && p <= 107);
      bold |= p == 1;
    }
    EXPECT_EQ(eight, r.colours == Colours::kEight || r.colours == Colours::kSixteen);
    EXPECT_EQ(bright, r.colours == Colours::kSixteen);
    EXPECT_EQ(direct, r.colours == Colours::kTrue);
    // Where the intense colours are not sent, they show as bold.
    EXPECT_EQ(bold, r.colours == Colours::kEight || r.colours == Colours::kNone);
  }
}

TEST(TerminalProfile, EightColoursShowIntensityAsBold) {
  // PC colour 14 (yellow) on 1 (blue): the terminal's 3 (yellow) bold on its 4 (blue); PC 8
  // (grey) on 0: bold black; 7 on 0 plain.
  struct Row {
    std::uint8_t attribute;
    int foreground, background;
    bool bold;
  };
  const std::vector<Row> rows = {
      {0x1E, 6, 1, true}, {0x08, 0, 0, true}, {0x07, 7, 0, false}, {0x4C, 4, 4, true}};
  for (const Row& r : rows) {
    const CellStyle style = StyleFor(r.attribute, Adapter::kCga, ColorDepth::kEight);
    EXPECT_EQ(style.foreground, r.foreground) << int{r.attribute};
    EXPECT_EQ(style.background, r.background) << int{r.attribute};
    EXPECT_EQ(style.bold, r.bold) << int{r.attribute};
  }
  EXPECT_EQ(
      SgrChange(CellStyle{}, StyleFor(0x1E, Adapter::kCga, ColorDepth::kEight), ColorDepth::kEight),
      "1;33;44");
}

TEST(TerminalProfile, SynchronizedOutputOnlyOnceTheTerminalSaidItHasIt) {
  Machine m;
  m.cursor.visible = false;
  m.SetCell(1, 1, 'a', 0x07);
  ScreenEncoder encoder(TerminalProfile{});
  const std::string first = encoder.Encode(m);
  EXPECT_EQ(first.find("\x1b[?2026"), std::string::npos);
  encoder.set_synchronized_output(true);
  m.SetCell(1, 2, 'b', 0x07);
  const std::string second = encoder.Encode(m);
  EXPECT_EQ(second.rfind("\x1b[?2026h", 0), 0u);
  EXPECT_EQ(second.substr(second.size() - 8), "\x1b[?2026l");
}

TEST(TerminalProfile, ACursorThatCannotBeHiddenWaitsInTheLastCell) {
  Machine m;
  m.cursor.visible = false;
  m.SetCell(3, 3, 'z', 0x07);
  ScreenEncoder encoder(ProfileFor(QueryTerminfoFor("vt100"), ""));
  const std::string frame = encoder.Encode(m);
  EXPECT_EQ(frame.substr(frame.size() - 8), "\x1b[25;80H");
}

}  // namespace
}  // namespace display::terminal
