// How the control sequences a terminal sends are read, by the start-up probe's reply reader and
// the key decoder alike: where a CSI sequence ends, and the numbers its parameters hold. Pure.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace display::terminal {

// The extent of a control sequence whose parameter bytes start at s[body] (after CSI): ECMA-48's
// parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, then one final byte 0x40-0x7E.
struct CsiExtent {
  enum class Status {
    kIncomplete,  // s ends before the final byte
    kComplete,    // `length` runs through the final byte
    kBroken,      // a byte that no sequence holds came first; `length` stops before it
  };
  Status status = Status::kIncomplete;
  std::size_t length = 0;
  std::size_t parameters_end = 0;  // where the parameter bytes end
  // Parameter bytes after an intermediate (a size report such as 4;-5;-5t): the sequence still
  // ends only at its final byte, and no use takes it.
  bool malformed = false;
  char final = 0;
  bool intermediates() const { return parameters_end + 1 != length; }
};
CsiExtent ReadCsiExtent(std::string_view s, std::size_t body);

// The numbers of a sequence's parameters: fields separated by ';', each of sub-fields separated
// by ':' (kitty's alternate keys, event type and text). An empty field or sub-field is absent,
// and each use says what that stands for: in a reply to a query it is ECMA-48's default, 0 (the
// probe reads Numbers(0)); in a key report it is the protocol's own default for that field (a
// modifier field of 1, say), which the decoder gives to Get.
struct CsiParameters {
  static constexpr std::size_t kSubfields = 4;  // kept of each field; more are read and dropped
  // A number is at most this: more than any size, count or code point a terminal means, so that
  // a huge one still reads as too large and never wraps round.
  static constexpr int kMaxNumber = 9'999'999;

  std::vector<std::array<int, kSubfields>> values;  // -1 where absent
  std::vector<std::size_t> subfields;               // how many of each field's were given
  std::size_t count = 0;                            // fields; 0 for no parameter bytes at all
  bool colons = false;                              // whether any field has sub-fields

  // The number at (field, sub), or `absent` where it was not given.
  int Get(std::size_t field, std::size_t sub = 0, int absent = -1) const {
    if (field >= count || sub >= subfields[field]) return absent;
    return values[field][sub] < 0 ? absent : values[field][sub];
  }
  // The first number of every field, absent ones as `absent`; no parameters at all are one
  // absent field, as ECMA-48 reads them.
  std::vector<int> Numbers(int absent) const;
};

// Reads parameter bytes; nullopt for any byte but digits, ';' and ':' (a private marker such as
// '?' is the caller's to take off first).
std::optional<CsiParameters> ReadCsiParameters(std::string_view text);

}  // namespace display::terminal
