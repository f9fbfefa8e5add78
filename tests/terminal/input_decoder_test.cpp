// The terminal's key decoder against the byte sequences that real terminals send (CSI keys with a
// modifier parameter, the editing keypad's "CSI n ~", the text console's, and modifiers in the
// final byte), with the PC keys the BIOS reports for those keys.
#include "display/frontends/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace display::terminal {
namespace {

KeyEvent K(std::uint8_t character, std::uint8_t scan) {
  return KeyEvent{KeyEvent::Kind::kKey, Key{character, scan}};
}
KeyEvent X(std::uint8_t scan) {
  return K(0, scan);
}  // an extended key
KeyEvent Break() {
  return KeyEvent{KeyEvent::Kind::kBreak, Key{}};
}

std::string Show(const std::vector<KeyEvent>& events) {
  std::string s;
  for (const KeyEvent& e : events) {
    char buffer[32];
    if (e.kind == KeyEvent::Kind::kBreak) {
      s += "[break]";
    } else {
      std::snprintf(buffer, sizeof buffer, "[%02X %02X]", e.key.character, e.key.scan);
      s += buffer;
    }
  }
  return s.empty() ? "(nothing)" : s;
}

std::string Printable(std::string_view bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      s += "ESC ";
    } else if (c < 0x20 || c >= 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X ", c);
      s += buffer;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s;
}

// Everything the bytes give once they have all arrived and any held Esc has timed out.
std::vector<KeyEvent> DecodeAll(std::string_view bytes) {
  InputDecoder decoder;
  std::vector<KeyEvent> out;
  decoder.Feed(bytes, 1000, out);
  decoder.Expire(1000 + InputDecoder::kEscTimeoutMs, out);
  return out;
}

struct Case {
  const char* terminal;
  const char* key;
  std::string bytes;
  std::vector<KeyEvent> expected;
};

// Scan codes from the PC BIOS's tables: F1-F10 0x3B-0x44, Shift 0x54-0x5D, Ctrl 0x5E-0x67,
// Alt 0x68-0x71; F11/F12 0x85/0x86 (Shift 0x87/0x88, Ctrl 0x89/0x8A, Alt 0x8B/0x8C); cursor and
// editing keys 0x47-0x53, with Ctrl 0x73-0x93 and Alt 0x97-0xA3.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Ordinary keys and control codes.
      {"any", "a", "a", {K('a', 0x1E)}},
      {"any", "Shift+A", "A", {K('A', 0x1E)}},
      {"any", "1", "1", {K('1', 0x02)}},
      {"any", "space", " ", {K(' ', 0x39)}},
      {"any", "Enter", "\r", {K(13, 0x1C)}},
      {"any", "Ctrl+Enter (LF)", "\n", {K(10, 0x1C)}},
      {"any", "Backspace (DEL)", "\x7f", {K(8, 0x0E)}},
      {"any", "Backspace (BS)", "\x08", {K(8, 0x0E)}},
      {"any", "Tab", "\t", {K(9, 0x0F)}},
      {"any", "Ctrl+A", "\x01", {K(1, 0x1E)}},
      {"any", "Ctrl+Z", "\x1a", {K(0x1A, 0x2C)}},
      {"any", "Ctrl+C is Ctrl+Break", "\x03", {Break()}},
      {"any", "Ctrl+@", std::string(1, '\0'), {X(0x03)}},
      {"any", "lone Esc", "\x1b", {K(27, 0x01)}},
      // CSI keys, normal cursor mode and with modifiers.
      {"csi", "Up", "\x1b[A", {X(0x48)}},
      {"csi", "Down", "\x1b[B", {X(0x50)}},
      {"csi", "Right", "\x1b[C", {X(0x4D)}},
      {"csi", "Left", "\x1b[D", {X(0x4B)}},
      {"csi", "Home", "\x1b[H", {X(0x47)}},
      {"csi", "End", "\x1b[F", {X(0x4F)}},
      {"csi", "keypad 5", "\x1b[E", {K('5', 0x4C)}},
      {"csi", "Shift+Up", "\x1b[1;2A", {X(0x48)}},
      {"csi", "Ctrl+Up", "\x1b[1;5A", {X(0x8D)}},
      {"csi", "Alt+Up", "\x1b[1;3A", {X(0x98)}},
      {"csi", "Ctrl+Down", "\x1b[1;5B", {X(0x91)}},
      {"csi", "Ctrl+Left", "\x1b[1;5D", {X(0x73)}},
      {"csi", "Ctrl+Right", "\x1b[1;5C", {X(0x74)}},
      {"csi", "Ctrl+Home", "\x1b[1;5H", {X(0x77)}},
      {"csi", "Ctrl+End", "\x1b[1;5F", {X(0x75)}},
      {"csi", "Alt+Home", "\x1b[1;3H", {X(0x97)}},
      {"csi", "Ctrl+Alt+Up (Alt wins)", "\x1b[1;7A", {X(0x98)}},
      {"csi", "Ctrl+Shift+Up (Ctrl wins)", "\x1b[1;6A", {X(0x8D)}},
      {"csi", "Up, application mode", "\x1bOA", {X(0x48)}},
      {"csi", "Left, application mode", "\x1bOD", {X(0x4B)}},
      {"csi", "Home, application mode", "\x1bOH", {X(0x47)}},
      {"csi", "End, application mode", "\x1bOF", {X(0x4F)}},
      {"csi", "F1", "\x1bOP", {X(0x3B)}},
      {"csi", "F2", "\x1bOQ", {X(0x3C)}},
      {"csi", "F3", "\x1bOR", {X(0x3D)}},
      {"csi", "F4", "\x1bOS", {X(0x3E)}},
      {"csi", "F5", "\x1b[15~", {X(0x3F)}},
      {"csi", "F6", "\x1b[17~", {X(0x40)}},
      {"csi", "F7", "\x1b[18~", {X(0x41)}},
      {"csi", "F8", "\x1b[19~", {X(0x42)}},
      {"csi", "F9", "\x1b[20~", {X(0x43)}},
      {"csi", "F10", "\x1b[21~", {X(0x44)}},
      {"csi", "F11", "\x1b[23~", {X(0x85)}},
      {"csi", "F12", "\x1b[24~", {X(0x86)}},
      {"csi", "Shift+F1", "\x1b[1;2P", {X(0x54)}},
      {"csi", "Ctrl+F1", "\x1b[1;5P", {X(0x5E)}},
      {"csi", "Alt+F1", "\x1b[1;3P", {X(0x68)}},
      {"csi", "Shift+F4", "\x1b[1;2S", {X(0x57)}},
      {"csi", "Shift+F5", "\x1b[15;2~", {X(0x58)}},
      {"csi", "Ctrl+F10", "\x1b[21;5~", {X(0x67)}},
      {"csi", "Alt+F10", "\x1b[21;3~", {X(0x71)}},
      {"csi", "Shift+F12", "\x1b[24;2~", {X(0x88)}},
      {"csi", "Ctrl+F12", "\x1b[24;5~", {X(0x8A)}},
      {"csi", "Alt+F12", "\x1b[24;3~", {X(0x8C)}},
      {"csi", "Insert", "\x1b[2~", {X(0x52)}},
      {"csi", "Delete", "\x1b[3~", {X(0x53)}},
      {"csi", "PgUp", "\x1b[5~", {X(0x49)}},
      {"csi", "PgDn", "\x1b[6~", {X(0x51)}},
      {"csi", "Ctrl+PgUp", "\x1b[5;5~", {X(0x84)}},
      {"csi", "Ctrl+PgDn", "\x1b[6;5~", {X(0x76)}},
      {"csi", "Ctrl+Insert", "\x1b[2;5~", {X(0x92)}},
      {"csi", "Ctrl+Delete", "\x1b[3;5~", {X(0x93)}},
      {"csi", "Alt+Delete", "\x1b[3;3~", {X(0xA3)}},
      {"csi", "Shift+Tab", "\x1b[Z", {X(0x0F)}},
      {"csi",
       "Alt+c",
       "\x1b"
       "c",
       {X(0x2E)}},
      {"csi",
       "Alt+Shift+C",
       "\x1b"
       "C",
       {X(0x2E)}},
      {"csi",
       "Alt+a",
       "\x1b"
       "a",
       {X(0x1E)}},
      {"csi", "Alt+z", "\x1bz", {X(0x2C)}},
      {"csi",
       "Alt+1",
       "\x1b"
       "1",
       {X(0x78)}},
      {"csi",
       "Alt+0",
       "\x1b"
       "0",
       {X(0x81)}},
      {"csi", "Alt+Backspace", "\x1b\x7f", {X(0x0E)}},
      {"csi", "Alt+Enter", "\x1b\r", {X(0x1C)}},
      // The enhanced keyboard's Alt+Tab; Backspace sent as Ctrl+H is Backspace with Alt too.
      {"csi", "Alt+Tab", "\x1b\t", {X(0xA5)}},
      {"csi", "Alt+Backspace as Ctrl+H", "\x1b\x08", {X(0x0E)}},
      // The editing keypad and SS3 keys of video terminals.
      {"keypad", "Home (Find)", "\x1b[1~", {X(0x47)}},
      {"keypad", "End (Select)", "\x1b[4~", {X(0x4F)}},
      {"keypad", "PF1", "\x1bOP", {X(0x3B)}},
      {"keypad", "F6", "\x1b[17~", {X(0x40)}},
      {"keypad", "F11", "\x1b[23~", {X(0x85)}},
      {"keypad", "keypad Enter, application mode", "\x1bOM", {K(13, 0x1C)}},
      {"keypad", "keypad 7, application mode", "\x1bOw", {K('7', 0x08)}},
      // The text console.
      {"console", "F1", "\x1b[[A", {X(0x3B)}},
      {"console", "F2", "\x1b[[B", {X(0x3C)}},
      {"console", "F3", "\x1b[[C", {X(0x3D)}},
      {"console", "F4", "\x1b[[D", {X(0x3E)}},
      {"console", "F5", "\x1b[[E", {X(0x3F)}},
      {"console", "Home", "\x1b[1~", {X(0x47)}},
      {"console", "End", "\x1b[4~", {X(0x4F)}},
      {"console", "keypad 5", "\x1b[G", {K('5', 0x4C)}},
      {"console", "Shift+F3", "\x1b[25~", {X(0x56)}},
      {"console", "Shift+F4", "\x1b[26~", {X(0x57)}},
      {"console", "Shift+F5", "\x1b[28~", {X(0x58)}},
      {"console", "Shift+F10", "\x1b[34~", {X(0x5D)}},
      {"console", "Alt+q", "\x1bq", {X(0x10)}},
      // Modifiers in the final byte, and Esc before a sequence for Alt.
      {"final", "Alt+Up", "\x1b\x1b[A", {X(0x98)}},
      {"final", "Alt+F1", "\x1b\x1bOP", {X(0x68)}},
      {"final", "Ctrl+Home", "\x1b[7^", {X(0x77)}},
      {"final", "Ctrl+PgDn", "\x1b[6^", {X(0x76)}},
      {"final", "Home", "\x1b[7~", {X(0x47)}},
      {"final", "End", "\x1b[8~", {X(0x4F)}},
      // UTF-8 text as code page 437.
      {"utf-8", "e acute", "\xc3\xa9", {K(0x82, 0)}},
      {"utf-8", "u umlaut", "\xc3\xbc", {K(0x81, 0)}},
      {"utf-8", "pound", "\xc2\xa3", {K(0x9C, 0)}},
      {"utf-8", "light shade", "\xe2\x96\x91", {K(176, 0)}},
      {"utf-8", "double corner", "\xe2\x95\x94", {K(201, 0)}},
      {"utf-8", "smiley", "\xe2\x98\xba", {K(1, 0)}},
      {"utf-8", "euro (not in the code page)", "\xe2\x82\xac", {}},
      {"utf-8", "emoji (not in the code page)", "\xf0\x9f\x98\x80", {}},
      {"utf-8", "pasted text", "h\xc3\xa9!", {K('h', 0x23), K(0x82, 0), K('!', 0x02)}},
      // Several keys in one read.
      {"csi", "Up then q", "\x1b[Aq", {X(0x48), K('q', 0x10)}},
      {"csi", "Alt+Esc (two Escs within the wait)", "\x1b\x1b", {X(0x01)}},
      {"csi", "Esc, then Ctrl+C", "\x1b\x03", {K(27, 0x01), Break()}},
      // What no keyboard sends is dropped without taking the keys around it.
      {"garbage",
       "answer to a query",
       "\x1b[?1;2c"
       "x",
       {K('x', 0x2D)}},
      {"garbage",
       "unknown final",
       "\x1b[99z"
       "x",
       {K('x', 0x2D)}},
      {"garbage",
       "intermediate byte",
       "\x1b[1 q"
       "x",
       {K('x', 0x2D)}},
      {"garbage", "sequence broken by a key", "\x1b[1;\rx", {K(13, 0x1C), K('x', 0x2D)}},
      // A hostile terminal's size report with negative numbers: a minus is an intermediate
      // byte, and what follows it still belongs to the sequence, dropped whole.
      {"garbage",
       "negative size report",
       "\x1b[4;-5;-5t"
       "x",
       {K('x', 0x2D)}},
      {"garbage",
       "parameters after intermediates",
       "\x1b[1 2 3q"
       "x",
       {K('x', 0x2D)}},
      {"garbage",
       "stray continuation",
       "\x80\xbf"
       "a",
       {K('a', 0x1E)}},
      {"garbage",
       "invalid lead",
       "\xff\xfe"
       "a",
       {K('a', 0x1E)}},
      {"garbage",
       "overlong slash",
       "\xc0\xaf"
       "a",
       {K('a', 0x1E)}},
      {"garbage",
       "overlong three bytes",
       "\xe0\x80\xaf"
       "a",
       {K('a', 0x1E)}},
      {"garbage",
       "surrogate",
       "\xed\xa0\x80"
       "a",
       {K('a', 0x1E)}},
      {"garbage",
       "beyond U+10FFFF",
       "\xf4\x90\x80\x80"
       "a",
       {K('a', 0x1E)}},
      {"garbage", "broken character", "\xc3(", {K('(', 0x0A)}},
      {"garbage",
       "C1 control as UTF-8",
       "\xc2\x9b"
       "a",
       {K('a', 0x1E)}},
      // Mouse reports, whatever form the tracking left on uses, are no keys; the keys around
      // them stay. X10: ESC [ M and button, column, row each as 32 + n (UTF-8 where large).
      {"mouse", "X10 click", "\x1b[M !!q", {K('q', 0x10)}},
      {"mouse", "X10 click at the menu's Q", "\x1b[M#Q3x", {K('x', 0x2D)}},
      {"mouse", "X10 with UTF-8 positions", "\x1b[M \xc2\x80\xc3\x80q", {K('q', 0x10)}},
      {"mouse", "SGR press and release", "\x1b[<0;41;12M\x1b[<0;41;12mq", {K('q', 0x10)}},
      {"mouse", "SGR wheel", "\x1b[<64;1;1M", {}},
      {"mouse", "urxvt", "\x1b[32;41;12Mq", {K('q', 0x10)}},
      {"mouse", "focus in and out", "\x1b[I\x1b[Oq", {K('q', 0x10)}},
      // The strings of replies go whole, with either terminator, "d" and "q" in them too.
      {"string", "OSC colour reply, ST", "\x1b]11;rgb:dddd/dddd/dddd\x1b\\x", {K('x', 0x2D)}},
      {"string", "OSC colour reply, BEL", "\x1b]11;rgb:dddd/dddd/dddd\ax", {K('x', 0x2D)}},
      {"string", "DCS terminfo reply", "\x1bP1+r436f=323536\x1b\\x", {K('x', 0x2D)}},
      {"string", "DCS, BEL", "\x1bP>|quit\ax", {K('x', 0x2D)}},
      {"string", "APC graphics reply", "\x1b_Gi=31;OK\x1b\\x", {K('x', 0x2D)}},
      {"string", "PM", "\x1b^qd\x1b\\x", {K('x', 0x2D)}},
      {"string", "SOS", "\x1bXqd\ax", {K('x', 0x2D)}},
      {"string",
       "C1 bytes inside are UTF-8",
       "\x1b]2;\xc2\x9c\xc2\x9c"
       "dq\ax",
       {K('x', 0x2D)}},
      {"string", "ended by a key's ESC", "\x1b]11;rgb:dd\x1b[A", {X(0x48)}},
      {"string", "after an Esc press", "\x1b\x1b]11;rgb:dd\ax", {K(27, 0x01), K('x', 0x2D)}},
      {"string", "Alt+] alone", "\x1b]", {K(']', 0x1B)}},
      {"string", "Alt+Shift+P alone", "\x1bP", {X(0x19)}},
      {"string", "a stray ST", "\x1b\\x", {K('\\', 0x2B), K('x', 0x2D)}},
      // Answers to the start-up queries that come too late are no keys either.
      {"reply", "device attributes", "\x1b[?62;4;22cq", {K('q', 0x10)}},
      {"reply", "text area in pixels", "\x1b[4;400;640tq", {K('q', 0x10)}},
      {"reply", "synchronized output mode", "\x1b[?2026;2$yq", {K('q', 0x10)}},
      {"reply", "sixel graphics size", "\x1b[?2;0;640;400Sq", {K('q', 0x10)}},
      {"reply", "kitty keyboard flags", "\x1b[?0uq", {K('q', 0x10)}},
      {"reply", "kitty graphics", "\x1b_Gi=31;OK\x1b\\q", {K('q', 0x10)}},
      // A cursor position report below row 1 is never a key (CSI 1 ; modifiers R is F3's).
      {"reply", "cursor at row 2", "\x1b[2;4Rq", {K('q', 0x10)}},
      {"reply", "cursor at row 2, column 7", "\x1b[2;7Rq", {K('q', 0x10)}},
      {"reply", "cursor at the bottom right", "\x1b[25;80Rq", {K('q', 0x10)}},
      {"csi", "Ctrl+F3, with no report asked for", "\x1b[1;5R", {X(0x60)}},
      // Alt+Esc, as terminals send it, with what follows in the same read.
      {"csi", "Alt+Esc then q", "\x1b\x1bq", {X(0x01), K('q', 0x10)}},
      {"csi", "Alt+Esc twice", "\x1b\x1b\x1b\x1b", {X(0x01), X(0x01)}},
      {"garbage", "CSI of Alt+[ timed out", "\x1b[", {K('[', 0x1A)}},
      {"garbage", "cut-off sequence timed out", "\x1b[1;5", {}},
      {"garbage", "cut-off character timed out", "\xe2\x96", {}},
  };
  return cases;
}

