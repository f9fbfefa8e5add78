// The DOS end-to-end tests' expectations: the golden screens (tests/golden/), written in the
// form that the replay program (dos_replay.cpp) puts into the emulated card's memory. DOSBox's
// screen can be taken only as its card draws it, through the card's own font and palette, so
// the replay shows each golden screen on the same card and the test compares the two pictures.
//
//   dos_screens --out FILE NAME...
//
// Each NAME is one screen: a golden text screen (NAME.screen) or bitmap ("bits:NAME", NAME.bits).
// "!attr:NAME", "!char:NAME" or "!pixel:bits:NAME" is that screen with one attribute, one
// character or one pattern pixel changed, to show that the comparison sees it.
//
// FILE: a byte with the number of screens, then for each: mode (0 text, 1 graphics), monochrome
// (1: the 0xB000 buffer), border register, cursor row, column, visible, start line, stop line,
// the 4,000 bytes of the 80 x 25 cells, the 16,000 bytes of the 640 x 200 bitmap (row-major).
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "support/golden.h"

namespace {

constexpr int kTextBytes = 4000;
constexpr int kBitmapBytes = 16000;

struct Screen {
  std::array<std::uint8_t, 8> header{};
  std::array<std::uint8_t, kTextBytes> cells{};
  std::vector<std::uint8_t> bitmap = std::vector<std::uint8_t>(kBitmapBytes, 0);
};

Screen Golden(const std::string& name) {
  Screen s;
  if (name.rfind("bits:", 0) == 0) {
    s.header[0] = 1;
    s.bitmap = support::golden::LoadBitmap(name.substr(5));
    return s;
  }
  const support::golden::TextScreen golden = support::golden::LoadText(name);
  for (int i = 0; i < 2000; ++i) {
    s.cells[2 * i] = golden.cells[i].character;
    s.cells[2 * i + 1] = golden.cells[i].attribute;
  }
  const support::golden::Cursor& c = golden.cursor;
  // Every screen waits with the border at 0; a hidden cursor's place does not show.
  s.header = {0,
              static_cast<std::uint8_t>(golden.buffer == support::golden::Buffer::kMono ? 1 : 0),
              0,
              static_cast<std::uint8_t>(c.row.value_or(1)),
              static_cast<std::uint8_t>(c.column.value_or(1)),
              static_cast<std::uint8_t>(c.visible ? 1 : 0),
              static_cast<std::uint8_t>(c.start_line),
              static_cast<std::uint8_t>(c.stop_line)};
  return s;
}

// One change the eye would see: the attribute of a cell the panels and the chart draw in
// (row 2, column 2: its background), its character, or a pixel of the pattern (the vertical line
// at x = 160).
void Change(Screen& s, const std::string& what) {
  constexpr int kCell = (2 - 1) * 160 + (2 - 1) * 2;
  if (what == "attr") s.cells[kCell + 1] ^= 0x10;
  if (what == "char") s.cells[kCell] ^= 0x01;
  if (what == "pixel") s.bitmap[100 * 80 + 160 / 8] ^= 0x80;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "dos_screens: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else {
      names.push_back(arg);
    }
  }
  if (out.empty() || names.empty() || names.size() > 255) {
    return Fail("usage: dos_screens --out FILE NAME...");
  }
  std::ofstream file(out, std::ios::binary);
  file.put(static_cast<char>(names.size()));
  for (const std::string& wanted : names) {
    std::string name = wanted, change;
    if (name.rfind('!', 0) == 0 && name.find(':') != std::string::npos) {
      change = name.substr(1, name.find(':') - 1);
      name = name.substr(name.find(':') + 1);
    }
    Screen s;
    try {
      s = Golden(name);
    } catch (const std::exception& e) {
      return Fail(e.what());
    }
    Change(s, change);
    file.write(reinterpret_cast<const char*>(s.header.data()), s.header.size());
    file.write(reinterpret_cast<const char*>(s.cells.data()), kTextBytes);
    file.write(reinterpret_cast<const char*>(s.bitmap.data()), kBitmapBytes);
  }
  if (!file) return Fail("cannot write " + out);
  return 0;
}
