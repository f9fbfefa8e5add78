#include "display/frontends/terminal/terminal.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "display/frontends/terminal/charset.h"
#include "display/frontends/terminal/glyphs.h"
#include "display/frontends/terminal/input_decoder.h"
#include "display/frontends/terminal/notices.h"
#include "display/frontends/terminal/pixel_screen.h"
#include "display/frontends/terminal/screen_encoder.h"
#include "display/frontends/terminal/sequences.h"
#include "display/frontends/terminal/size_watch.h"
#include "display/frontends/terminal/terminal_probe.h"
#include "display/frontends/terminal/terminfo.h"
#include "display/frontends/tty/tty.h"

namespace display::terminal {
namespace {

using tty::Size;

// How often the size is read again while a size notice stands.
constexpr int kNoticeRecheckMs = 500;
// How long the farewell waits at most for the answer that ends the keys still sent encoded: a
// slow link (ssh over a poor line) may answer seconds late, and a key it still sends encoded
// would reach the shell as garbage. Under 5 s, so that the run has ended within 5 s of the pop even
// where the terminal has stopped answering.
constexpr int kFenceCeilingMs = 4500;

// An encoder for this terminal: what its terminfo entry and COLORTERM allow, in the locale's
// charset.
ScreenEncoder EncoderFor(const TerminfoEntry& entry, const Charset& charset) {
  const char* colorterm = std::getenv("COLORTERM");
  return ScreenEncoder(ProfileFor(entry, colorterm != nullptr ? colorterm : ""),
                       GlyphsFor(charset, entry));
}

class TerminalFrontend : public Frontend {
 public:
  TerminalFrontend(std::unique_ptr<tty::Tty> terminal, ScreenEncoder encoder,
                   const Charset& charset, Size size)
      : encoder_(std::move(encoder)),
        sizes_(size),
        times_(charset.utf8() ? "\u00d7" : "x"),
        tty_(std::move(terminal)) {
    // On a stop and on any way out but the normal end, the screen stays as it was and the shell
    // goes on below it.
    tty_->SetTearDown([this] { return TearDown(); });
    // Again after a stop: what ran meanwhile may have turned them on.
    tty_->SetSetUp([this] { return set_up_; });
    // Typed text comes in the locale's charset, as the terminal was set up for it.
    decoder_.set_charset(charset);
  }
  ~TerminalFrontend() override { GiveBack(std::nullopt, /*end_by_signal=*/false); }

  // Takes the terminal: signal handlers and raw mode; false with *error set if that fails. A
  // terminal too small for the screen is asked to grow; if it does not, the size notice stands
  // until it is large enough.
  bool Start(std::string* error);
  // What the terminal is sent once raw mode is entered, at the start and after a stop.
  void set_set_up(std::string set_up) { set_up_ = std::move(set_up); }
  // What erases this terminal in exactly black, for the sixel images (BlackErasePen).
  void set_black_pen(std::string pen) { black_pen_ = std::move(pen); }
  // Asks the terminal what it can show (before the first frame; keys typed meanwhile are kept)
  // and sets up the pixel path; returns whether the terminal can show the graphics screen at
  // all (whether the picture fits is decided each time the program asks for the mode). `shows`
  // false keeps the pixels off whatever the terminal answers (a monochrome display).
  bool Probe(PixelGraphics option, bool shows);

  void Show(const Machine& machine, Moment moment) override;
  void TakeInput(Machine& machine) override;
  void BeginWait() override;
  void AwaitInput(std::int64_t deadline_ms, Moment moment) override;
  std::int64_t NowMs() override { return tty::Tty::NowMs(); }
  void Finish(const Machine& machine, int exit_code) override;
  // Gives the terminal back when the run ends before it began; ends by the ending signal if one
  // came in.
  void EndEarly();