TEST(InputDecoder, DecodesTheSequencesOfRealTerminals) {
  for (const Case& c : Cases()) {
    const std::vector<KeyEvent> got = DecodeAll(c.bytes);
    EXPECT_EQ(got, c.expected) << c.terminal << " " << c.key << " (" << Printable(c.bytes)
                               << ")\n  expected " << Show(c.expected) << "\n  observed "
                               << Show(got);
  }
}

TEST(InputDecoder, DecodesEachSequenceWhateverWayItIsSplit) {
  // A read may end anywhere; the pieces arrive a millisecond apart.
  for (const Case& c : Cases()) {
    if (c.bytes.size() < 2) continue;
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      InputDecoder decoder;
      std::vector<KeyEvent> got;
      decoder.Feed(std::string_view(c.bytes).substr(0, cut), 0, got);
      decoder.Expire(1, got);
      decoder.Feed(std::string_view(c.bytes).substr(cut), 1, got);
      decoder.Expire(1 + InputDecoder::kEscTimeoutMs, got);
      EXPECT_EQ(got, c.expected) << c.terminal << " " << c.key << " cut after " << cut
                                 << "\n  expected " << Show(c.expected) << "\n  observed "
                                 << Show(got);
    }
  }
}

TEST(InputDecoder, LoneEscWaitsForItsTimeoutOnly) {
  InputDecoder decoder;
  std::vector<KeyEvent> out;
  decoder.Feed("\x1b", 100, out);
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(decoder.deadline_ms().has_value());
  EXPECT_EQ(*decoder.deadline_ms(), 100 + InputDecoder::kEscTimeoutMs);
  EXPECT_LE(InputDecoder::kEscTimeoutMs, 50);
  decoder.Expire(100 + InputDecoder::kEscTimeoutMs - 1, out);
  EXPECT_TRUE(out.empty()) << "Esc settled before its time";
  decoder.Expire(100 + InputDecoder::kEscTimeoutMs, out);
  EXPECT_EQ(out, std::vector<KeyEvent>{K(27, 0x01)}) << Show(out);
  EXPECT_FALSE(decoder.deadline_ms().has_value());
}

