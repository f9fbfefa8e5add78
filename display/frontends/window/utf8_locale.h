// The window's keyboard composes dead keys (^ then a gives â) through X's input method, which SDL
// opens in the locale the environment names: in the C locale of a fresh minimal system (LANG
// unset) it composes nothing. The window therefore runs its input in C.UTF-8 where the user's
// character type is C or POSIX; every other locale is the user's to keep.
#pragma once

#include <optional>
#include <string>

namespace display::window {

// The environment variable to set, and its value, so that the character type the C library
// takes from the environment is UTF-8; none where it is a locale other than C or POSIX. Takes
// the values of LC_ALL, LC_CTYPE and LANG (null where unset).
struct EnvSetting {
  std::string name;
  std::string value;
  friend bool operator==(const EnvSetting&, const EnvSetting&) = default;
};
std::optional<EnvSetting> Utf8CtypeSetting(const char* lc_all, const char* lc_ctype,
                                           const char* lang);

// Applies Utf8CtypeSetting to this process's environment, where the C library has C.UTF-8.
void UseUtf8Ctype();

}  // namespace display::window
