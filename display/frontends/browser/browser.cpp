#include "display/frontends/browser/browser.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/frontends/browser/browser_input.h"
#include "display/frontends/browser/rgba_canvas.h"
#include "display/keys.h"
#include "display/renderer.h"

// The page's side (page.js keeps its state in Module.page): the canvas's size in device pixels,
// a queue of events its handlers filled, and the wake-up of a wait.
EM_JS(int, telskar_canvas_width, (), { return Module.page.width; });
EM_JS(int, telskar_canvas_height, (), { return Module.page.height; });
// The canvas's RGBA pixels live in the module's memory across frames; rows first..last-1 changed.
EM_JS(void, telskar_present,
      (const std::uint8_t* rgba, int width, int height, int first_row, int last_row),
      { Module.page.present(HEAPU8, rgba, width, height, first_row, last_row); });
// Takes the oldest event into out[0..2]: 1 a key (out[0] the action, packed), 2 a tap (out[0],
// out[1] its device pixel), 3 a resize; 0 when there is none.
EM_JS(int, telskar_take_event, (int* out), {
  const event = Module.page.events.shift();
  if (!event) return 0;
  HEAP32[out >> 2] = event.a;
  HEAP32[(out >> 2) + 1] = event.b;
  return event.kind;
});
EM_JS(void, telskar_finished, (int exit_code), { Module.page.finished(exit_code); });
// Shows the text in place of the picture; an empty one shows the picture again.
EM_JS(void, telskar_notice, (const char* text), { Module.page.notice(UTF8ToString(text)); });
EM_JS(void, telskar_bell, (), { Module.page.bell(); });
// Asks the page to call telskar_idle once, when it next has nothing to do.
EM_JS(void, telskar_want_idle, (), { Module.page.wantIdle(); });
// Sleeps until an event arrives or timeout_ms passes (a negative timeout: no limit). The
// program's stack is unwound meanwhile, so the page stays responsive and costs nothing.
EM_ASYNC_JS(void, telskar_await, (double timeout_ms), { await Module.page.await(timeout_ms); });

namespace display::browser {
namespace {

// A key action as the page queues it: the kind, the character and the scan code in one number.
int Pack(const KeyAction& action) {
  return static_cast<int>(action.kind) << 16 | action.key.character << 8 | action.key.scan;
}
KeyAction Unpack(int packed) {
  return KeyAction{static_cast<KeyAction::Kind>(packed >> 16),
                   Key{static_cast<std::uint8_t>(packed >> 8), static_cast<std::uint8_t>(packed)}};
}

// What the page shows after a run has ended, so that a resize or the cursor's blink can still
// draw it. The one run at a time owns it while it runs.
struct Screen {
  std::unique_ptr<Machine> machine;
  std::int64_t start_ms = 0;
  int width = 0;
  int height = 0;
  std::uint64_t generation = std::numeric_limits<std::uint64_t>::max();
  BlinkPhase phase;
  RgbaCanvas canvas;
};
Screen last_screen;

std::int64_t Clock() {
  return static_cast<std::int64_t>(emscripten_get_now());
}

// The canvas of the run that asked for the page's idle moment, to make a frame ready in it.
RgbaCanvas* preparing = nullptr;

// The notice the page shows in place of the picture, empty when none.
std::string page_notice;

// Whether the picture fits the canvas; where it does not (it would be cropped, the menu's boxes
// off the page), the page says so instead until it does, as the terminal does.
bool Fits(Adapter adapter, int width, int height) {
  const int need_w = PictureWidth(adapter), need_h = PictureHeight(adapter);
  const bool fits = width >= need_w && height >= need_h;
  const std::string text =
      fits ? std::string()
           : "TELSKAR needs " + std::to_string(need_w) + " \u00D7 " + std::to_string(need_h) +
                 " pixels for the picture; this page has " + std::to_string(width) + " \u00D7 " +
                 std::to_string(height) + ". Make it larger.";
  if (text != page_notice) {
    page_notice = text;
    telskar_notice(text.c_str());
  }
  return fits;
}

BlinkPhase PhaseOf(const Machine& machine, std::int64_t now_ms) {
  return UsesBlink(machine) ? BlinkPhaseAt(machine.adapter(), now_ms) : BlinkPhase{};
}

// Draws the machine if the canvas's size, the screen or its blink phase changed since the last
// time it was drawn.
void Present(Screen& screen, const Machine& machine, std::int64_t now_ms, bool force) {
  const int width = telskar_canvas_width(), height = telskar_canvas_height();
  if (width <= 0 || height <= 0) return;
  const bool noticed = !page_notice.empty();
  if (!Fits(machine.adapter(), width, height)) return;
  // The picture comes back whole after a notice.
  force = force || noticed;
  const BlinkPhase phase = PhaseOf(machine, now_ms);
  if (!force && width == screen.width && height == screen.height &&
      machine.generation == screen.generation && phase == screen.phase) {
    return;
  }
  // A screen kept composed (the menu again) is shown without rendering it again.
  std::vector<std::uint8_t> inputs = RenderInputs(machine, phase);
  const Rgb border = BorderColor(machine);
  DirtyRows dirty;
  if (!screen.canvas.ShowKept(inputs, border, width, height, dirty)) {
    dirty = screen.canvas.Update(Render(machine, phase), border, width, height, std::move(inputs));
  }
  // A forced draw puts the whole canvas again (the page may have cleared it).
  const int first = force ? 0 : dirty.first, last = force ? height : dirty.last;
  if (first < last) telskar_present(screen.canvas.data(), width, height, first, last);
  screen.width = width;
  screen.height = height;
  screen.generation = machine.generation;
  screen.phase = phase;
}

class Browser : public Frontend {
 public:
  explicit Browser(Adapter adapter) : adapter_(adapter), start_ms_(Clock()) {}
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;
  ~Browser() override {
    if (preparing == &screen_.canvas) preparing = nullptr;
  }