TEST(InputDecoder, EscFollowedInTimeIsASequenceAndLateIsEscThenKeys) {
  InputDecoder decoder;
  std::vector<KeyEvent> out;
  decoder.Feed("\x1b", 0, out);
  decoder.Feed("[A", 10, out);
  EXPECT_EQ(out, std::vector<KeyEvent>{X(0x48)}) << Show(out);

  out.clear();
  decoder.Feed("\x1b", 100, out);
  decoder.Expire(100 + InputDecoder::kEscTimeoutMs, out);
  decoder.Feed("q", 200, out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{K(27, 0x01), K('q', 0x10)})) << Show(out);
}

TEST(InputDecoder, HeldBytesKeepTheirFirstArrivalTime) {
  // More pieces of the same incomplete sequence do not push its deadline back.
  InputDecoder decoder;
  std::vector<KeyEvent> out;
  decoder.Feed("\x1b[", 0, out);
  decoder.Feed("1;", 20, out);
  EXPECT_EQ(*decoder.deadline_ms(), InputDecoder::kEscTimeoutMs);
  decoder.Expire(InputDecoder::kEscTimeoutMs, out);
  EXPECT_FALSE(decoder.holding());
  EXPECT_TRUE(out.empty()) << Show(out);
}

TEST(InputDecoder, ANegativeSizeReportTooLongToHoldIsDroppedWhole) {
  // Intermediate bytes (the minus signs) and parameters after them, more than the decoder
  // holds: none of it types, however it arrives.
  std::string sequence = "\x1b[4";
  for (int i = 0; i < 80; ++i) sequence += ";-21474836" + std::to_string(10 + i);
  sequence += "t";
  for (const std::size_t piece : {sequence.size() + 2, std::size_t{1}, std::size_t{5},
                                  std::size_t{InputDecoder::kMaxPendingBytes}}) {
    SCOPED_TRACE("in pieces of " + std::to_string(piece) + " bytes");
    const std::string bytes = sequence + "q";
    InputDecoder decoder;
    std::vector<KeyEvent> out;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      decoder.Feed(std::string_view(bytes).substr(at, piece), 0, out);
    }
    EXPECT_EQ(out, std::vector<KeyEvent>{K('q', 0x10)}) << Show(out);
  }
}

