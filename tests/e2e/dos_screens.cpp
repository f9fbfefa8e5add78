// The DOS end-to-end tests' expectations: runs the program headless with each prefix of the keys
// a test will type into DOSBox and writes the screen it then shows, as the replay program
// (dos_replay.cpp) puts it on the same emulated card, so that both sides go through the card's
// own font and palette.
//
//   dos_screens --adapter A --out FILE KEYS...
//
// Each KEYS argument is one screen: the keys typed from the start (as window_tool spells them:
// "_" the space bar, "~" Esc, "+" a lone Shift, Ctrl or Alt), "" the first menu. A KEYS of the
// form "!attr:KEYS", "!char:KEYS" or "!pixel:KEYS" is that screen with one attribute, one
// character or one pattern pixel changed, to show that the comparison sees it.
//
// FILE: a byte with the number of screens, then for each: mode (0 text, 1 graphics), monochrome
// (1: the 0xB000 buffer), border register, cursor row, column, visible, start line, stop line,
// the 4,000 bytes of the 80 x 25 cells, the 16,000 bytes of the 640 x 200 bitmap (row-major).
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "display/machine.h"
#include "shell/program.h"
#include "shot_check.h"
#include "support/run.h"

namespace {

constexpr int kTextBytes = 4000;

// The screen the program shows once it has taken the keys and waits for the next: the keys
// arrive at once on the virtual clock's time 0, and a last batch with no key a millisecond later
// marks that wait, so that a timed wait (the notice's) is seen before its time runs out.
std::optional<display::Machine> ScreenAfter(display::Adapter adapter, const std::string& keys) {
  std::vector<display::headless::Batch> script;
  for (const char c : keys) script.push_back({{e2e::PressFor(c)}, 0});
  script.push_back({{}, 1});
  const display::headless::Result result =
      display::headless::RunScript(adapter, std::move(script), telskar::RunProgram);
  std::optional<display::Machine> screen;
  for (const display::headless::Snapshot& snapshot : result.snapshots) {
    if (snapshot.time_ms == 0) screen = snapshot.machine;
  }
  return screen;
}

// One change the eye would see: the attribute of a cell the panels and the chart draw in
// (row 2, column 2: its background), its character, or a pixel of the pattern (the vertical line at
// x = 160).
void Change(display::Machine& m, const std::string& what) {
  std::uint8_t* cells = m.text_buffer();
  constexpr int kCell = (2 - 1) * 160 + (2 - 1) * 2;
  if (what == "attr") cells[kCell + 1] ^= 0x10;
  if (what == "char") cells[kCell] ^= 0x01;
  if (what == "pixel") m.bitmap[100 * 80 + 160 / 8] ^= 0x80;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  display::Adapter adapter = display::Adapter::kCga;
  std::vector<std::string> screens;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--adapter" || arg == "--out") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--out") {
        out = value;
      } else if (const auto parsed = display::ParseAdapter(value)) {
        adapter = *parsed;
      } else {
        return e2e::Fail("dos_screens", "unknown adapter " + value);
      }
    } else {
      screens.push_back(arg);
    }
  }
  if (out.empty() || screens.empty() || screens.size() > 255) {
    return e2e::Fail("dos_screens", "usage: dos_screens --adapter A --out FILE KEYS...");
  }
  std::ofstream file(out, std::ios::binary);
  file.put(static_cast<char>(screens.size()));
  for (const std::string& wanted : screens) {
    std::string keys = wanted, change;
    if (keys.rfind('!', 0) == 0 && keys.find(':') != std::string::npos) {
      change = keys.substr(1, keys.find(':') - 1);
      keys = keys.substr(keys.find(':') + 1);
    }
    std::optional<display::Machine> shown = ScreenAfter(adapter, keys);
    if (!shown) return e2e::Fail("dos_screens", "no screen after the keys " + keys);
    display::Machine& m = *shown;
    Change(m, change);
    const display::Cursor& c = m.cursor;
    const std::uint8_t header[] = {
        static_cast<std::uint8_t>(m.mode == display::Mode::kGraphics ? 1 : 0),
        static_cast<std::uint8_t>(m.is_color() ? 0 : 1),
        m.border_register,
        static_cast<std::uint8_t>(c.row),
        static_cast<std::uint8_t>(c.column),
        static_cast<std::uint8_t>(c.visible ? 1 : 0),
        static_cast<std::uint8_t>(c.start_line),
        static_cast<std::uint8_t>(c.stop_line)};
    file.write(reinterpret_cast<const char*>(header), sizeof header);
    file.write(reinterpret_cast<const char*>(m.text_buffer()), kTextBytes);
    file.write(reinterpret_cast<const char*>(m.bitmap.data()),
               static_cast<std::streamsize>(m.bitmap.size()));
  }
  if (!file) return e2e::Fail("dos_screens", "cannot write " + out);
  return 0;
}
