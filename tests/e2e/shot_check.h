// What the window and browser end-to-end tools share: their command line, the screens they
// expect (the golden screen as the tests draw it themselves, where the keys lead to one, and the
// renderer's picture of the headless run, both placed by the tests' own rule) and the
// pixel-by-pixel check of a screenshot against them, with a report of what differs.
#pragma once

#include <optional>
#include <string>

#include "display/frontends/headless/headless.h"
#include "display/machine.h"
#include "display/renderer.h"

namespace e2e {

struct ShotArgs {
  std::string command;  // expect or compare
  std::string keys;
  display::Adapter adapter = display::Adapter::kCga;
  std::string out;
  std::string shot;
  std::string report_dir;
  display::Scale scale{0, 0};
  int area_w = 0;
  int area_h = 0;
  int depth = 24;  // the screenshot's display: 24 (exact colours) or 16 (5-6-5 bits)
  // --cursor lit: the screenshot must have caught a visible cursor lit, not in its dark phase,
  // so that the cursor's own look is compared (a test takes screenshots until one is).
  bool cursor_lit = false;
};

// The press a letter of --keys stands for: "_" the space bar, "~" Esc, "+" a lone Shift, Ctrl or
// Alt, any other the key that types it.
display::headless::Press PressFor(char key);

// The arguments after the program's name; nullopt on a usage error (--depth only if allowed).
std::optional<ShotArgs> ParseShotArgs(int argc, char** argv, bool allow_depth);

// A channel of `bits` bits as a display widens it to 8: the bits repeated.
int Widened(int level, int bits);

// Prints "TOOL: message" on stderr and gives the usage/file error exit code, 2.
int Fail(const std::string& tool, const std::string& message);

// The drawable as the tests expect it: the picture scaled by the given factors, centred (an odd
// pixel to the right and the bottom), in the border colour. Worked out here, not by the
// renderer's own placement, so that a wrong placement shows.
display::Picture Placed(const display::Picture& picture, display::Rgb border, int w, int h,
                        display::Scale scale);

// Writes the machine's expected picture to args.out: placed in --area when given (at --scale,
// or the scale the renderer would choose), else the bare picture. The exit code.
int WriteExpected(const std::string& tool, const ShotArgs& args, const display::Machine& machine);

// CompareShot's exit code with --cursor lit for a screenshot that is the golden screen with its
// cursor in the dark phase: take another.
inline constexpr int kCursorDark = 3;

// Compares the screenshot with the golden screen the keys lead to (golden_reference.h), when
// there is one, and with the machine's picture in each of its blink phases: 0 when both match,
// kCursorDark (above), else 1 with the differences on stderr (and, with --report-dir, expected.png
// there, plus observed.png unless the screenshot is a PNG already).
int CompareShot(const std::string& tool, const ShotArgs& args, const display::Machine& machine,
                const display::Picture& shot);

}  // namespace e2e