TEST(InputDecoder, OverlongSequenceIsDroppedAndDecodingGoesOn) {
  // However it arrives, no byte of a sequence too long for a key comes out as a key of its own
  // (its tail would otherwise type, say, "5;3D" at the menu): all of it goes, then "q" is read.
  std::string sequence = "\x1b[";
  for (int i = 0; i < 60; ++i) sequence += std::to_string(10000 + i) + ";";
  sequence += "1D";
  for (const std::size_t piece : {sequence.size() + 2, std::size_t{1}, std::size_t{7},
                                  std::size_t{InputDecoder::kMaxPendingBytes}}) {
    for (const char* alt : {"", "\x1b"}) {
      SCOPED_TRACE("in pieces of " + std::to_string(piece) + " bytes" +
                   (*alt ? ", after ESC" : ""));
      const std::string bytes = alt + sequence + "q";
      InputDecoder decoder;
      std::vector<KeyEvent> out;
      for (std::size_t at = 0; at < bytes.size(); at += piece) {
        decoder.Feed(std::string_view(bytes).substr(at, piece), 0, out);
      }
      EXPECT_EQ(out, std::vector<KeyEvent>{K('q', 0x10)}) << Show(out);
      EXPECT_FALSE(decoder.holding());
    }
  }
  // A byte that cannot be part of a sequence ends the dropped one and is read as typed.
  InputDecoder decoder;
  std::vector<KeyEvent> out;
  decoder.Feed("\x1b[" + std::string(100, ';'), 0, out);
  decoder.Feed(std::string(50, '1') + "\rx", 0, out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{K(13, 0x1C), K('x', 0x2D)})) << Show(out);
}

