/*
 * Builds control sequences as strings and sends nothing itself; the caller writes the result to
 * the terminal. Numbers and key lists go in as given, with no range check. What depends on the
 * terminfo entry comes back empty where the entry lacks it.
 */
#include "display/frontends/terminal/sequences.h"

#include "display/frontends/terminal/terminfo.h"

namespace display::terminal {

void AppendCsi(std::string& out, std::string_view parameters, char final) {
  out += kCsi;
  out += parameters;
  out += final;
}

std::string CountSequence(int count, char final) {
  std::string s(kCsi);
  // Only 1 is left out: with 'C', 1 gives CSI C and 5 gives CSI 5C, while 0 is still written.
  if (count != 1) s += std::to_string(count);
  s += final;
  return s;
}

std::string CursorTo(int row, int column) {
  std::string s;
  AppendCsi(s, std::to_string(row) + ";" + std::to_string(column), kCursorPosition);
  return s;
}

std::string SizeRequest(int rows, int columns) {
  std::string s;
  AppendCsi(s, "8;" + std::to_string(rows) + ";" + std::to_string(columns), 't');
  return s;
}

std::string KittyGraphicsQuery(int image_id) {
  // One pixel (s=1, v=1) of 24 bits (f=24) is three bytes, hence four base64 characters; another
  // size or format needs another payload.
  return KittyChunk("i=" + std::to_string(image_id) + ",s=1,v=1,a=q,t=d,f=24", "AAAA");
}

std::string SixelStart(std::string_view parameters) {
  std::string out(kDcs);
  out += parameters;
  out += 'q';
  return out;
}

std::string KittyCommand(std::string_view keys) {
  std::string out(kApc);
  out += 'G';
  out += keys;
  out += kStringTerminator;
  return out;
}

std::string KittyChunk(std::string_view keys, std::string_view payload) {
  std::string out(kApc);
  out += 'G';
  out += keys;
  out += ';';
  out += payload;
  out += kStringTerminator;
  return out;
}

std::string CutFrameEnd(bool kitty_image, bool synchronized_output) {
  // ST comes first, or the terminal would take the rest as data of the string still open.
  std::string out(kStringTerminator);
  if (kitty_image) out += KittyChunk("m=0,q=2", "");
  if (synchronized_output) out += kEndUpdate;
  return out;
}

CursorControls CursorControls::From(const TerminfoEntry& entry) {
  CursorControls controls;
  if (!entry.known) return controls;
  if (entry.cursor_visibility) {
    controls.hide = entry.civis;
    controls.show = entry.cnorm;
  }
  if (entry.cursor_shape) {
    controls.block = entry.ss_block;
    controls.underline = entry.ss_underline;
    controls.normal = entry.se;
  }
  return controls;
}

CursorControls CursorControls::Dec() {
  // Filled by position, so the order must match the fields' declaration.
  return {std::string(kDecHideCursor), std::string(kDecShowCursor), std::string(kDecBlockCursor),
          std::string(kDecUnderlineCursor), std::string(kDecNormalCursor)};
}

std::string ReportsOff(const TerminfoEntry& entry) {
  if (!entry.known || !entry.mouse) return "";
  return std::string(kReportsOff);
}

}  // namespace display::terminal