 private:
  // Writes all of bytes to the terminal; an ending signal or a closed terminal ends the run.
  void Write(std::string_view bytes);
  // Writes what was drawn, if anything, so that the way out knows there is a screen to give back.
  void Draw(std::string_view bytes);
  // Draws a frame of the graphics screen; a kitty image cut off in it is ended on the way out.
  void DrawImage(std::string_view frame) {
    writing_kitty_image_ = protocol_ == PixelProtocol::kKitty;
    Draw(frame);
    writing_kitty_image_ = false;
  }
  // Acts on the signals that arrived: continue, resize; an ending one ends the run. The size is
  // read as well where `read_size` or while a notice stands (FollowSize).
  void HandleSignals(bool read_size = false);
  void ReadKeys(bool one_key);
  void Resized();
  void Redraw();
  // Shows the graphics screen as an image, or takes the image away on the way back to text;
  // true when the frame was the image.
  bool ShowPixels(const Machine& machine);
  void ShowNotice();
  // Where the graphics screen shows as an image but the picture does not fit the terminal's
  // pixels: a notice in its place.
  void ShowPixelNotice();
  // Fits the image to the terminal's new size again (asking its pixel size where it answered at
  // start); sets pixels_fit_.
  void Refit();
  // Whether a size notice hides the program's screen: the terminal is too small for the cells,
  // or for the picture while the program shows the graphics screen.
  bool NoticeStands() const {
    return sizes_.too_small() || (pixels_ && !pixels_fit_ && last_machine_ != nullptr &&
                                  last_machine_->mode == Mode::kGraphics);
  }
  // Follows a size that changed without a SIGWINCH (a program with no controlling terminal
  // never gets one): looked at before each new screen is shown, as each wait begins, and twice
  // a second while a notice stands; one ioctl, never a timer of its own.
  void FollowSize();
  // At a size notice, keys go to it, not to the program (they would act on a screen not
  // shown): Q, D or Esc ends the run as the program's own quit key would, the rest are dropped.
  void TakeNoticeKeys();
  // What gives the terminal back, on a stop and on every way out: a frame that an ending signal
  // cut off ended, the keyboard's protocol and focus reports given back, and the screen left as
  // `screen` says (by default the shell goes on below the last screen drawn).
  std::string TearDown(std::optional<std::string> screen = std::nullopt) {
    if (!screen) screen = drawn_ ? encoder_.Restore(kRows, 1) + "\r\n" : "";
    return CutEnd() + KeyboardBack() + *screen;
  }
  // The one way out, whatever ends the run: the tear-down, a terminal that grew on request asked
  // back to its old size, the modes and signal actions as they were; then, where an ending signal
  // came in (and `end_by_signal`), the end by it, now that the terminal is whole again.
  void GiveBack(std::optional<std::string> screen = std::nullopt, bool end_by_signal = true);
  // After a frame that an ending signal cut off: what ends it, so that the terminal reads the
  // tear-down as such (a kitty image left open swallows everything after it).
  std::string CutEnd() const {
    if (!tty_->write_cut()) return "";
    return CutFrameEnd(writing_kitty_image_,
                       synchronized_output_ || encoder_.profile().synchronized_output);
  }
  // Gives the terminal its own keyboard protocol back (pushed again on a continue).
  std::string KeyboardBack() const {
    return (kitty_keyboard_ ? std::string(kPopKeyboard) : "") +
           (focus_reports_ ? std::string(kFocusReportsOff) : "");
  }
  [[noreturn]] static void Closed();

