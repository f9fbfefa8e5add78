// The least bytes a terminal must be sent to show each screen of the terminal driver's run, from
// the screen before it: a lower bound that no encoder writing the changed cells in reading order
// can go under, found by a shortest path over the cells (where the cursor stands, the colours it
// writes in, and whether a wrap is pending after column 80).
//
// What such an encoder may send, at its fewest bytes: a character for a cell (its UTF-8 bytes;
// it moves the cursor on, across the end of a row too); the colour changes (SGR: 24-bit colours,
// or the 16 standard colours' codes, and blink on or off; several in one sequence); the cursor
// moves CUP, CHA, VPA, CUF, CUB, CUD, CUU with their shortest parameters, and CR, LF and BS, one
// byte each, alone or one vertical and one horizontal together; and, where the terminal erases in
// its current background (bce), ECH, EL and ED to the end of the screen. It may write a cell
// again that is already right, if that is cheaper than moving over it. A blank keeps the
// foreground it was written or erased in (a block cursor over it shows it). A screen the program
// cleared in between is drawn on a terminal cleared with its own erase of the display (CSI 2 J),
// whose blanks have the terminal's own foreground, which no palette cell has, or (bce) in the
// colours of any blank of the screen, at the cost of their background's SGR; the first screen
// likewise. A frame starts
// with any colours and the cursor anywhere (what the frame before left is not counted against
// it); it ends with the cursor on the program's cursor when that shows, and with the cursor
// shown or hidden as the program's is (CSI ? 25 h or l, when that changed). Not counted: the
// frame's brackets (synchronized output), which a terminal does not need.
//
//   frame_bounds          the screens and their bounds as JSON, for bench/terminal_bench.py
//   frame_bounds --check  the same run, checked for sense only (the bench-build ctest)
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "bench/screens.h"
#include "display/cp437.h"
#include "display/palette.h"