TEST(InputDecoder, RandomBytesGiveOnlyWellFormedKeysAndNeverHoldMuch) {
  std::mt19937 random(4);
  // Bytes biased to the ones sequences are made of.
  const std::string alphabet =
      "\x1b\x1b\x1b[[O;;0123456789~ABCDPQRSZ\x7f\x03\r\xc3\xa9\xe2\x96\x80";
  InputDecoder decoder;
  std::vector<KeyEvent> out;
  std::int64_t now = 0;
  for (int round = 0; round < 5000; ++round) {
    std::string chunk;
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) {
      chunk += random() % 3 == 0 ? static_cast<char>(random() % 256)
                                 : alphabet[random() % alphabet.size()];
    }
    decoder.Feed(chunk, now, out);
    now += static_cast<std::int64_t>(random() % 60);
    decoder.Expire(now, out);
    if (decoder.deadline_ms()) {
      EXPECT_LE(*decoder.deadline_ms() - now, InputDecoder::kEscTimeoutMs);
    }
  }
  decoder.Expire(now + InputDecoder::kEscTimeoutMs, out);
  EXPECT_FALSE(decoder.holding());
  for (const KeyEvent& e : out) {
    if (e.kind == KeyEvent::Kind::kBreak) continue;
    EXPECT_FALSE(e.key.character == 0 && e.key.scan == 0) << "an empty key";
  }
}

// Cases for a decoder set up otherwise than the default: each checked whole and cut anywhere.
struct SetupCase {
  const char* what;
  std::string bytes;
  std::vector<KeyEvent> expected;
};

template <typename Setup>
void ExpectDecodes(const std::vector<SetupCase>& cases, Setup setup) {
  for (const SetupCase& c : cases) {
    for (std::size_t cut = 0; cut < c.bytes.size(); ++cut) {
      InputDecoder decoder;
      setup(decoder);
      std::vector<KeyEvent> got;
      decoder.Feed(std::string_view(c.bytes).substr(0, cut), 0, got);
      decoder.Feed(std::string_view(c.bytes).substr(cut), 1, got);
      decoder.Expire(1 + InputDecoder::kEscTimeoutMs, got);
      EXPECT_EQ(got, c.expected) << c.what << " (" << Printable(c.bytes) << ") cut after " << cut
                                 << "\n  expected " << Show(c.expected) << "\n  observed "
                                 << Show(got);
    }
  }
}

TEST(InputDecoder, ReadsASingleByteLocalesTextAndItsEightBitControls) {
  // ISO-8859-1: 0xA0-0xFF are U+00A0-U+00FF, and 0x80-0x9F the C1 controls: 0x9B CSI, 0x8F SS3,
  // 0x90 DCS, 0x98 SOS, 0x9D OSC, 0x9E PM, 0x9F APC, 0x9C ST.
  const std::vector<SetupCase> latin1 = {
      {"e acute", "\xe9", {K(0x82, 0)}},
      {"pound, one half, sharp s", "\xa3\xbd\xdf", {K(0x9C, 0), K(0xAB, 0), K(0xE1, 0)}},
      {"no-break space", "\xa0", {K(0xFF, 0)}},
      {"copyright sign (not in the code page)", "\xa9q", {K('q', 0x10)}},
      {"UTF-8 u umlaut is A tilde (none) and one quarter", "\xc3\xbc", {K(0xAC, 0)}},
      {"8-bit CSI",
       "\x9b"
       "A\x9b"
       "1;5D",
       {X(0x48), X(0x73)}},
      {"8-bit SS3", "\x8fP", {X(0x3B)}},
      {"8-bit OSC, 8-bit ST",
       "\x9d"
       "11;rgb:dddd\x9cx",
       {K('x', 0x2D)}},
      {"8-bit DCS, 7-bit ST",
       "\x90"
       "1$r0m\x1b\\x",
       {K('x', 0x2D)}},
      {"8-bit APC, BEL", "\x9fGi=31;OK\ax", {K('x', 0x2D)}},
      {"8-bit PM and SOS", "\x9eq\x9c\x98q\x9cx", {K('x', 0x2D)}},
      {"7-bit OSC, 8-bit ST", "\x1b]11;rgb:dddd\x9cx", {K('x', 0x2D)}},
      {"8-bit mouse report", "\x9bM !!q", {K('q', 0x10)}},
      {"other C1 controls", "\x85\x8e\x9aq", {K('q', 0x10)}},
      {"a lone 8-bit CSI", "\x9b", {}},
  };
  ExpectDecodes(latin1, [](InputDecoder& d) { d.set_charset(Charset::Latin1()); });

  // The C locale: ASCII; every byte above it is nothing a key typed.
  const std::vector<SetupCase> ascii = {
      {"e acute", "\xe9q", {K('q', 0x10)}},
      {"UTF-8 e acute", "\xc3\xa9q", {K('q', 0x10)}},
      {"8-bit OSC",
       "\x9d"
       "11;rgb:dddd\ax",
       {K('x', 0x2D)}},
  };
  ExpectDecodes(ascii, [](InputDecoder& d) { d.set_charset(Charset::Ascii()); });

  // In UTF-8 the bytes 0x80-0x9F are continuation bytes, never controls: N tilde is C3 91,
  // U umlaut C3 9C, O umlaut C3 96.
  const std::vector<SetupCase> utf8 = {
      {"N tilde, U umlaut, O umlaut",
       "\xc3\x91\xc3\x9c\xc3\x96x",
       {K(0xA5, 0), K(0x9A, 0), K(0x99, 0), K('x', 0x2D)}},
  };
  ExpectDecodes(utf8, [](InputDecoder&) {});
}

