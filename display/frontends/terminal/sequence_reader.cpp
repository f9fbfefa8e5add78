/*
 * Finds where a CSI sequence and its parameters end, and turns parameter text into numbers: fields
 * parted by ';', subfields by ':'. Neither step keeps state between calls.
 */
#include "display/frontends/terminal/sequence_reader.h"

#include <algorithm>

namespace display::terminal {

CsiExtent ReadCsiExtent(std::string_view s, std::size_t body) {
  CsiExtent extent;
  std::size_t i = body;
  while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
  extent.parameters_end = i;
  for (; i < s.size() && s[i] >= 0x20 && s[i] <= 0x3F; ++i) {
    // A parameter byte after an intermediate one spoils the sequence, but the scan goes on to find
    // its end.
    if (s[i] >= 0x30) extent.malformed = true;
  }
  if (i >= s.size()) return extent;
  if (s[i] < 0x40 || s[i] > 0x7E) {
    extent.status = CsiExtent::Status::kBroken;
    // Leaves out the offending byte; lengths count from the start of `s`, not from `body`.
    extent.length = i;
    return extent;
  }
  extent.status = CsiExtent::Status::kComplete;
  extent.final = s[i];
  extent.length = i + 1;
  return extent;
}

std::vector<int> CsiParameters::Numbers(int absent) const {
  std::vector<int> out;
  for (std::size_t field = 0; field < count; ++field) out.push_back(Get(field, 0, absent));
  if (out.empty()) out.push_back(absent);
  return out;
}

std::optional<CsiParameters> ReadCsiParameters(std::string_view text) {
  CsiParameters p;
  if (text.empty()) return p;
  std::size_t sub = 0;
  int current = -1;
  p.values.emplace_back().fill(-1);
  p.subfields.push_back(0);
  const auto store = [&] {
    if (sub < CsiParameters::kSubfields) {
      p.values.back()[sub] = current;
      p.subfields.back() = sub + 1;
    }
    current = -1;
  };
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      // Clamped at each digit, so a long run stays at kMaxNumber; -1 means no digit yet, unlike a
      // written 0.
      current = std::min((current < 0 ? 0 : current) * 10 + (c - '0'), CsiParameters::kMaxNumber);
    } else if (c == ':') {
      store();
      ++sub;
      p.colons = true;
    } else if (c == ';') {
      store();
      sub = 0;
      p.values.emplace_back().fill(-1);
      p.subfields.push_back(0);
    } else {
      return std::nullopt;
    }
  }
  // No separator follows the last value: "4:3;" gives 4 and 3, then a field holding -1.
  store();
  p.count = p.values.size();
  return p;
}

}  // namespace display::terminal