namespace {

constexpr int kRows = display::kRows;
constexpr int kColumns = display::kColumns;
constexpr int kCells = kRows * kColumns;

// How a cell looks. A blank keeps its foreground too (a block cursor over it shows it), but not
// its blink. Colour -1 is the terminal's own, as its erase of the display leaves it.
struct Look {
  char32_t glyph = U' ';
  int foreground = 7;
  int background = 0;
  bool blink = false;
  friend bool operator==(const Look&, const Look&) = default;
};

Look LookOf(const display::Machine& machine, int row, int column) {
  const std::uint8_t code = machine.CharAt(row, column);
  const std::uint8_t attribute = machine.AttributeAt(row, column);
  Look look;
  look.background = (attribute >> 4) & 0x07;
  look.foreground = attribute & 0x0F;
  if (code == 0 || code == ' ') return look;
  look.glyph = display::Cp437ToUnicode(code);
  look.blink = (attribute & 0x80) != 0;
  return look;
}

bool IsBlank(const Look& look) {
  return look.glyph == U' ';
}

std::size_t Utf8Bytes(char32_t glyph) {
  std::string out;
  display::AppendUtf8(out, glyph);
  return out.size();
}

int Digits(int n) {
  return n < 10 ? 1 : n < 100 ? 2 : 3;
}

// CSI, a count that is left out when it is 1, and the final byte.
int CountedBytes(int n) {
  return 3 + (n == 1 ? 0 : Digits(n));
}

// The terminal the bound is for.
struct Terminal {
  bool true_color = true;  // 38;2;R;G;B, else the 16 standard colours (30-37, 90-97, 40-47)
  bool erase_in_background = true;  // bce
};

// The colours the cursor writes in: foreground 0-15, background 0-7, blink.
struct Pen {
  int foreground = 0;
  int background = 0;
  bool blink = false;
};
constexpr int kPens = 16 * 8 * 2;
Pen PenOf(int index) {
  return Pen{index % 16, (index / 16) % 8, index / 128 != 0};
}

int ColorBytes(int pc, const Terminal& terminal) {
  if (!terminal.true_color) return 2;  // "3x", "9x" or "4x"
  const display::Rgb& c = display::kPalette[static_cast<std::size_t>(pc)];
  return 5 + Digits(c.r) + 1 + Digits(c.g) + 1 + Digits(c.b);  // "38;2;R;G;B"
}

// The bytes of one SGR that turns pen a into pen b; 0 if they are the same.
int SgrBytes(const Pen& a, const Pen& b, const Terminal& terminal) {
  int parameters = 0, bytes = 0;
  if (a.foreground != b.foreground) {
    ++parameters;
    bytes += ColorBytes(b.foreground, terminal);
  }
  if (a.background != b.background) {
    ++parameters;
    bytes += ColorBytes(b.background, terminal);
  }
  if (a.blink != b.blink) {
    ++parameters;
    bytes += b.blink ? 1 : 2;  // "5" or "25"
  }
  return parameters == 0 ? 0 : 3 + bytes + parameters - 1;
}

// The fewest bytes that move the cursor from (r1, c1) to (r2, c2), 1-based.
int MoveBytes(int r1, int c1, int r2, int c2) {
  if (r1 == r2 && c1 == c2) return 0;
  int cup = 3;  // CSI H
  if (c2 != 1)
    cup = 4 + (r2 == 1 ? 0 : Digits(r2)) + Digits(c2);
  else if (r2 != 1)
    cup = 3 + Digits(r2);
  int vertical = 0;
  if (r2 > r1) {
    vertical = std::min({r2 - r1, CountedBytes(r2 - r1), CountedBytes(r2)});  // LF..., CUD, VPA
  } else if (r2 < r1) {
    vertical = std::min(CountedBytes(r1 - r2), CountedBytes(r2));  // CUU, VPA
  }
  int horizontal = 0;
  if (c2 > c1) {
    horizontal = std::min(CountedBytes(c2 - c1), CountedBytes(c2));  // CUF, CHA
  } else if (c2 < c1) {
    horizontal = std::min({c1 - c2, CountedBytes(c1 - c2), CountedBytes(c2)});  // BS..., CUB, CHA
    if (c2 == 1) horizontal = 1;                                                // CR
  }
  return std::min(cup, vertical + horizontal);
}

constexpr int kInfinity = std::numeric_limits<int>::max() / 4;

struct Frame {
  std::array<Look, kCells> before{};
  std::array<Look, kCells> after{};
  bool cursor_shown = false;  // after the frame
  int cursor_row = 1, cursor_column = 1;
  int fixed_bytes = 0;  // the erase of a cleared screen, a change of the cursor's visibility
};

int RowOf(int k) {
  return k / kColumns + 1;
}
int ColumnOf(int k) {
  return k % kColumns + 1;
}

// The shortest path. A state is (k, pen, wrap): the cells before k are done and the cursor
// stands on cell k, or (wrap) after writing the cell before k in column 80, where the terminal
// holds the cursor until the next character.
int LeastBytes(const Frame& f, const Terminal& terminal) {
  std::array<int, kCells + 1> next_dirty{};  // the first changed cell at or after k
  next_dirty[kCells] = kCells;
  for (int k = kCells - 1; k >= 0; --k)
    next_dirty[k] = f.before[k] == f.after[k] ? next_dirty[k + 1] : k;
  // blank_run[k]: the cells from k on in its row that are blanks in the colours of k
  std::array<int, kCells + 1> blank_run{};
  // blank_to_end[k]: every cell from k on is a blank in the colours of k
  std::array<bool, kCells + 1> blank_to_end{};
  blank_to_end[kCells] = true;
  for (int k = kCells - 1; k >= 0; --k) {
    const Look& look = f.after[k];
    const bool blank = IsBlank(look);
    const bool same_as_next = k + 1 < kCells && f.after[k + 1] == look;
    blank_run[k] = !blank ? 0 : (ColumnOf(k) < kColumns && same_as_next ? blank_run[k + 1] + 1 : 1);
    blank_to_end[k] = blank && (k + 1 == kCells || (same_as_next && blank_to_end[k + 1]));
  }
  const auto ending = [&](int row, int column) {
    return f.cursor_shown ? MoveBytes(row, column, f.cursor_row, f.cursor_column) : 0;
  };
  if (next_dirty[0] == kCells) return f.fixed_bytes;

  // cost[k][wrap][pen]
  std::vector<std::array<std::array<int, kPens>, 2>> cost(kCells + 1);
  for (auto& layer : cost) {
    for (auto& row : layer) row.fill(kInfinity);
  }
  int best = kInfinity;
  cost[next_dirty[0]][0].fill(0);  // the frame starts anywhere, in any colours
  std::array<std::array<int, kPens>, kPens> sgr{};
  for (int a = 0; a < kPens; ++a) {
    for (int b = 0; b < kPens; ++b) sgr[a][b] = SgrBytes(PenOf(a), PenOf(b), terminal);
  }
  // Moves from where the cursor stands (row, column) on to the next changed cell at or after
  // `from`, landing on it or on its row's first cell (a CR or an LF away) and writing from there.
  const auto move_on = [&](int row, int column, int from, int pen, int bytes) {
    const int d = next_dirty[from];
    if (d == kCells) {
      best = std::min(best, bytes + ending(row, column));
      return;
    }
    const int row_start = (RowOf(d) - 1) * kColumns;
    for (const int j : {d, std::max(from, row_start)}) {
      int& to = cost[j][0][pen];
      to = std::min(to, bytes + MoveBytes(row, column, RowOf(j), ColumnOf(j)));
    }
  };
  for (int k = 0; k < kCells; ++k) {
    for (int wrap = 0; wrap < 2; ++wrap) {
      auto& here = cost[k][wrap];
      // A colour change first, to any pen.
      std::array<int, kPens> reached = here;
      for (int a = 0; a < kPens; ++a) {
        if (here[a] >= kInfinity) continue;
        for (int b = 0; b < kPens; ++b) reached[b] = std::min(reached[b], here[a] + sgr[a][b]);
      }
      here = reached;
      const int row = wrap ? RowOf(k - 1) : RowOf(k);
      const int column = wrap ? kColumns : ColumnOf(k);
      const Look& look = f.after[k];
      const bool changed = !(f.before[k] == look);
      for (int p = 0; p < kPens; ++p) {
        const int c = here[p];
        if (c >= kInfinity) continue;
        const Pen pen = PenOf(p);
        // Write the cell: in its own colours (a blank in any blink).
        const bool fits = pen.foreground == look.foreground && pen.background == look.background &&
                          (IsBlank(look) || pen.blink == look.blink);
        if (fits && look.background >= 0) {
          const int bytes = c + static_cast<int>(Utf8Bytes(look.glyph));
          if (k + 1 == kCells) {
            best = std::min(best, bytes + ending(kRows, kColumns));
          } else {
            int& to = cost[k + 1][ColumnOf(k) == kColumns ? 1 : 0][p];
            to = std::min(to, bytes);
          }
        }
        // Leave an unchanged cell as it is: move on to the next change.
        if (!changed) move_on(row, column, k + 1, p, c);
        // Erase blanks of the pen's colours from here, the cursor staying here.
        if (terminal.erase_in_background && IsBlank(look) && pen.foreground == look.foreground &&
            pen.background == look.background) {
          if (blank_to_end[k]) best = std::min(best, c + 3 + ending(row, column));  // CSI J
          for (int n = 1; n <= blank_run[k]; ++n) {
            const bool to_row_end = ColumnOf(k) + n - 1 == kColumns;
            const int erase = to_row_end ? std::min(3, CountedBytes(n)) : CountedBytes(n);
            move_on(RowOf(k), ColumnOf(k), k + n, p, c + erase);
          }
        }
      }
    }
  }
  return f.fixed_bytes + best;
}

// Whether a terminal shows the machine's cursor: it is on, and starts within the cell's scan lines.
bool CursorShown(const display::Machine& machine) {
  const int cell_lines = display::IsColor(machine.adapter()) ? 8 : 14;
  return machine.cursor.visible && machine.cursor.start_line < cell_lines;
}

// The bound of the frame from `before` (nullptr: a cleared terminal) to `after`.
int Bound(const display::Machine* before, const display::Machine& after, const Terminal& terminal,
          bool cursor_shown_before) {
  Frame f;
  f.cursor_shown = CursorShown(after);
  f.cursor_row = after.cursor.row;
  f.cursor_column = std::min(after.cursor.column, kColumns);
  if (f.cursor_shown != cursor_shown_before) f.fixed_bytes += 6;  // CSI ? 25 h or l
  for (int k = 0; k < kCells; ++k) f.after[k] = LookOf(after, RowOf(k), ColumnOf(k));
  if (before != nullptr) {
    for (int k = 0; k < kCells; ++k) f.before[k] = LookOf(*before, RowOf(k), ColumnOf(k));
    return LeastBytes(f, terminal);
  }
  // A cleared terminal: CSI 2 J, whose blanks have the terminal's own foreground, which no
  // palette cell has, whatever background it filled them with.
  const int fixed = f.fixed_bytes;
  f.fixed_bytes = fixed + 4;
  f.before.fill(Look{U' ', -1, -1, false});
  int least = LeastBytes(f, terminal);
  if (!terminal.erase_in_background) return least;
  // With bce the clear may be in any colours: those of any blank on the screen, set by an SGR
  // of the background alone before CSI 2 J (the foreground it also needs is left uncounted).
  std::array<bool, 16 * 8> tried{};
  for (const Look& look : f.after) {
    if (!IsBlank(look) || look.background < 0) continue;
    const int pen = look.foreground * 8 + look.background;
    if (tried[static_cast<std::size_t>(pen)]) continue;
    tried[static_cast<std::size_t>(pen)] = true;
    f.fixed_bytes = fixed + 4 + 3 + ColorBytes(look.background, terminal);
    f.before.fill(Look{U' ', look.foreground, look.background, false});
    least = std::min(least, LeastBytes(f, terminal));
  }
  return least;
}

// An encoding that is surely not the shortest, for the check: each changed cell on its own,
// placed by CUP and given both colours in full.
int PlainBytes(const display::Machine* before, const display::Machine& after) {
  int bytes = 4 + 6;
  for (int k = 0; k < kCells; ++k) {
    const Look look = LookOf(after, RowOf(k), ColumnOf(k));
    if (before != nullptr && LookOf(*before, RowOf(k), ColumnOf(k)) == look) continue;
    bytes += 4 + Digits(RowOf(k)) + Digits(ColumnOf(k)) + 3 + 2 * 19 + 3 +
             static_cast<int>(Utf8Bytes(look.glyph));
  }
  return bytes + 10;
}

// Small frames whose least bytes can be counted by hand, against the search's answer.
bool SearchIsSound() {
  struct Case {
    const char* what;
    std::vector<int> changed;  // cells that become 'b' on a screen of 'a'
    int bytes;
  };
  const Case cases[] = {
      {"one cell", {100}, 1},
      {"two cells with four between (rewritten, or CSI 5 C)", {100, 105}, 6},
      {"two rows down, one back (LF LF BS)", {100, 260}, 1 + 3 + 1},
      {"a cell on the next row's start (CR LF)", {100, 160}, 1 + 2 + 1},
  };
  bool sound = true;
  for (const Case& c : cases) {
    Frame f;
    for (int k = 0; k < kCells; ++k) f.before[k] = f.after[k] = Look{U'a', 7, 0, false};
    for (int k : c.changed) f.after[k].glyph = U'b';
    const int got = LeastBytes(f, Terminal{true, true});
    if (got != c.bytes) {
      std::fprintf(stderr, "frame_bounds: %s: %d bytes, %d expected\n", c.what, got, c.bytes);
      sound = false;
    }
  }
  return sound;
}

// Appends the pieces in order (a chain of + on strings trips a false warning of GCC 12 at -O3).
void Append(std::string& out, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) out += piece;
}

