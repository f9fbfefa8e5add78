// Hostile bytes through the terminal's input decoder: 100,000 bytes of each kind of stream a
// terminal may deliver (random bytes, sequence-like bytes, a CSI that never ends, broken and
// overlong UTF-8, replies and mouse reports, an OSC that never ends, pasted text), cut into
// pieces of 1 to 64 bytes and now and then 10,000 at once. Every press well formed, never more
// presses than bytes, nothing held past the Esc timeout, memory bounded by the largest piece and
// not growing with the bytes fed, pasted text as typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "display/frontends/terminal/input_decoder.h"
#include "heap_counter.h"

namespace {

using display::terminal::InputDecoder;
using display::terminal::KeyEvent;

constexpr std::size_t kStreamBytes = 100000;
// Also the size that the result buffer is reserved for in the first test, so raising it raises
// that reserve too.
constexpr std::size_t kLargestPiece = 10000;

struct Stream {
  const char* name;
  // Takes the generator by reference, so what one stream draws shifts the bytes and cuts of the
  // streams after it.
  std::function<std::string(std::mt19937&)> make;
};

std::string RandomBytes(std::mt19937& rng) {
  std::string s(kStreamBytes, '\0');
  // The cast keeps the low eight bits of each draw, so every byte value can occur, NUL included.
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::string SequenceLike(std::mt19937& rng) {
  // Repeated characters are weights: ESC stands here three times and '[' twice, so that sequence
  // openings turn up often. A NUL can't be listed, as the string built from this literal would end
  // at it.
  static const std::string kAlphabet =
      "\x1b\x1b\x1b[[OO0123456789;;;~ABCDPQRSZHF$^@acqdx\x03\x7f\r\t\x08"
      "\xc2\xc3\xe0\xe2\xed\xf0\xf4\xf5\xff\x80\x91\x9f\xa0\xbf";
  std::string s(kStreamBytes, '\0');
  for (char& c : s) c = kAlphabet[rng() % kAlphabet.size()];
  // Puts in the NUL that the alphabet can't hold, at least one per stream.
  s[rng() % s.size()] = '\0';
  return s;
}

std::string EndlessCsi(std::mt19937& /*unused*/) {
  // Digits and semicolons are parameter bytes and never finish a CSI, so the whole stream is one
  // open sequence.
  std::string s = "\x1b[";
  while (s.size() < kStreamBytes) s += "1;";
  return s;
}

std::string BrokenUtf8(std::mt19937& rng) {
  // The pieces are joined at random, so one that is cut short may be completed by its neighbour:
  // "\xe2\x96" followed by "\x80" is a valid three-byte character. Two entries are whole
  // characters, so good input is mixed with the bad.
  static const std::vector<std::string> kPieces = {"\xc0\x80",
                                                   "\xc1\xbf",
                                                   "\xe0\x80\x80",
                                                   "\xe0\x9f\xbf",
                                                   "\xed\xa0\x80",
                                                   "\xf0\x80\x80\x80",
                                                   "\xf4\x90\x80\x80",
                                                   "\xf5\x80\x80\x80",
                                                   "\xff",
                                                   "\xfe",
                                                   "\x80",
                                                   "\xbf",
                                                   "\xe2\x96",
                                                   "\xe2\x96\x91",
                                                   "\xc3\xa9",
                                                   "\xf0\x9f\x98"};
  std::string s;
  while (s.size() < kStreamBytes) s += kPieces[rng() % kPieces.size()];
  return s;
}

// Replies, mouse reports and focus events as a terminal sends them, each in one burst, with Alt+Esc
// among them as the one key.
const std::vector<std::string>& ReplyPieces() {
  // Each piece starts with ESC. "\x1b]2;" has no terminator, so the next piece's ESC arrives while
  // it is still open, and an Alt+Esc right after it must still be counted.
  static const std::vector<std::string> kPieces = {"\x1b]11;rgb:dddd/dddd/dddd\x1b\\",
                                                   "\x1b]10;rgb:0000/0000/0000\a",
                                                   "\x1bP1+r436f=323536\x1b\\",
                                                   "\x1b_Gi=31;OK\x1b\\",
                                                   "\x1b^pm\a",
                                                   "\x1bXsos\x1b\\",
                                                   "\x1b[M !!",
                                                   "\x1b[M#Q3",
                                                   "\x1b[M\xc2\x80\xc3\x80!",
                                                   "\x1b[<0;41;12M",
                                                   "\x1b[<0;41;12m",
                                                   "\x1b[32;41;12M",
                                                   "\x1b[I",
                                                   "\x1b[O",
                                                   "\x1b]2;",
                                                   "\x1b\x1b"};
  return kPieces;
}
// Index of "\x1b\x1b" in the table above, counted from 0; it must follow if entries are added
// before it or reordered.
constexpr std::size_t kAltEscPiece = 15;

std::string RepliesAndMouse(std::mt19937& rng) {
  std::string s;
  while (s.size() < kStreamBytes) s += ReplyPieces()[rng() % ReplyPieces().size()];
  return s;
}

std::string EndlessOsc(std::mt19937& /*unused*/) {
  // Neither BEL nor ESC follows, so nothing in the stream closes the string.
  std::string s = "\x1b]52;c;";
  while (s.size() < kStreamBytes) s += "ZGRkZA==";
  return s;
}

std::string PastedText(std::mt19937& rng) {
  std::string s;
  // Printable ASCII only, one press a byte, which the comparison with the typed text relies on.
  // The draw below uses a literal 9, the number of words here.
  static const char* kWords[] = {"monitor ", "colour ", "Align ", "quit ",  "TEST ",
                                 "q ",       "C ",      "12345 ", "a-b=c? "};
  while (s.size() < kStreamBytes) s += kWords[rng() % 9];
  s.resize(kStreamBytes);
  return s;
}

// A failed ASSERT leaves only this helper, so the caller's loop goes on to the next press.
void CheckEvent(const KeyEvent& e, std::size_t index) {
  if (e.kind == KeyEvent::Kind::kBreak || e.kind == KeyEvent::Kind::kPress) {
    EXPECT_EQ(e.key, display::Key{}) << "press " << index << ": a press without key carrying one";
  } else {
    ASSERT_EQ(e.kind, KeyEvent::Kind::kKey) << "press " << index;
    // One of the two is enough: Alt+Esc has character 0 and scan code 1 and passes.
    EXPECT_FALSE(e.key.character == 0 && e.key.scan == 0)
        << "press " << index << ": neither character nor scan code";
  }
}

TEST(DecoderFlood, EveryStreamGivesWellFormedPressesInBoundedMemory) {
  const Stream streams[] = {{"random bytes", RandomBytes},
                            {"sequence-like bytes", SequenceLike},
                            {"a CSI that never ends", EndlessCsi},
                            {"broken and overlong UTF-8", BrokenUtf8},
                            {"replies and mouse reports", RepliesAndMouse},
                            {"an OSC that never ends", EndlessOsc},
                            {"pasted text", PastedText}};
  // A fixed seed repeats the same bytes and cuts on every run, so a failure can be reproduced.
  std::mt19937 rng(20261223);
  for (const Stream& stream : streams) {
    SCOPED_TRACE(stream.name);
    const std::string bytes = stream.make(rng);
    InputDecoder decoder;
    std::vector<KeyEvent> out;
    // Both vectors get their room before the baseline is read, so that their storage isn't counted
    // as the decoder's.
    out.reserve(kLargestPiece + 64);
    std::vector<KeyEvent> all;
    all.reserve(kStreamBytes);
    std::int64_t now_ms = 0;
    std::size_t at = 0, largest_piece = 0, high_water = 0;
    const std::size_t baseline = reliability::LiveHeapBytes();
    while (at < bytes.size()) {
      std::size_t piece = rng() % 50 == 0 ? kLargestPiece : 1 + rng() % 64;
      piece = std::min(piece, bytes.size() - at);
      // Taken after the cut to the remaining bytes, so the memory bound follows what was really
      // fed: 10,000 allows 24,096 bytes, while a largest piece of 64 would allow only 4,224.
      largest_piece = std::max(largest_piece, piece);
      now_ms += static_cast<std::int64_t>(rng() % 60);
      decoder.Feed(std::string_view(bytes).substr(at, piece), now_ms, out);
      // Expiring after only some pieces lets held bytes meet either a timeout check or the next
      // piece first.
      if (rng() % 8 == 0) decoder.Expire(now_ms, out);
      const std::size_t live = reliability::LiveHeapBytes();
      // The comparison keeps the unsigned subtraction from wrapping when less is live than at the
      // baseline.
      high_water = std::max(high_water, live > baseline ? live - baseline : 0);
      at += piece;
      all.insert(all.end(), out.begin(), out.end());
      // Clearing keeps the capacity, so the reserved buffer serves every piece.
      out.clear();
    }
    // The last piece was fed at now_ms, so this is the earliest moment at which the full timeout
    // has passed for it.
    decoder.Expire(now_ms + InputDecoder::kEscTimeoutMs, out);
    all.insert(all.end(), out.begin(), out.end());
    EXPECT_FALSE(decoder.holding()) << "bytes still held back after the Esc timeout";
    ASSERT_LE(all.size(), bytes.size());
    for (std::size_t i = 0; i < all.size(); ++i) CheckEvent(all[i], i);
    // What the decoder keeps is what it holds back and the room it last needed for a piece.
    EXPECT_LE(high_water, 2 * largest_piece + 4096)
        << high_water << " bytes live after pieces of at most " << largest_piece;
    // Compared as a string, since == on two char pointers would compare addresses.
    if (std::string(stream.name) == "pasted text") {
      std::string typed;
      for (const KeyEvent& e : all) typed += static_cast<char>(e.key.character);
      EXPECT_EQ(typed, bytes) << "pasted text does not arrive as typed";
    }
    std::cout << stream.name << ": " << bytes.size() << " bytes, " << all.size()
              << " presses, at most " << high_water << " bytes of heap in use\n";
  }
}

TEST(DecoderFlood, RepliesAndMouseReportsInABurstAreNoKeysHoweverTheyAreCut) {
  // Cut anywhere, the pieces arriving within the Esc wait: only the Alt+Esc presses come out.
  std::mt19937 rng(20261224);
  std::string bytes;
  std::size_t alt_escs = 0;
  while (bytes.size() < kStreamBytes) {
    const std::size_t piece = rng() % ReplyPieces().size();
    // The comparison adds 1 for an Alt+Esc and 0 for any other piece, giving the exact number of
    // presses expected.
    alt_escs += piece == kAltEscPiece;
    bytes += ReplyPieces()[piece];
  }
  InputDecoder decoder;
  std::vector<KeyEvent> out;
  std::int64_t now_ms = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t piece = std::min<std::size_t>(1 + rng() % 64, bytes.size() - at);
    decoder.Feed(std::string_view(bytes).substr(at, piece), now_ms, out);
    at += piece;
    // Moves on by 0 or 1 ms a piece, so a sequence cut into several pieces ages by at most a
    // millisecond per cut.
    now_ms += static_cast<std::int64_t>(rng() % 2);
  }
  decoder.Expire(now_ms + InputDecoder::kEscTimeoutMs, out);
  const KeyEvent alt_esc{KeyEvent::Kind::kKey, display::Key{0, 0x01}};
  // The two checks need each other: this one alone would accept a wrong key in place of a lost
  // Alt+Esc, and the next alone would accept lost presses.
  EXPECT_EQ(out.size(), alt_escs);
  EXPECT_EQ(std::count(out.begin(), out.end(), alt_esc), static_cast<std::ptrdiff_t>(out.size()))
      << "something of a reply or a mouse report came out as a key";
}

}  // namespace