  void Show(const Machine& machine, Moment moment) override {
    moment_ = moment;
    shown_ = &machine;
    Present(screen_, machine, NowMs(), false);
  }

  void TakeInput(Machine& machine) override {
    int event[3] = {0, 0, 0};
    bool resized = false;
    while (const int kind = telskar_take_event(event)) {
      // While a notice hides the screen, keys and taps would act on what no one sees: dropped.
      if ((kind == 1 || kind == 2) && !page_notice.empty()) continue;
      if (kind == 1) {
        const KeyAction action = Unpack(event[0]);
        if (action.kind == KeyAction::Kind::kKey) machine.PressKey(action.key);
        if (action.kind == KeyAction::Kind::kPressOnly) machine.PressWithoutKey();
      } else if (kind == 2) {
        Tap(machine, event[0], event[1]);
      } else if (kind == 3) {
        resized = true;
      }
    }
    if (machine.bell) {
      // The PC beeped when a key found its buffer full; the page beeps too.
      machine.bell = false;
      telskar_bell();
    }
    // A wait shows its screen once, at its start, and a poll once it has gone quiet: here only
    // a new size or blink phase is drawn again. A screen that merely changed is the program
    // still at work (the menu again: cleared, then drawn), shown when it next waits or settles.
    if (shown_ == &machine && (resized || PhaseOf(machine, NowMs()) != screen_.phase)) {
      Present(screen_, machine, NowMs(), resized);
    }
  }

  void AwaitInput(std::int64_t deadline_ms, Moment moment) override {
    moment_ = moment;
    // A poll may sleep until something can change: the program only learns of a key, a new
    // size or a blink phase by polling again, so nothing is lost and an idle menu costs nothing.
    std::int64_t until =
        moment == Moment::kPoll ? std::numeric_limits<std::int64_t>::max() : deadline_ms;
    if (shown_ != nullptr && UsesBlink(*shown_)) {
      until = std::min(until, NextBlinkChangeMs(adapter_, NowMs()));
    }
    const std::int64_t now = NowMs();
    if (until <= now) return;
    // The screen is up: while the page is idle, a frame more is made ready for the next one.
    if (screen_.canvas.WantsSpare()) {
      preparing = &screen_.canvas;
      telskar_want_idle();
    }
    telskar_await(until == std::numeric_limits<std::int64_t>::max()
                      ? -1.0
                      : static_cast<double>(until - now));
  }

  std::int64_t NowMs() override { return Clock() - start_ms_; }