void AppendCells(std::string& json, const display::Machine& machine) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Look look = LookOf(machine, row, column);
      if (row != 1 || column != 1) json += ',';
      // The driver checks a blank's background only.
      const int foreground = IsBlank(look) ? -1 : look.foreground;
      Append(json, {"[", std::to_string(static_cast<std::uint32_t>(look.glyph)), ",",
                    std::to_string(foreground), ",", std::to_string(look.background), "]"});
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
  if (check && !SearchIsSound()) return 1;
  const std::vector<bench::Shown> screens = bench::ColorRoundScreens();
  const Terminal true_color{true, true};
  const Terminal sixteen{false, false};  // as screen-256color: 16 colours, no bce
  std::string json = "[\n";
  const display::Machine* before = nullptr;
  bool cursor_shown = true;  // a terminal shows its cursor until told otherwise
  for (const bench::Shown& shown : screens) {
    // The terminal's own erase of a cleared screen.
    if (before != nullptr && before->text_clears != shown.machine.text_clears) before = nullptr;
    const int bound = Bound(before, shown.machine, true_color, cursor_shown);
    const int bound16 = Bound(before, shown.machine, sixteen, cursor_shown);
    const int plain = PlainBytes(before, shown.machine);
    if (check && (bound <= 0 || bound > plain || bound16 <= 0 || bound16 > plain)) {
      std::fprintf(stderr,
                   "frame_bounds: the bounds of '%s' are %d and %d bytes, against %d for the "
                   "plainest encoding\n",
                   shown.name.c_str(), bound, bound16, plain);
      return 1;
    }
    Append(json, {"{\"name\": \"", shown.name, "\", \"bound\": ", std::to_string(bound),
                  ", \"bound16\": ", std::to_string(bound16),
                  ", \"cleared\": ", before == nullptr ? "true" : "false", ", \"cells\": ["});
    AppendCells(json, shown.machine);
    json += "]},\n";
    cursor_shown = CursorShown(shown.machine);
    before = &shown.machine;
  }
  // Screens the driver waits for without counting their bytes: the notice of a terminal
  // without pixels, and the menu after it.
  for (const auto& [name, keys] :
       {std::pair<std::string, std::vector<std::string>>{"notice", {"a"}},
        std::pair<std::string, std::vector<std::string>>{"menu-dots", {"a", " "}}}) {
    Append(json, {"{\"name\": \"", name, "\", \"bound\": 0, \"bound16\": 0, \"cells\": ["});
    AppendCells(json, bench::ScreenAfter(display::Adapter::kCga, keys, false));
    json += "]},\n";
  }
  json += "{\"name\": \"palette\", \"bound\": 0, \"cells\": [";
  for (std::size_t i = 0; i < display::kPalette.size(); ++i) {
    const display::Rgb& c = display::kPalette[i];
    Append(json, {i ? ",[" : "[", std::to_string(c.r), ",", std::to_string(c.g), ",",
                  std::to_string(c.b), "]"});
  }
  json += "]}\n]\n";
  if (!check) std::fwrite(json.data(), 1, json.size(), stdout);
  return 0;
}