  ScreenEncoder encoder_;
  SizeWatch sizes_;
  std::string times_;  // the sign between a width and a height in the notices, in the charset
  InputDecoder decoder_;
  std::vector<KeyEvent> events_;
  const Machine* last_machine_ = nullptr;  // what the terminal shows, for redraws of its own
  std::uint64_t shown_generation_ = ~std::uint64_t{0};
  std::uint64_t settled_generation_ = ~std::uint64_t{0};  // the last screen sent in full
  std::uint64_t sized_generation_ = ~std::uint64_t{0};    // the last screen the size was read for
  std::string set_up_;
  std::string black_pen_;
  std::string leaving_image_;      // what takes the image away, sent with the next text frame
  bool graphics_capable_ = false;  // the terminal shows pixels: the picture may fit or not
  bool waiting_ = false;           // whether the program is in a wait (else it polls)
  bool input_quiet_ = false;       // whether the last AwaitInput saw no input before its deadline
  bool drawn_ = false;  // whether anything was drawn, so that there is something to give back
  bool kitty_keyboard_ = false;  // the kitty keyboard protocol is pushed
  bool answers_fence_ = false;   // DA1 was answered at start: the farewell may wait for its answer
  bool focus_reports_ = false;   // focus reports are on
  std::optional<PixelScreen> pixels_;    // where the terminal shows the graphics screen
  std::optional<PixelArea> pixel_area_;  // the text area's pixels, followed through resizes
  PixelArea::Now pixels_now_;            // what Refit last found
  bool pixels_fit_ = true;               // whether the picture fits the terminal as it is now
  bool pixel_notice_shown_ = false;      // the notice stands in for the image
  PixelProtocol protocol_ = PixelProtocol::kNone;
  bool synchronized_output_ = false;
  bool writing_kitty_image_ = false;  // the write under way carries a kitty image
  // Last, so that it gives the terminal back while the encoder its tear-down reads still lives.
  std::unique_ptr<tty::Tty> tty_;
};

void TerminalFrontend::Write(std::string_view bytes) {
  switch (tty_->Write(bytes)) {
    case tty::WriteResult::kDone:
      return;
    case tty::WriteResult::kEnding:
      throw RunEnd{128 + tty_->ending_signal(), ""};
    case tty::WriteResult::kClosed:
      Closed();
  }
}

void TerminalFrontend::Draw(std::string_view bytes) {
  if (bytes.empty()) return;
  drawn_ = true;
  Write(bytes);
}

void TerminalFrontend::Closed() {
  throw RunEnd{1, "the terminal was closed"};
}

void TerminalFrontend::Show(const Machine& machine, Moment moment) {
  last_machine_ = &machine;
  waiting_ = moment == Moment::kWait;
  const bool new_screen = machine.generation != sized_generation_;
  sized_generation_ = machine.generation;
  HandleSignals(/*read_size=*/new_screen);
  if (sizes_.too_small()) return;
  if (ShowPixels(machine)) return;
  // Each new screen that the program waits on, or that a polling loop has settled on (a poll
  // shows nothing before), goes out in full, so that nothing another program wrote to the
  // terminal meanwhile (a background job's line, say) stays on it: once, not once more later.
  if (machine.generation != settled_generation_) {
    settled_generation_ = machine.generation;
    encoder_.Invalidate();
  }
  // A polling loop shows the same screen hundreds of times a second: compare only what moved.
  if (machine.generation == shown_generation_ && encoder_.valid()) return;
  shown_generation_ = machine.generation;
  // Coming back from the image: its taking away and the text screen go out in one write, as one
  // update where the terminal brackets them.
  std::string frame = encoder_.Encode(machine);
  if (!leaving_image_.empty()) {
    const std::size_t at = frame.starts_with(kBeginUpdate) ? kBeginUpdate.size() : 0;
    frame.insert(at, leaving_image_);
    leaving_image_.clear();
  }
  Draw(frame);
}

bool TerminalFrontend::ShowPixels(const Machine& machine) {
  if (!pixels_) return false;
  if (machine.mode != Mode::kGraphics) {
    // Back to text: the image (or the notice in its place) goes, and every cell is drawn again.
    if (pixels_->showing()) {
      leaving_image_ = pixels_->Leave();  // sent with the text screen that follows at once
      encoder_.Invalidate();
    }
    if (pixel_notice_shown_) {
      pixel_notice_shown_ = false;
      encoder_.Invalidate();
    }
    return false;
  }
  if (!pixels_fit_) {
    if (!pixel_notice_shown_) ShowPixelNotice();
    return true;
  }
  if (machine.generation == shown_generation_ && pixels_->showing()) return true;
  shown_generation_ = machine.generation;
  const std::string frame = pixels_->Show(machine);
  // The text cells under the image are no longer what the encoder last drew.
  if (!frame.empty()) encoder_.Invalidate();
  DrawImage(frame);
  return true;
}

bool TerminalFrontend::Probe(PixelGraphics option, bool shows) {
  std::string typed;
  int ending_signal = 0;
  const TerminalFeatures features =
      ProbeTerminal(*tty_, option, sizes_.size(), typed, ending_signal, encoder_.WideMark());
  // The probe took the signals that came meanwhile: a resize among them is followed below.
  const bool resized = sizes_.Differs(*tty_);
  if (ending_signal != 0) EndEarly();
  // The REP check drew on row 2 and erased it again, perhaps over the size notice's text.
  if (sizes_.too_small() && !resized) ShowNotice();  // else the resize below shows what fits
  // The cursor reports that the probe did not see come in are still to come: never keys.
  decoder_.ExpectCursorReports(features.cursor_reports_due);
  answers_fence_ = features.answers_device_attributes;
  // Typed before the first frame: decoded as though read at the first look.
  decoder_.Feed(typed, NowMs(), events_);
  encoder_.set_synchronized_output(features.synchronized_output);
  encoder_.set_repeats(features.repeats);
  if (features.kitty_keyboard) {
    // Every key as an escape code with its text, so that Shift, Ctrl and Alt alone are seen and
    // Esc needs no wait; pushed, so that popping it gives back whatever the terminal had. Its
    // answer says whether releases are reported, which a lone modifier's press needs.
    std::string typed_after;
    kitty_keyboard_ = true;  // popped by every way out from now on
    const KeyboardAnswer answer = PushKeyboard(*tty_, kPushKeyboard, typed_after, ending_signal);
    if (ending_signal != 0) GiveBack();
    const bool event_types = answer.flags && (*answer.flags & kKeyboardEventTypes) != 0;
    decoder_.set_kitty_keyboard(true, event_types);
    decoder_.Feed(typed_after, NowMs(), events_);
    set_up_ += kPushKeyboard;  // again after a stop, with the rest of the set-up
    if (event_types && answer.focus_reports) {
      // The releases of the keys held as the focus goes follow its report: no presses.
      focus_reports_ = true;
      Write(kFocusReportsOn);
      set_up_ += kFocusReportsOn;
    }
  }
  if (shows && features.protocol != PixelProtocol::kNone && features.text_area) {
    const std::optional<PixelFit> fit =
        FitTerminal(*features.text_area, sizes_.size(), features.image_limit);
    protocol_ = features.protocol;
    synchronized_output_ = features.synchronized_output;
    pixel_area_.emplace(features, sizes_.size());
    pixels_now_ = {*features.text_area, features.image_limit};
    pixels_fit_ = fit.has_value();
    pixels_.emplace(protocol_, fit ? fit->scale : Scale{}, fit ? fit->cells : sizes_.size(),
                    synchronized_output_, encoder_.profile().cursor.hide, black_pen_);
    graphics_capable_ = true;
  }
  if (resized) {
    tty_->TakeSignals();  // a SIGWINCH still on its way says no more than this
    Resized();
  }
  return graphics_capable_;
}

void TerminalFrontend::Redraw() {
  encoder_.Invalidate();
  if (pixels_ && last_machine_ != nullptr && last_machine_->mode == Mode::kGraphics) {
    // The image is sent again after a stop or a resize, which may have lost it.
    pixels_->Forget();
    if (sizes_.too_small()) return;
    if (!pixels_fit_) return ShowPixelNotice();
    pixel_notice_shown_ = false;
    DrawImage(pixels_->Show(*last_machine_));
    return;
  }
  if (last_machine_ != nullptr && !sizes_.too_small()) Write(encoder_.Encode(*last_machine_));
}

bool TerminalFrontend::Start(std::string* error) {
  if (!tty_->Start(error)) return false;
  if (!set_up_.empty() && tty_->Write(set_up_) == tty::WriteResult::kClosed) {
    *error = "the terminal was closed";
    return false;
  }
  sizes_.AskForRoom(*tty_);
  if (sizes_.too_small()) ShowNotice();
  return true;
}

void TerminalFrontend::Resized() {
  if (!sizes_.Reread(*tty_)) return;
  if (!sizes_.too_small()) {
    if (pixel_area_) Refit();
    if (!sizes_.too_small()) return Redraw();
  }
  // The notice replaces the whole screen: a kitty image would stay over it.
  if (pixels_) Write(pixels_->Hide());
  pixel_notice_shown_ = false;
  ShowNotice();
}

void TerminalFrontend::Refit() {
  TerminalReplies answer;
  // A resize while the terminal answers starts the round again (a window dragged larger sends
  // many); after a few rounds the estimate for the last size stands.
  for (int round = 0; round < 8 && pixel_area_->asks_again(); ++round) {
    std::string typed;
    int ending_signal = 0;
    bool resized = false;
    answer = AskPixelSize(*tty_, typed, ending_signal, resized);
    decoder_.Feed(typed, NowMs(), events_);
    if (ending_signal != 0) throw RunEnd{128 + ending_signal, ""};
    if (!resized) break;
    answer = {};
    sizes_.Reread(*tty_);
    if (sizes_.too_small()) return;
  }
  pixels_now_ = pixel_area_->After(answer, sizes_.size());
  const std::optional<PixelFit> fit =
      FitTerminal(pixels_now_.area, sizes_.size(), pixels_now_.limit);
  pixels_fit_ = fit.has_value();
  // An image at other factors, or none at all, goes (Redraw sends the new one after a clear).
  if (!fit || fit->scale != pixels_->scale()) Write(pixels_->Hide());
  if (fit) {
    pixels_.emplace(protocol_, fit->scale, fit->cells, synchronized_output_,
                    encoder_.profile().cursor.hide, black_pen_);
  }
}

// In place of the screen, a short notice in the middle until the terminal is large enough.
void TerminalFrontend::ShowNotice() {
  Draw(CellsNotice(encoder_, sizes_.size(), times_));
}

void TerminalFrontend::ShowPixelNotice() {
  // The pixels that FitPicture counts.
  Draw(PixelsNotice(encoder_, sizes_.size(),
                    UsableArea(pixels_now_.area, sizes_.size().rows, pixels_now_.limit), times_));
  pixel_notice_shown_ = true;
}

void TerminalFrontend::TakeNoticeKeys() {
  ReadKeys(/*one_key=*/false);
  decoder_.Expire(NowMs(), events_);
  for (const KeyEvent& event : events_) {
    const std::uint8_t c = event.key.character;
    if (event.kind == KeyEvent::Kind::kKey &&
        (c == 'q' || c == 'Q' || c == 'd' || c == 'D' || c == 0x1B)) {
      // As the program's own quit key: it ends with its farewell, which Finish cuts to the room.
      events_.clear();
      throw RunEnd{0, "", /*leave=*/true};
    }
  }
  events_.clear();
}

void TerminalFrontend::FollowSize() {
  if (sizes_.Differs(*tty_)) Resized();
}

void TerminalFrontend::HandleSignals(bool read_size) {
  // A resize redraws; a signal that comes in during that drawing is taken in by the write, not
  // left for the wait that follows to see, so it is acted on here before going on.
  for (int round = 0; round < 64; ++round) {
    const tty::SignalEvents events = tty_->TakeSignals();
    if (events.ending != 0) throw RunEnd{128 + events.ending, ""};
    if (!events.resized) break;
    Resized();
  }
  if (read_size || NoticeStands()) FollowSize();
}

// Reads what the terminal has sent: everything (in slices, so that a flood cannot hold the
// program up), or only up to the first complete key.
void TerminalFrontend::ReadKeys(bool one_key) {
  char buffer[4096];
  const std::size_t chunk = one_key ? 1 : sizeof buffer;
  for (int reads = 0; reads < (one_key ? 64 : 16); ++reads) {
    const tty::ReadResult read = tty_->ReadAvailable(buffer, chunk);
    if (read.closed) Closed();
    if (read.bytes == 0) break;
    decoder_.Feed(std::string_view(buffer, read.bytes), NowMs(), events_);
    if (one_key && std::any_of(events_.begin(), events_.end(),
                               [](const KeyEvent& e) { return e.kind == KeyEvent::Kind::kKey; })) {
      break;
    }
  }
}

void TerminalFrontend::BeginWait() {
  // A wait takes in all that has arrived, however recently the last look found nothing.
  waiting_ = true;
  input_quiet_ = false;
}

void TerminalFrontend::TakeInput(Machine& machine) {
  last_machine_ = &machine;
  HandleSignals();
  // The graphics mode is granted where the picture fits the terminal as it is now.
  if (graphics_capable_) machine.set_graphics_shown(pixels_fit_ && !sizes_.too_small());
  if (NoticeStands()) return TakeNoticeKeys();
  // While the program polls, keys are read one at a time and only once the buffer is empty, so
  // the bytes of keys it never asks for stay in the terminal's queue for whatever runs next. A
  // wait takes in everything that has arrived, as the PC's keyboard interrupt would have.
  // Nothing to read right after an AwaitInput that ran out with no input.
  if (input_quiet_) {
    input_quiet_ = false;
  } else if (waiting_) {
    ReadKeys(/*one_key=*/false);
  } else if (machine.pending_keys() == 0) {
    ReadKeys(/*one_key=*/true);
  }
  decoder_.Expire(NowMs(), events_);
  for (const KeyEvent& event : events_) {
    if (event.kind != KeyEvent::Kind::kKey) {
      machine.PressWithoutKey();
    } else {
      machine.PressKey(event.key);
    }
  }
  events_.clear();
  if (machine.bell) {
    machine.bell = false;
    Write(kBell);
  }
}

void TerminalFrontend::AwaitInput(std::int64_t deadline_ms, Moment moment) {
  waiting_ = moment == Moment::kWait;
  HandleSignals(/*read_size=*/true);
  // The same for a screen that a polling loop settles on (the menu): once it idles there, the
  // screen goes out in full once.
  if (last_machine_ != nullptr && last_machine_->generation != settled_generation_ &&
      last_machine_->mode == Mode::kText && !sizes_.too_small()) {
    settled_generation_ = last_machine_->generation;
    encoder_.Invalidate();
    shown_generation_ = last_machine_->generation;
    Draw(encoder_.Encode(*last_machine_));
  }
  std::int64_t until = deadline_ms;
  if (const auto held = decoder_.deadline_ms()) until = std::min(until, *held);
  // While a notice stands the size is looked at twice a second as well as on SIGWINCH.
  if (NoticeStands()) until = std::min(until, NowMs() + kNoticeRecheckMs);
  std::optional<std::int64_t> deadline;
  if (until != std::numeric_limits<std::int64_t>::max()) deadline = until;
  const tty::Readiness ready = tty_->WaitReadable(deadline);
  input_quiet_ = ready == tty::Readiness::kTimeout;
  if (ready == tty::Readiness::kClosed) Closed();
}

void TerminalFrontend::GiveBack(std::optional<std::string> screen, bool end_by_signal) {
  tty_->Restore(TearDown(std::move(screen)) + sizes_.AskBack());
  if (const int signal_number = tty_->ending_signal(); end_by_signal && signal_number != 0) {
    tty_->EndBySignal(signal_number);
  }
}

void TerminalFrontend::EndEarly() {
  GiveBack();
}

void TerminalFrontend::Finish(const Machine& machine, int exit_code) {
  // On the way out by a failure (an allocation's among them) nothing more is asked: the
  // tear-down alone gives the terminal back.
  if (exit_code == 0 && kitty_keyboard_ && answers_fence_ && tty_->ending_signal() == 0 &&
      tty_->Write(KeyboardBack()) == tty::WriteResult::kDone) {
    // Keys typed from the farewell on reach the shell as typed: the kitty keyboard goes first,
    // and what the terminal still sends encoded, before its answer to a query sent after the
    // pop, is read and dropped (it cannot be given back as typed).
    kitty_keyboard_ = false;
    focus_reports_ = false;
    DropUntilFence(*tty_, kFenceCeilingMs);
  }
  if (exit_code != 0) return GiveBack();
  // The last screen (the farewell) stays, cut to a terminal too small for it; the shell goes on
  // at the program's cursor.
  if (sizes_.too_small()) return GiveBack(CutScreen(encoder_, machine, sizes_.size()));
  GiveBack(encoder_.Encode(machine) +
           encoder_.Restore(machine.cursor.row, std::min(machine.cursor.column, kColumns)));
}

}  // namespace

OpenedFrontend Open(const FrontendRequest& request) {
  OpenedFrontend opened;
  opened.adapter = request.adapter;
  opened.shows_graphics = false;
  std::unique_ptr<tty::Tty> terminal = tty::Tty::Open(&opened.error);
  if (!terminal) return opened;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    opened.error = std::string(term == nullptr ? "TERM is not set" : "TERM is empty") +
                   ": without it the cursor cannot be placed";
    return opened;
  }
  if (std::string_view(term) == "dumb") {
    opened.error = "this terminal (TERM=dumb) cannot place the cursor";
    return opened;
  }
  // A terminal of 0 columns or rows (a serial line's, say) tells no size either: nothing
  // could be placed in it, not even the notice that it is too small.
  const std::optional<Size> size = terminal->CurrentSize();
  if (!size || size->columns <= 0 || size->rows <= 0) {
    opened.error = "the terminal does not tell its size";
    return opened;
  }
  const TerminfoEntry entry = QueryTerminfo(STDOUT_FILENO);
  const Charset charset = Charset::FromEnvironment();
  ScreenEncoder encoder = EncoderFor(entry, charset);
  const ColorDepth depth = encoder.depth();
  const std::string black_pen = BlackErasePen(encoder.profile(), entry.colors);
  auto frontend =
      std::make_unique<TerminalFrontend>(std::move(terminal), std::move(encoder), charset, *size);
  // Only a terminal whose entry says it reports the mouse is told to stop.
  frontend->set_set_up(ReportsOff(entry));
  frontend->set_black_pen(black_pen);
  try {
    if (!frontend->Start(&opened.error)) return opened;
    // A monochrome display shows no colour graphics, whichever card drives it.
    opened.shows_graphics = frontend->Probe(request.graphics, depth != ColorDepth::kMonochrome);
  } catch (const RunEnd& end) {
    // Ended before the run began (a signal at the start-up notice, the terminal closed): the
    // terminal is given back as at any end.
    frontend->EndEarly();
    opened.error = end.message;
    return opened;
  }
  opened.adapter = AdapterFor(request.adapter, depth, request.adapter_chosen);
  opened.frontend = std::move(frontend);
  return opened;
}

}  // namespace display::terminal
