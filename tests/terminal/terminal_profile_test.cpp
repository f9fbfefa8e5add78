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

TEST(TerminalProfile, CursorControlsAreTheEntrysOwnStrings) {
  // As the system's entries spell them (infocmp): xterm's cnorm stops the blinking too, the
  // console's civis and cnorm set its cursor's size; tmux has Ss and Se; ansi and an unknown name
  // have none, so nothing hides a cursor there that could not be shown again. The mouse reports
  // are switched off only where the entry has kmous.
  struct Row {
    const char* term;
    CursorControls controls;
    bool reports_off;
  };
  const std::vector<Row> rows = {
      {"xterm-256color",
       {"\x1b[?25l", "\x1b[?12l\x1b[?25h", "\x1b[1 q", "\x1b[3 q", "\x1b[2 q"},
       true},
      {"linux", {"\x1b[?25l\x1b[?1c", "\x1b[?25h\x1b[?0c", "", "", ""}, true},
      {"tmux-256color",
       {"\x1b[?25l", "\x1b[34h\x1b[?25h", "\x1b[1 q", "\x1b[3 q", "\x1b[2 q"},
       true},
      {"vt220", {"\x1b[?25l", "\x1b[?25h", "", "", ""}, false},
      {"ansi", {}, false},
      {"vt100", {}, false},
      {"telskar-no-such-terminal", {}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.term);
    const TerminfoEntry entry = QueryTerminfoFor(r.term);
    const CursorControls c = CursorControls::From(entry);
    EXPECT_EQ(c.hide, r.controls.hide);
    EXPECT_EQ(c.show, r.controls.show);
    EXPECT_EQ(c.block, r.controls.block);
    EXPECT_EQ(c.underline, r.controls.underline);
    EXPECT_EQ(c.normal, r.controls.normal);
    EXPECT_EQ(ReportsOff(entry).empty(), !r.reports_off);
  }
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
    const TerminfoEntry entry = QueryTerminfoFor(r.term);
    const TerminalProfile profile = ProfileFor(entry, r.colorterm);
    EXPECT_FALSE(profile.synchronized_output);
    const std::string session = SessionOn(profile);
    const std::vector<Sequence> sequences = SequencesIn(session);
    // The cursor controls go out in the entry's own strings (xterm's cnorm also stops the
    // blinking, the console's civis also sets its cursor's size); no private mode beyond those.
    const std::vector<Sequence> allowed =
        SequencesIn(entry.civis + entry.cnorm + entry.ss_block + entry.ss_underline + entry.se);
    const auto is_allowed = [&allowed](const Sequence& s) {
      for (const Sequence& a : allowed) {
        if (a.parameters == s.parameters && a.intermediates == s.intermediates &&
            a.final == s.final) {
          return true;
        }
      }
      return false;
    };
    int shapes = 0, other_private = 0;
    for (const Sequence& s : sequences) {
      EXPECT_NE(s.final, '?') << "an escape other than CSI";
      if (s.intermediates == " " && s.final == 'q') ++shapes;
      if (!s.parameters.empty() && s.parameters[0] == '?' && !is_allowed(s)) ++other_private;
    }
    EXPECT_EQ(shapes > 0, r.shape) << shapes << " cursor shapes";
    const bool hidden = r.visibility && session.find(entry.civis) != std::string::npos;
    const bool shown = r.visibility && session.find(entry.cnorm) != std::string::npos;
    EXPECT_EQ(hidden && shown, r.visibility);
    EXPECT_EQ(profile.cursor.visibility(), r.visibility);
    if (!r.visibility) EXPECT_EQ(session.find("\x1b[?25"), std::string::npos) << "DECTCEM";
    if (r.shape) {
      // The session's underline cursor, then the terminal's own shape given back.
      EXPECT_NE(session.find(entry.ss_underline), std::string::npos);
      EXPECT_NE(session.rfind(entry.se), std::string::npos);
    }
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
  EXPECT_EQ(second.rfind("\x1b[?2026h", 0), 0U);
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
