#include "display/frontends/terminal/mouse_reports.h"

#include <cstdint>

#include "display/cp437.h"

namespace display::terminal::input {

std::size_t X10Length(std::string_view s, std::size_t at, bool utf8) {
  for (int field = 0; field < 3; ++field) {
    if (at >= s.size()) return 0;
    if (utf8 && static_cast<std::uint8_t>(s[at]) >= 0x80) {
      const Utf8Char c = ReadUtf8(s.substr(at));
      if (c.status == Utf8Char::Status::kIncomplete) return 0;
      // A byte that starts no character is a position of its own, as in the plain form.
      at += c.status == Utf8Char::Status::kValid ? c.length : 1;
      continue;
    }
    ++at;
  }
  return at;
}

}  // namespace display::terminal::input
