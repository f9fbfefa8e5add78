// Every control sequence the terminal front-end sends, spelt in this one place. Three kinds:
// ECMA-48's own (cursor moves, SGR, erasing, the string introducers), which every terminal that
// places a cursor takes; what varies between terminals, taken from the terminfo entry's strings
// (civis, cnorm, Ss, Se; the line-drawing set's smacs, rmacs and enacs go with the glyphs); and
// the private modes and queries that only the start-up probe's answers license. A private mode
// that neither the entry nor an answer names is never sent.
#pragma once

#include <string>
#include <string_view>

namespace display::terminal {

struct TerminfoEntry;

// --- ECMA-48: the introducers and the sequences every cursor-placing terminal takes ---
inline constexpr std::string_view kCsi = "\x1b[";
inline constexpr std::string_view kDcs = "\x1bP";
inline constexpr std::string_view kApc = "\x1b_";
inline constexpr std::string_view kStringTerminator = "\x1b\\";  // ST
inline constexpr std::string_view kBell = "\a";
inline constexpr std::string_view kResetAttributes = "\x1b[0m";  // SGR 0
inline constexpr std::string_view kHome = "\x1b[H";              // CUP to 1;1
inline constexpr std::string_view kEraseDisplay = "\x1b[2J";     // ED 2
// The background exactly #000000: in 24 bits, and as the 256-colour cube's first colour.
inline constexpr std::string_view kBlackBackgroundTrueColor = "\x1b[48;2;0;0;0m";
inline constexpr std::string_view kBlackBackground256 = "\x1b[48;5;16m";

// The final bytes of the parameterised sequences.
inline constexpr char kCursorPosition = 'H';   // CUP row;column
inline constexpr char kCursorUp = 'A';         // CUU n
inline constexpr char kCursorDown = 'B';       // CUD n
inline constexpr char kCursorForward = 'C';    // CUF n
inline constexpr char kCursorBack = 'D';       // CUB n
inline constexpr char kCursorColumn = 'G';     // CHA column
inline constexpr char kEraseCharacters = 'X';  // ECH n
inline constexpr char kSelectGraphics = 'm';   // SGR parameters
// REP n: the character just written, n more times. Sent only where the start-up probe saw it
// work (many terminals that take the rest of ECMA-48 lack it), right after that character.
inline constexpr char kRepeatCharacter = 'b';
// What REP may repeat on a terminal: nothing, ASCII only (as some terminals repeat), anything.
enum class Repeats { kNone, kAscii, kAll };

// CSI, the parameters as given, then the final byte.
void AppendCsi(std::string& out, std::string_view parameters, char final);
// A sequence of one count, whose default (and so its shortest form) is 1.
std::string CountSequence(int count, char final);
// CUP with both numbers written out: the cursor to (row, column), 1-based.
std::string CursorTo(int row, int column);

// --- Requests and queries; a terminal that does not know one ignores it ---
// Asks the terminal to take this many rows and columns (few honour it; the rest ignore it).
std::string SizeRequest(int rows, int columns);
// Primary device attributes (DA1), which every terminal answers: sent first after the REP check,
// and as the last of the further queries, whose answers it closes.
inline constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";
// DSR 6: the cursor's position, answered as CSI row ; column R.
inline constexpr std::string_view kCursorPositionQuery = "\x1b[6n";
inline constexpr std::string_view kKittyKeyboardQuery = "\x1b[?u";            // CSI ? flags u
inline constexpr std::string_view kSynchronizedOutputQuery = "\x1b[?2026$p";  // DECRQM 2026
inline constexpr std::string_view kTextAreaPixelsQuery = "\x1b[14t";          // CSI 4;h;w t
inline constexpr std::string_view kSixelAreaQuery = "\x1b[?2;1;0S";           // XTSMGRAPHICS
// A one-pixel kitty image that is only checked, never stored (a=q), under this id.
std::string KittyGraphicsQuery(int image_id);

// --- Pixel images: the strings that carry them ---
// A sixel image is DCS, its parameters, 'q', the sixel data, ST: this is all but the data and ST.
std::string SixelStart(std::string_view parameters);
// One kitty graphics command: APC G, its keys, ST.
std::string KittyCommand(std::string_view keys);
// One with data (one chunk of an image): APC G, its keys, ';', its payload, ST.
std::string KittyChunk(std::string_view keys, std::string_view payload);

// --- Licensed by the probe's answers, never sent otherwise ---
// Synchronized output, where DECRQM said the terminal knows mode 2026.
inline constexpr std::string_view kBeginUpdate = "\x1b[?2026h";
inline constexpr std::string_view kEndUpdate = "\x1b[?2026l";
// The kitty keyboard protocol, where the terminal answered CSI ? u: disambiguate (1), event
// types (2), alternate keys (4), all keys as escape codes (8), associated text (16), pushed so
// that the pop gives back whatever the terminal had.
inline constexpr std::string_view kPushKeyboard = "\x1b[>31u";
inline constexpr int kKeyboardEventTypes = 2;  // the flag of releases and repeats
// Focus reports (CSI I, CSI O), where DECRQM said the terminal knows mode 1004: a terminal that
// reports releases sends those of the keys held as the focus goes, which are nobody's presses.
inline constexpr std::string_view kFocusReportsQuery = "\x1b[?1004$p";  // DECRQM 1004
inline constexpr std::string_view kFocusReportsOn = "\x1b[?1004h";
inline constexpr std::string_view kFocusReportsOff = "\x1b[?1004l";
inline constexpr std::string_view kPopKeyboard = "\x1b[<u";

// What ends a frame that an ending signal cut off in the middle: the open string (DCS or APC)
// ended by ST, for a kitty image a last empty chunk (a chunked transfer is still open), then the
// synchronized update ended where one was begun.
std::string CutFrameEnd(bool kitty_image, bool synchronized_output);

// --- Taken from the terminfo entry: "" where the entry has none ---
struct CursorControls {
  std::string hide;       // civis
  std::string show;       // cnorm
  std::string block;      // Ss with 1: a blinking block, as the PC's
  std::string underline;  // Ss with 3: a blinking underline
  std::string normal;     // Se: the terminal's own shape again
  // The cursor is hidden only where it can be shown again.
  bool visibility() const { return !hide.empty() && !show.empty(); }
  bool shape() const { return !block.empty() && !underline.empty() && !normal.empty(); }
  // The entry's strings; none at all for a terminal that terminfo does not know.
  static CursorControls From(const TerminfoEntry& entry);
  // The DEC terminals' (DECTCEM, DECSCUSR), as a terminal whose entry has them all sends them:
  // for the encoder's tests and tools, which have no entry.
  static CursorControls Dec();
};

// The DEC terminals' cursor controls (DECTCEM, DECSCUSR), which CursorControls::Dec gives.
inline constexpr std::string_view kDecHideCursor = "\x1b[?25l";
inline constexpr std::string_view kDecShowCursor = "\x1b[?25h";
inline constexpr std::string_view kDecBlockCursor = "\x1b[1 q";
inline constexpr std::string_view kDecUnderlineCursor = "\x1b[3 q";
inline constexpr std::string_view kDecNormalCursor = "\x1b[0 q";

// Mouse reports in every form (X10, normal, button and any-motion tracking, UTF-8, SGR, urxvt) and
// focus events off, where the entry says the terminal reports the mouse (kmous): a program before
// this one may have left them on, and they are not ours. "" elsewhere.
std::string ReportsOff(const TerminfoEntry& entry);
inline constexpr std::string_view kReportsOff =
    "\x1b[?9l\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1004l\x1b[?1005l\x1b[?1006l\x1b[?1015l";

}  // namespace display::terminal
