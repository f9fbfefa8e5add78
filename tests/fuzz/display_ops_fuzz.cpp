// The display operations with arbitrary arguments, in any order, on every adapter, with and
// without an error trap. Each argument is judged here against the operations' ranges; a value
// outside them must take the error path (the trap's handler, changing nothing, or the end of the
// run with exit code 1), a value inside must never do so. After every step: the cursor within
// rows 1-25 and columns 1-81, at most 15 keys pending, nothing written outside the buffers that
// the step may write (the absent text buffer stays empty, the BIOS bytes other than the cursor's
// stay as set at start, the colour buffer beyond the shown page changes only by PokeTextCell).
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "display/host.h"
#include "display/machine.h"
#include "display/services.h"
#include "fuzz_support.h"
#include "support/run.h"

namespace {

using display::Adapter;
using display::Machine;
using telskar_fuzz::Fault;

constexpr Adapter kAdapters[] = {Adapter::kCga, Adapter::kEga, Adapter::kVga, Adapter::kMda,
                                 Adapter::kEgaMono};
constexpr int kColorBytes = 16384, kMonoBytes = 4096, kShownPageBytes = 4000;

enum class HandlerPlan { kResume, kFailInside, kForgetResume };

// What the handler and the steps share; the handler is a plain function, so it lives here.
struct Context {
  Machine* machine = nullptr;
  HandlerPlan plan = HandlerPlan::kResume;
  bool trap_armed = false;
  int handler_calls = 0;
  bool must_have_ended = false;  // set before a step that has to end the run
  int expected_exit = 1;         // and the exit code it has to end with
  const char* step = "";
  int steps_done = 0;
  bool may_run_out = false;  // the script may run out in the step under way (exit 99)
};
Context* context = nullptr;

bool SameState(const Machine& a, const Machine& b) {
  if (a.mode != b.mode || a.cursor.row != b.cursor.row || a.cursor.column != b.cursor.column ||
      a.cursor.visible != b.cursor.visible || a.cursor.start_line != b.cursor.start_line ||
      a.cursor.stop_line != b.cursor.stop_line || a.foreground != b.foreground ||
      a.background != b.background || a.border != b.border || a.attribute != b.attribute ||
      a.border_register != b.border_register || a.pending_keys() != b.pending_keys()) {
    return false;
  }
  return a.color_buffer == b.color_buffer && a.mono_buffer == b.mono_buffer &&
         a.bitmap == b.bitmap && a.bios_data == b.bios_data;
}

void CheckInvariants(const Machine& m, const Machine& start, const char* where) {
  FUZZ_CHECK(
      m.cursor.row >= 1 && m.cursor.row <= 25 && m.cursor.column >= 1 && m.cursor.column <= 81,
      "%s: cursor at row %d, column %d", where, m.cursor.row, m.cursor.column);
  FUZZ_CHECK(m.cursor.start_line >= 0 && m.cursor.start_line <= 31 && m.cursor.stop_line >= 0 &&
                 m.cursor.stop_line <= 31,
             "%s: cursor scan lines %d-%d", where, m.cursor.start_line, m.cursor.stop_line);
  FUZZ_CHECK(m.pending_keys() >= 0 && m.pending_keys() <= 15, "%s: %d keys pending", where,
             m.pending_keys());
  static const std::array<std::uint8_t, kColorBytes> zeros{};
  if (m.is_color()) {
    FUZZ_CHECK(std::memcmp(m.mono_buffer.data(), zeros.data(), m.mono_buffer.size()) == 0,
               "%s: the absent monochrome buffer was written", where);
  } else {
    FUZZ_CHECK(std::memcmp(m.color_buffer.data(), zeros.data(), m.color_buffer.size()) == 0,
               "%s: the absent colour buffer was written", where);
  }
  for (std::size_t i = 0; i < m.bios_data.size(); ++i) {
    if (i == 0x60 || i == 0x61) continue;  // the record of the cursor shape
    FUZZ_CHECK(m.bios_data[i] == start.bios_data[i], "%s: BIOS byte 0x%zx changed", where,
               0x400 + i);
  }
  // The BIOS record of the shape follows the cursor.
  FUZZ_CHECK(m.bios_data[0x60] == m.cursor.stop_line &&
                 m.bios_data[0x61] == (m.cursor.start_line | (m.cursor.visible ? 0 : 0x20)),
             "%s: BIOS cursor bytes %02x %02x for shape %d-%d %s", where, m.bios_data[0x61],
             m.bios_data[0x60], m.cursor.start_line, m.cursor.stop_line,
             m.cursor.visible ? "visible" : "hidden");
}

void Handler() {
  Context& c = *context;
  ++c.handler_calls;
  CheckInvariants(*c.machine, *c.machine, "inside the handler");
  switch (c.plan) {
    case HandlerPlan::kResume:
      ResumeNext();
      return;
    case HandlerPlan::kFailInside:
      // A failure inside the handler is not delivered to it again: the run ends.
      c.must_have_ended = true;
      Locate(0, 0);
      Fault("a failing Locate inside the handler did not end the run");
    case HandlerPlan::kForgetResume:
      // A handler that returns without ResumeNext ends the run too.
      c.must_have_ended = true;
      return;
  }
}

std::optional<int> MaybeColor(telskar_fuzz::Reader& in, int high) {
  if (!in.Bit()) return std::nullopt;
  return in.Near(0, high);
}

bool In(int value, int low, int high) {
  return value >= low && value <= high;
}

// One step: reads its operation and arguments, judges them, runs it and checks its outcome.
void Step(telskar_fuzz::Reader& in, Machine& m, const Machine& start,
          std::array<std::uint8_t, kColorBytes>& beyond_page) {
  Context& c = *context;
  const int calls_before = c.handler_calls;
  bool valid = true;
  // A failing step: with a trap that resumes, nothing changes; otherwise the run must end here.
  std::optional<Machine> before;
  auto expect = [&](bool ok) {
    valid = ok;
    if (!ok) before.emplace(m);
    if (!ok && (!c.trap_armed || c.plan != HandlerPlan::kResume)) c.must_have_ended = true;
  };
  c.may_run_out = false;
  switch (in.U8() % 16) {
    case 0: {
      c.step = "Locate(row, column)";
      const int row = in.Near(1, 25), column = in.Near(1, 80);
      expect(In(row, 1, 25) && In(column, 1, 80));
      Locate(row, column);
      if (valid) {
        FUZZ_CHECK(m.cursor.row == row && m.cursor.column == column,
                   "Locate(%d, %d) left the cursor at %d, %d", row, column, m.cursor.row,
                   m.cursor.column);
      }
      break;
    }
    case 1: {
      c.step = "Locate(row, column, visible, start, stop)";
      const int row = in.Near(1, 25), column = in.Near(1, 80), visible = in.Near(0, 1);
      const int start_line = in.Near(0, 31), stop_line = in.Near(0, 31);
      expect(In(row, 1, 25) && In(column, 1, 80) && In(visible, 0, 1) && In(start_line, 0, 31) &&
             In(stop_line, 0, 31));
      Locate(row, column, visible, start_line, stop_line);
      if (valid) {
        FUZZ_CHECK(m.cursor.row == row && m.cursor.column == column &&
                       m.cursor.visible == (visible == 1) && m.cursor.start_line == start_line &&
                       m.cursor.stop_line == stop_line,
                   "Locate(%d, %d, %d, %d, %d) gave the cursor %d, %d, %d, %d-%d", row, column,
                   visible, start_line, stop_line, m.cursor.row, m.cursor.column,
                   m.cursor.visible ? 1 : 0, m.cursor.start_line, m.cursor.stop_line);
      }
      break;
    }
    case 2: {
      c.step = "SetColor";
      const std::optional<int> fg = MaybeColor(in, 31), bg = MaybeColor(in, 15),
                               border = MaybeColor(in, 15);
      const int old_fg = m.foreground, old_bg = m.background, old_border = m.border;
      expect((fg || bg || border) && (!fg || In(*fg, 0, 31)) && (!bg || In(*bg, 0, 15)) &&
             (!border || In(*border, 0, 15)));
      SetColor(fg, bg, border);
      if (valid) {
        const int f = fg.value_or(old_fg), b = bg.value_or(old_bg);
        const int e = border.value_or(old_border);
        FUZZ_CHECK(m.foreground == f && m.background == b && m.border == e,
                   "SetColor kept %d, %d, %d instead of %d, %d, %d", m.foreground, m.background,
                   m.border, f, b, e);
        if (m.adapter() != Adapter::kEgaMono) {
          const int attribute = (f > 15 ? 128 : 0) + 16 * (b % 8) + f % 16;
          FUZZ_CHECK(m.attribute == attribute, "SetColor(%d on %d): attribute 0x%02x, not 0x%02x",
                     f, b, m.attribute, attribute);
        }
        if (m.is_color()) {
          FUZZ_CHECK(m.border_register == e + (b > 7 ? 16 : 0),
                     "SetColor(border %d, bg %d): border setting %d", e, b, m.border_register);
        }
      }
      break;
    }
    case 3: {
      c.step = "PrintText";
      const std::string text = in.Bytes(200);
      const Ending ending = static_cast<Ending>(in.U8() % 3);
      PrintText(text, ending);
      break;
    }
    case 4: {
      c.step = "PokeTextCell";
      std::uint16_t segment = 0;
      switch (in.U8() % 4) {
        case 0:
          segment = display::kColorSegment;
          break;
        case 1:
          segment = display::kMonoSegment;
          break;
        case 2:
          segment = in.U16();
          break;
        default:
          segment = static_cast<std::uint16_t>(display::kColorSegment + in.U8() % 3 - 1);
      }
      const bool color = segment == 0xB800, mono = segment == 0xB000;
      const int offset = in.Near(0, color ? kColorBytes - 1 : kMonoBytes - 1);
      const std::uint8_t code = in.U8();
      const Machine unpoked = m;
      expect((color && In(offset, 0, kColorBytes - 1)) || (mono && In(offset, 0, kMonoBytes - 1)));
      PokeTextCell(segment, offset, code);
      if (valid) {
        const auto at = static_cast<std::size_t>(offset);
        if (color && m.is_color()) {
          FUZZ_CHECK(m.color_buffer[at] == code, "PokeTextCell(0xB800, %d) not stored", offset);
          beyond_page[at] = code;
        }
        if (mono && !m.is_color()) {
          FUZZ_CHECK(m.mono_buffer[at] == code, "PokeTextCell(0xB000, %d) not stored", offset);
        }
        if (color != m.is_color()) {
          FUZZ_CHECK(SameState(m, unpoked),
                     "PokeTextCell into the absent buffer changed the state");
        }
      }
      break;
    }
    case 5: {
      c.step = "ReadBiosByte";
      const std::uint32_t address =
          in.Bit() ? in.U32() : static_cast<std::uint32_t>(0x3FC + in.U16() % 0x108);
      expect(address >= 0x400 && address <= 0x4FF);
      const std::uint8_t byte = ReadBiosByte(address);
      if (valid) {
        FUZZ_CHECK(byte == m.bios_data[address - 0x400], "ReadBiosByte(0x%x) gave %u", address,
                   byte);
      }
      break;
    }
    case 6:
      c.step = "ClearScreen";
      ClearScreen();
      FUZZ_CHECK(m.cursor.row == 1 && m.cursor.column == 1, "ClearScreen left the cursor at %d, %d",
                 m.cursor.row, m.cursor.column);
      break;
    case 7:
      c.step = "SetTextMode";
      SetTextMode();
      FUZZ_CHECK(m.mode == display::Mode::kText, "SetTextMode left another mode");
      break;
    case 8:
      c.step = "SetGraphicsMode";
      expect(m.is_color());
      SetGraphicsMode();
      if (valid) FUZZ_CHECK(m.mode == display::Mode::kGraphics, "SetGraphicsMode did not enter it");
      break;
    case 9: {
      c.step = "WaitForKey";
      const int seconds = in.Bit() ? in.Near(0, 32767) : in.U8() % 3;
      expect(In(seconds, 0, 32767));
      c.may_run_out = seconds == 0;
      WaitForKey(seconds);
      break;
    }
    case 10:
      c.step = "PollKey";
      c.may_run_out = true;  // a quiet polling loop idles, and may find the script ended
      {
        const PolledKey key = PollKey();
        FUZZ_CHECK(key.size() <= 2, "PollKey gave %zu characters", key.size());
        FUZZ_CHECK(key.size() != 2 || key[0] == '\0', "a two-character key without code 0");
      }
      break;
    case 11:
      c.step = "SetErrorTrap";
      SetErrorTrap(Handler);
      c.trap_armed = true;
      break;
    case 12:
      c.step = "ResumeNext outside the handler";
      expect(false);
      ResumeNext();
      break;
    case 13: {
      c.step = "DrawLine";
      const std::int16_t x1 = in.I16(), y1 = in.I16(), x2 = in.I16(), y2 = in.I16();
      DrawLine(x1, y1, x2, y2);
      break;
    }
    case 14:
      if (in.U8() % 8 == 0) {
        c.step = "EndProgram";
        c.must_have_ended = true;
        c.expected_exit = 0;
        EndProgram();
      }
      break;
    default:
      break;
  }
  // Only a step that ends the run may fail to come back here.
  FUZZ_CHECK(!c.must_have_ended, "%s with an out-of-range value did not end the run", c.step);
  if (valid) {
    FUZZ_CHECK(c.handler_calls == calls_before, "%s with valid values ran the handler", c.step);
  } else {
    FUZZ_CHECK(c.handler_calls == calls_before + 1,
               "%s with an out-of-range value ran the "
               "handler %d times",
               c.step, c.handler_calls - calls_before);
    FUZZ_CHECK(SameState(m, *before), "%s with an out-of-range value changed the machine", c.step);
  }
  CheckInvariants(m, start, c.step);
  FUZZ_CHECK(!m.is_color() || std::memcmp(m.color_buffer.data() + kShownPageBytes,
                                          beyond_page.data() + kShownPageBytes,
                                          beyond_page.size() - kShownPageBytes) == 0,
             "%s: the colour buffer beyond the shown page changed", c.step);
  ++c.steps_done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  telskar_fuzz::Reader in(data, size);
  const std::uint8_t setup = in.U8();
  const Adapter adapter = kAdapters[setup % 5];
  const std::uint8_t plan = in.U8();
  Context c;
  c.plan = plan % 8 == 6   ? HandlerPlan::kFailInside
           : plan % 8 == 7 ? HandlerPlan::kForgetResume
                           : HandlerPlan::kResume;
  // Key presses for the waits: up to 8 batches of up to 20 presses, with gaps.
  std::vector<display::headless::Batch> script;
  for (int b = in.U8() % 9; b > 0; --b) {
    display::headless::Batch batch;
    batch.delay_ms = in.U16();
    for (int p = in.U8() % 21; p > 0; --p) {
      const std::uint8_t kind = in.U8();
      const std::uint8_t code = in.U8();
      batch.presses.push_back(kind % 4 == 0   ? display::headless::Modifier()
                              : kind % 4 == 1 ? display::headless::Extended(code)
                                              : display::headless::Char(static_cast<char>(code)));
    }
    script.push_back(std::move(batch));
  }
  Machine machine(adapter, /*graphics_shown=*/true);
  const Machine start = machine;
  c.machine = &machine;
  context = &c;
  display::headless::Headless frontend(std::move(script));
  std::array<std::uint8_t, kColorBytes> beyond_page{};
  std::string message;
  const int exit_code = display::Run(
      machine, frontend,
      [&] {
        if (setup & 0x80) {
          SetErrorTrap(Handler);
          c.trap_armed = true;
        }
        for (int steps = 0; steps < 300 && !in.empty(); ++steps)
          Step(in, machine, start, beyond_page);
      },
      &message);
  context = nullptr;
  // How the run ended must match the step it ended in.
  if (c.must_have_ended) {
    FUZZ_CHECK(exit_code == c.expected_exit, "%s ended the run with %d, not %d: %s", c.step,
               exit_code, c.expected_exit, message.c_str());
  }
  if (exit_code == 1) {
    FUZZ_CHECK(c.must_have_ended, "the run ended with exit code 1 in %s: %s", c.step,
               message.c_str());
    FUZZ_CHECK(!message.empty(), "an error end without a message");
  } else if (exit_code == display::headless::kScriptRanOut) {
    FUZZ_CHECK(c.may_run_out && !c.must_have_ended, "the script ran out in %s", c.step);
  } else {
    FUZZ_CHECK(exit_code == 0, "the run ended with exit code %d in %s: %s", exit_code, c.step,
               message.c_str());
    // EndProgram gives back the start-up text mode and the start-up cursor shape.
    FUZZ_CHECK(machine.mode == display::Mode::kText, "the run ended in the graphics mode");
    FUZZ_CHECK(machine.cursor.visible && machine.cursor.start_line == start.cursor.start_line &&
                   machine.cursor.stop_line == start.cursor.stop_line,
               "the run ended with the cursor shape %d-%d, not %d-%d", machine.cursor.start_line,
               machine.cursor.stop_line, start.cursor.start_line, start.cursor.stop_line);
  }
  CheckInvariants(machine, start, "the end of the run");
  return 0;
}
