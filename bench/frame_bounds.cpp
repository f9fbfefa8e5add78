// The least a terminal must be sent to show each screen of the terminal driver's run, from the
// screen before it: the UTF-8 bytes of every cell whose look changed, plus the colour changes
// those cells need when they are written in reading order with 24-bit colours. A screen the
// program cleared in between is drawn from a cleared terminal, as the first one is: every cell
// counts. Moving the cursor and the frame's brackets are not counted: they are what the
// encoder's ratio may spend.
//
//   frame_bounds          the screens and their bounds as JSON, for bench/terminal_bench.py
//   frame_bounds --check  the same run, checked for sense only (the bench-build ctest)
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/screens.h"
#include "display/cp437.h"
#include "display/palette.h"

namespace {

// How a cell looks: a blank shows only its background, so its foreground is not part of it.
struct Look {
  char32_t glyph = U' ';
  int foreground = -1;  // -1 on a blank
  int background = 0;
  bool blink = false;
  friend bool operator==(const Look&, const Look&) = default;
};

Look LookOf(const display::Machine& machine, int row, int column) {
  const std::uint8_t code = machine.CharAt(row, column);
  const std::uint8_t attribute = machine.AttributeAt(row, column);
  Look look;
  look.background = (attribute >> 4) & 0x07;
  if (code == 0 || code == ' ') return look;
  look.glyph = display::Cp437ToUnicode(code);
  look.foreground = attribute & 0x0F;
  look.blink = (attribute & 0x80) != 0;
  return look;
}

std::size_t Utf8Bytes(char32_t glyph) {
  std::string out;
  display::AppendUtf8(out, glyph);
  return out.size();
}

// "38;2;R;G;B" or "48;2;R;G;B".
std::size_t ColorParameterBytes(int pc) {
  const display::Rgb& c = display::kPalette[static_cast<std::size_t>(pc)];
  return 5 + std::to_string(c.r).size() + 1 + std::to_string(c.g).size() + 1 +
         std::to_string(c.b).size();
}

// What the terminal's drawing colours are, as far as the bound knows (nullopt: unknown).
struct Pen {
  std::optional<int> foreground;
  std::optional<int> background;
  std::optional<bool> blink;
};

std::size_t Bound(const display::Machine* before, const display::Machine& after, Pen& pen) {
  std::size_t bytes = 0;
  for (int row = 1; row <= display::kRows; ++row) {
    for (int column = 1; column <= display::kColumns; ++column) {
      const Look look = LookOf(after, row, column);
      if (before != nullptr && LookOf(*before, row, column) == look) continue;
      std::vector<std::size_t> parameters;
      if (pen.background != look.background) {
        parameters.push_back(ColorParameterBytes(look.background));
        pen.background = look.background;
      }
      if (look.foreground >= 0) {
        if (pen.foreground != look.foreground) {
          parameters.push_back(ColorParameterBytes(look.foreground));
          pen.foreground = look.foreground;
        }
        if (pen.blink != look.blink) {
          parameters.push_back(look.blink ? 1 : 2);  // "5" or "25"
          pen.blink = look.blink;
        }
      }
      if (!parameters.empty()) {
        bytes += 3 + parameters.size() - 1;  // CSI, the separators and 'm'
        for (std::size_t p : parameters) bytes += p;
      }
      bytes += Utf8Bytes(look.glyph);
    }
  }
  return bytes;
}

// Appends the pieces in order (a chain of + on strings trips a false warning of GCC 12 at -O3).
void Append(std::string& out, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) out += piece;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
  const std::vector<bench::Shown> screens = bench::ColorRoundScreens();
  Pen pen;
  std::string json = "[\n";
  const display::Machine* before = nullptr;
  for (const bench::Shown& shown : screens) {
    // The terminal's own erase of a cleared screen leaves it blank in its own colours.
    if (before != nullptr && before->text_clears != shown.machine.text_clears) {
      before = nullptr;
      pen = Pen{};
    }
    const std::size_t bound = Bound(before, shown.machine, pen);
    if (check && (bound == 0 || bound > 2000 * 48)) {
      std::fprintf(stderr, "frame_bounds: the bound of '%s' is %zu bytes, out of all reason\n",
                   shown.name.c_str(), bound);
      return 1;
    }
    Append(json, {"{\"name\": \"", shown.name, "\", \"bound\": ", std::to_string(bound),
                  ", \"cells\": ["});
    for (int row = 1; row <= display::kRows; ++row) {
      for (int column = 1; column <= display::kColumns; ++column) {
        const Look look = LookOf(shown.machine, row, column);
        if (row != 1 || column != 1) json += ',';
        Append(json, {"[", std::to_string(static_cast<std::uint32_t>(look.glyph)), ",",
                      std::to_string(look.foreground), ",", std::to_string(look.background), "]"});
      }
    }
    json += "]},\n";
    before = &shown.machine;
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
