// The mouse reports a terminal may send though none was asked for (a program before this one
// left reporting on): read to their end so that they are dropped whole, never keys. The SGR and
// urxvt forms (CSI < ... M, CSI ... M) are ordinary control sequences; the X10 form is not.
#pragma once

#include <cstddef>
#include <string_view>

namespace display::terminal::input {

// ESC [ M and three bytes: an X10 mouse report.
inline constexpr char kX10Mouse = 'M';

// The length of an X10 mouse report's body (three bytes, each a UTF-8 character where the
// terminal encodes large positions so), 0 while incomplete.
std::size_t X10Length(std::string_view s, std::size_t at, bool utf8);

}  // namespace display::terminal::input