TEST(InputDecoder, OutstandingCursorReportsAreTakenWhateverTheirRowAndHoweverLate) {
  // Two queries sent; their answers come a minute later, at row 1 (a one-row terminal): each is
  // taken as its report, and only then is CSI 1 ; 5 R a key again (Ctrl+F3).
  InputDecoder decoder;
  std::vector<KeyEvent> out;
  decoder.ExpectCursorReports(2);
  decoder.Feed("a\x1b[1;5R", 60'000, out);
  decoder.Feed("\x1b[1;3R", 61'000, out);
  EXPECT_EQ(decoder.cursor_reports_due(), 0);
  decoder.Feed("\x1b[1;5R", 62'000, out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{K('a', 0x1E), X(0x60)})) << Show(out);

  // After an Esc in the same read: the Esc key, then the report, never Alt+F3.
  InputDecoder after_esc;
  out.clear();
  after_esc.ExpectCursorReports(1);
  after_esc.Feed("\x1b\x1b[1;2R", 0, out);
  after_esc.Expire(InputDecoder::kEscTimeoutMs, out);
  EXPECT_EQ(out, std::vector<KeyEvent>{K(27, 0x01)}) << Show(out);
  EXPECT_EQ(after_esc.cursor_reports_due(), 0);

  // A report below row 1 is taken as an outstanding one too, and is dropped with none due.
  InputDecoder below;
  out.clear();
  below.ExpectCursorReports(1);
  below.Feed("\x1b[2;4R\x1b[2;7R\x1b[1;2R", 0, out);
  EXPECT_EQ(out, std::vector<KeyEvent>{X(0x56)}) << Show(out);  // Shift+F3
}

TEST(InputDecoder, AnUnterminatedStringEndsAtAPauseOfItsTimeLimit) {
  InputDecoder decoder;
  std::vector<KeyEvent> out;
  decoder.Feed("\x1b]11;rgb:dd", 0, out);
  EXPECT_FALSE(decoder.holding()) << "a string's bytes are dropped as they come, not kept";
  EXPECT_FALSE(decoder.deadline_ms().has_value());
  // Each byte within the limit of the one before belongs to the string, however long it goes on.
  std::int64_t now = 0;
  for (int i = 0; i < 5; ++i) {
    now += InputDecoder::kStringTimeoutMs - 1;
    decoder.Feed("q", now, out);
  }
  EXPECT_TRUE(out.empty()) << Show(out);
  // A pause as long as the limit ends it.
  decoder.Feed("q", now + InputDecoder::kStringTimeoutMs, out);
  EXPECT_EQ(out, std::vector<KeyEvent>{K('q', 0x10)}) << Show(out);
  EXPECT_LE(InputDecoder::kStringTimeoutMs, 1000) << "a user's keys are lost for too long";

  // However long a terminated string is, and however it is cut, nothing of it is kept.
  InputDecoder long_string;
  out.clear();
  std::string dcs = "\x1bPq";
  dcs += std::string(100'000, 'd');
  for (std::size_t at = 0; at < dcs.size(); at += 4096) {
    long_string.Feed(std::string_view(dcs).substr(at, 4096), 1, out);
    EXPECT_FALSE(long_string.holding());
  }
  long_string.Feed("\x1b", 2, out);
  long_string.Feed("\\q", 3, out);
  EXPECT_EQ(out, std::vector<KeyEvent>{K('q', 0x10)}) << Show(out);
}

TEST(InputDecoder, TwoEscsAreAltEscWithinTheWaitAndTwoEscsFurtherApart) {
  struct Timing {
    const char* what;
    std::int64_t second_at_ms;
    bool expire_between;
    std::vector<KeyEvent> expected;
  };
  const Timing timings[] = {
      {"at once", 0, false, {X(0x01)}},
      {"just within the wait", InputDecoder::kEscTimeoutMs - 1, true, {X(0x01)}},
      {"after the wait, settled in between",
       InputDecoder::kEscTimeoutMs + 10,
       true,
       {K(27, 0x01), K(27, 0x01)}},
      {"after the wait, not settled in between",
       InputDecoder::kEscTimeoutMs + 10,
       false,
       {K(27, 0x01), K(27, 0x01)}},
  };
  for (const Timing& t : timings) {
    InputDecoder decoder;
    std::vector<KeyEvent> out;
    decoder.Feed("\x1b", 0, out);
    if (t.expire_between) decoder.Expire(t.second_at_ms, out);
    decoder.Feed("\x1b", t.second_at_ms, out);
    decoder.Expire(t.second_at_ms + InputDecoder::kEscTimeoutMs, out);
    EXPECT_EQ(out, t.expected) << t.what << "\n  observed " << Show(out);
  }
}

KeyEvent Press() {
  return KeyEvent{KeyEvent::Kind::kPress, Key{}};
}

// The kitty keyboard protocol's reports, as a terminal sends them after "CSI > 29 u": key code
// (the key's unshifted character or a private-use number), ":" shifted key ":" base-layout key,
// ";" 1 + modifier bits (Shift 1, Alt 2, Ctrl 4, Super 8, Caps Lock 64, Num Lock 128) ":" event
// (1 press, 2 repeat, 3 release), ";" the text as code points. The PC keys from the BIOS tables.
TEST(InputDecoder, ReadsTheKittyKeyboardProtocol) {
  const std::vector<SetupCase> kitty = {
      {"a", "\x1b[97u", {K('a', 0x1E)}},
      {"a with its text", "\x1b[97;;97u", {K('a', 0x1E)}},
      {"space", "\x1b[32;;32u", {K(' ', 0x39)}},
      {"Shift+a", "\x1b[97:65;2;65u", {K('A', 0x1E)}},
      {"Shift+1 is !", "\x1b[49:33;2;33u", {K('!', 0x02)}},
      {"Shift+1 without text, by the shifted key", "\x1b[49:33;2u", {K('!', 0x02)}},
      {"Shift+1 without the shifted key, by the US layout", "\x1b[49;2u", {K('!', 0x02)}},
      {"Shift+a without the shifted key", "\x1b[97;2u", {K('A', 0x1E)}},
      {"Ctrl+C is Ctrl+Break", "\x1b[99;5u", {Break()}},
      {"Ctrl+C repeated", "\x1b[99;5:2u", {Break()}},
      {"Ctrl+Pause is Break", "\x1b[57362;5u", {Break()}},
      {"Pause alone", "\x1b[57362u", {Press()}},
      {"Print Screen", "\x1b[57361u", {Press()}},
      {"Ctrl+a", "\x1b[97;5u", {K(1, 0x1E)}},
      {"Ctrl+a with Caps Lock on", "\x1b[97;69u", {K(1, 0x1E)}},
      {"Alt+a", "\x1b[97;3u", {X(0x1E)}},
      {"Alt+Shift+a", "\x1b[97:65;4u", {X(0x1E)}},
      {"Ctrl+Alt+a (Alt wins)", "\x1b[97;7u", {X(0x1E)}},
      {"Alt+1", "\x1b[49;3u", {X(0x78)}},
      {"Esc", "\x1b[27u", {K(27, 0x01)}},
      {"Alt+Esc", "\x1b[27;3u", {X(0x01)}},
      {"Enter", "\x1b[13u", {K(13, 0x1C)}},
      {"Ctrl+Enter", "\x1b[13;5u", {K(10, 0x1C)}},
      {"Alt+Enter", "\x1b[13;3u", {X(0x1C)}},
      {"Tab", "\x1b[9u", {K(9, 0x0F)}},
      {"Shift+Tab", "\x1b[9;2u", {X(0x0F)}},
      {"Alt+Tab", "\x1b[9;3u", {X(0xA5)}},
      {"Backspace", "\x1b[127u", {K(8, 0x0E)}},
      {"Ctrl+Backspace", "\x1b[127;5u", {K(0x7F, 0x0E)}},
      {"Alt+Backspace", "\x1b[127;3u", {X(0x0E)}},
      // A modifier going down is no press (see below); the locks are keys: a press, nothing in
      // the buffer.
      {"left Shift down", "\x1b[57441;2u", {}},
      {"Shift held (repeat)", "\x1b[57441;2:2u", {}},
      {"Super down", "\x1b[57444;9u", {}},
      {"Caps Lock", "\x1b[57358;65u", {Press()}},
      {"F13 (the PC has none)", "\x1b[57376u", {Press()}},
      {"Hyper (the PC has none)", "\x1b[57445;17u", {Press()}},
      // Releases are nothing; repeats are presses.
      {"Shift released", "\x1b[57441;1:3u", {}},
      {"a released", "\x1b[97;1:3u", {}},
      {"a repeated", "\x1b[97;1:2u", {K('a', 0x1E)}},
      {"Ctrl+C released", "\x1b[99;5:3u", {}},
      // The keys in their legacy forms, with event types.
      {"F1", "\x1b[P", {X(0x3B)}},
      {"Shift+F1", "\x1b[1;2P", {X(0x54)}},
      {"F1 repeated", "\x1b[1;1:2P", {X(0x3B)}},
      {"F1 released", "\x1b[1;1:3P", {}},
      {"F3", "\x1b[13~", {X(0x3D)}},
      {"F4", "\x1b[S", {X(0x3E)}},
      {"F5 released", "\x1b[15;1:3~", {}},
      {"F12 with Ctrl", "\x1b[24;5~", {X(0x8A)}},
      {"Up", "\x1b[A", {X(0x48)}},
      {"Ctrl+Up repeated", "\x1b[1;5:2A", {X(0x8D)}},
      {"Up released", "\x1b[1;1:3A", {}},
      {"Home", "\x1b[H", {X(0x47)}},
      {"End with Alt", "\x1b[1;3F", {X(0x9F)}},
      {"Delete", "\x1b[3~", {X(0x53)}},
      {"Ctrl+Delete", "\x1b[3;5~", {X(0x93)}},
      {"keypad 5 (begin)", "\x1b[E", {K('5', 0x4C)}},
      {"a cursor position report is no F3", "\x1b[1;2R", {}},
      // The keypad: with Num Lock its digit as text, else the key it moves with.
      {"keypad 7 with Num Lock", "\x1b[57406;129;55u", {K('7', 0x47)}},
      {"keypad Home", "\x1b[57423u", {X(0x47)}},
      {"keypad 7 with Num Lock, no text", "\x1b[57406;129u", {K('7', 0x47)}},
      {"keypad 5, begin", "\x1b[57427u", {K('5', 0x4C)}},
      {"keypad Enter", "\x1b[57414u", {K(13, 0x1C)}},
      {"keypad *", "\x1b[57411;;42u", {K('*', 0x37)}},
      // Another layout: the character as typed, the scan code of the US key at its place.
      {"o umlaut on a German layout", "\x1b[246::59;;246u", {K(0x94, 0x27)}},
      {"euro (not in the code page)", "\x1b[8364::101;;8364u", {Press()}},
      {"text without a key", "\x1b[0;;233u", {K(0x82, 0)}},
      // What other terminals send still reads as before.
      {"legacy Ctrl+Up", "\x1b[1;5A", {X(0x8D)}},
      {"legacy F1", "\x1bOP", {X(0x3B)}},
      {"plain text", "q", {K('q', 0x10)}},
      {"the protocol's flags, a reply", "\x1b[?29uq", {K('q', 0x10)}},
      {"focus reports are no keys", "\x1b[I\x1b[Oq", {K('q', 0x10)}},
  };
  ExpectDecodes(kitty, [](InputDecoder& d) { d.set_kitty_keyboard(true); });
  ExpectDecodes(kitty, [](InputDecoder& d) { d.set_kitty_keyboard(true, /*event_types=*/true); });

  // With event types (pushed as 31), Shift, Ctrl, Alt, Windows (Super) and Menu follow the chord
  // rule: alone, a press as they come up; held with a key, part of that key's press.
  const std::vector<SetupCase> chords = {
      {"lone left Shift", "\x1b[57441;2u\x1b[57441;1:3u", {Press()}},
      {"lone right Shift", "\x1b[57447;2u\x1b[57447;1:3u", {Press()}},
      {"lone left Ctrl", "\x1b[57442;5u\x1b[57442;1:3u", {Press()}},
      {"lone right Ctrl", "\x1b[57448;5u\x1b[57448;1:3u", {Press()}},
      {"lone left Alt", "\x1b[57443;3u\x1b[57443;1:3u", {Press()}},
      {"lone right Alt", "\x1b[57449;3u\x1b[57449;1:3u", {Press()}},
      {"lone left Super", "\x1b[57444;9u\x1b[57444;1:3u", {Press()}},
      {"lone right Super", "\x1b[57450;9u\x1b[57450;1:3u", {Press()}},
      {"lone Menu", "\x1b[57363u\x1b[57363;1:3u", {Press()}},
      {"lone Shift, repeating",
       "\x1b[57441;2u\x1b[57441;2:2u\x1b[57441;2:2u\x1b[57441;1:3u",
       {Press()}},
      {"Shift+a", "\x1b[57441;2u\x1b[97:65;2;65u\x1b[97:65;2:3u\x1b[57441;1:3u", {K('A', 0x1E)}},
      {"Shift let go before the a",
       "\x1b[57441;2u\x1b[97:65;2;65u\x1b[57441;1:3u\x1b[97;1:3u",
       {K('A', 0x1E)}},
      {"Ctrl+c", "\x1b[57442;5u\x1b[99;5u\x1b[99;5:3u\x1b[57442;1:3u", {Break()}},
      {"Super+F1", "\x1b[57444;9u\x1b[1;9P\x1b[1;9:3P\x1b[57444;1:3u", {X(0x3B)}},
      {"Ctrl then Shift: Shift alone since it went down",
       "\x1b[57442;5u\x1b[57441;6u\x1b[57441;5:3u\x1b[57442;1:3u",
       {Press()}},
      {"a Shift that comes up unseen going down", "\x1b[57441;1:3u", {}},
      {"the Enter that started the program comes up", "\x1b[13;1:3u", {}},
      // Focus reports: the release of a key held as the focus went (kitty sends it after the
      // report) is nothing; back in focus, a lone Alt is a press again.
      {"Alt held as the focus goes", "\x1b[57443;3u\x1b[O\x1b[57443;1:3u\x1b[I", {}},
      {"a lone Alt after the focus came back",
       "\x1b[O\x1b[I\x1b[57443;3u\x1b[57443;1:3u",
       {Press()}},
  };
  ExpectDecodes(chords, [](InputDecoder& d) { d.set_kitty_keyboard(true, /*event_types=*/true); });

  // Without event types no release comes: a modifier is no press at all.
  const std::vector<SetupCase> no_events = {
      {"left Shift", "\x1b[57441;2u", {}},
      {"right Ctrl", "\x1b[57448;5u", {}},
      {"left Alt", "\x1b[57443;3u", {}},
      {"Super", "\x1b[57444;9u", {}},
      {"Menu", "\x1b[57363u", {}},
      {"Shift+a", "\x1b[57441;2u\x1b[97:65;2;65u", {K('A', 0x1E)}},
  };
  ExpectDecodes(no_events, [](InputDecoder& d) { d.set_kitty_keyboard(true); });

  // Without the protocol, its reports are no keys, as before.
  const std::vector<SetupCase> plain = {
      {"a report", "\x1b[97;;97uq", {K('q', 0x10)}},
      {"a lone Shift", "\x1b[57441;2uq", {K('q', 0x10)}},
  };
  ExpectDecodes(plain, [](InputDecoder&) {});
}

TEST(InputDecoder, KittyEscIsKnownAtOnce) {
  InputDecoder decoder;
  decoder.set_kitty_keyboard(true);
  std::vector<KeyEvent> out;
  decoder.Feed("\x1b[27u", 0, out);
  EXPECT_EQ(out, std::vector<KeyEvent>{K(27, 0x01)}) << Show(out);
  EXPECT_FALSE(decoder.holding());
  EXPECT_FALSE(decoder.deadline_ms().has_value());
}

TEST(InputDecoder, KittySequenceSentAtAFewHundredBytesASecondIsStillOneKey) {
  // q pressed and released over a link of 200 bytes a second: a byte every 5 ms, the whole
  // 22 bytes in over 100 ms, far beyond the Esc wait.
  const std::string bytes = "\x1b[113;;113u\x1b[113;1:3u";
  InputDecoder decoder;
  decoder.set_kitty_keyboard(true, /*event_types=*/true);
  std::vector<KeyEvent> out;
  std::int64_t now = 0;
  for (const char byte : bytes) {
    decoder.Expire(now, out);
    decoder.Feed(std::string_view(&byte, 1), now, out);
    now += 5;
  }
  decoder.Expire(now + InputDecoder::kEscTimeoutMs, out);
  EXPECT_EQ(out, std::vector<KeyEvent>{K('q', 0x10)}) << Show(out);
  // A lone ESC still settles as Esc within its wait: a terminal may send one still.
  InputDecoder lone;
  lone.set_kitty_keyboard(true);
  out.clear();
  lone.Feed("\x1b", 0, out);
  lone.Expire(InputDecoder::kEscTimeoutMs, out);
  EXPECT_EQ(out, std::vector<KeyEvent>{K(27, 0x01)}) << Show(out);
}

}  // namespace
}  // namespace display::terminal