  void Finish(const Machine& machine, int exit_code) override {
    last_screen = Screen{};
    last_screen.machine = std::make_unique<Machine>(machine);
    last_screen.start_ms = start_ms_;
    Present(last_screen, *last_screen.machine, NowMs(), true);
    telskar_finished(exit_code);
  }

 private:
  // On a wait (a panel, the pattern, the chart, the notice) a tap is the space bar; while the
  // program polls (the menu) only a tap on a key's box presses that key.
  void Tap(Machine& machine, int x, int y) {
    if (moment_ == Moment::kWait) {
      machine.PressKey(Key{' ', keys::kSpace});
      return;
    }
    const std::optional<Cell> cell =
        CellAt(adapter_, telskar_canvas_width(), telskar_canvas_height(), x, y);
    if (!cell || machine.mode != Mode::kText) return;
    if (const std::optional<Key> key = BoxKeyAt(machine, cell->row, cell->column)) {
      machine.PressKey(*key);
    }
  }

  Adapter adapter_;
  std::int64_t start_ms_;
  Moment moment_ = Moment::kWait;
  const Machine* shown_ = nullptr;
  Screen screen_;
};

// Room for the strings of one key event, written by the page.
char key_text[64];
// The page's keys, across runs: a key held as one run ends comes up in the next.
PageKeys page_keys;

}  // namespace

OpenedFrontend Open(const FrontendRequest& request) {
  last_screen = Screen{};  // a new run draws its own screen
  // And says afresh whether the page is too small for it.
  page_notice.clear();
  telskar_notice("");
  return OpenedFrontend{std::make_unique<Browser>(request.adapter), IsColor(request.adapter),
                        request.adapter, ""};
}

}  // namespace display::browser

extern "C" {

// Where the page writes a key event's KeyboardEvent.code (from byte 0) and .key (from byte 32).
EMSCRIPTEN_KEEPALIVE char* telskar_key_text() {
  return display::browser::key_text;
}

// The action of the key event in telskar_key_text, packed for the event queue; bit 24 set when
// the browser must keep the key for itself (no preventDefault). Modifiers: 1 Shift, 2 Ctrl,
// 4 Alt, 8 Num Lock.
EMSCRIPTEN_KEEPALIVE int telskar_translate_key(int modifiers) {
  using display::browser::KeyModifiers;
  const KeyModifiers mods{(modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0,
                          (modifiers & 8) != 0};
  char* text = display::browser::key_text;
  text[31] = text[63] = '\0';
  const std::string_view code(text), key(text + 32);
  const display::browser::KeyAction action = display::browser::page_keys.KeyDown(code, key, mods);
  const int browser_keeps = display::browser::IsBrowserShortcut(code, key, mods) ? 1 << 24 : 0;
  return display::browser::Pack(action) | browser_keeps;
}

// The action of the keyup whose KeyboardEvent.code is in telskar_key_text, packed as above: a
// press only where a modifier comes up alone.
EMSCRIPTEN_KEEPALIVE int telskar_key_up() {
  char* text = display::browser::key_text;
  text[31] = '\0';
  return display::browser::Pack(display::browser::page_keys.KeyUp(std::string_view(text)));
}

// The page lost the keyboard: the keys held now come up elsewhere.
EMSCRIPTEN_KEEPALIVE void telskar_lose_focus() {
  display::browser::page_keys.LoseFocus();
}

// The page is idle: a frame more is made ready for the next screen, if the run asked for it.
EMSCRIPTEN_KEEPALIVE void telskar_idle() {
  if (display::browser::preparing != nullptr) display::browser::preparing->Prepare();
  display::browser::preparing = nullptr;
}

// Draws the screen a finished run left, for the canvas's size and the blink phase of now; the
// milliseconds until it next changes by itself (its cursor blinks), or -1.
EMSCRIPTEN_KEEPALIVE int telskar_redraw() {
  using display::browser::last_screen;
  if (!last_screen.machine) return -1;
  const display::Machine& machine = *last_screen.machine;
  const std::int64_t now = display::browser::Clock() - last_screen.start_ms;
  display::browser::Present(last_screen, machine, now, false);
  if (!display::UsesBlink(machine)) return -1;
  return static_cast<int>(display::NextBlinkChangeMs(machine.adapter(), now) - now);
}

}  // extern "C"
