// Which environment variable the window sets so that X's input method composes dead keys: only
// where the character type the environment gives is C or POSIX.
#include "display/frontends/window/utf8_locale.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace display::window {
namespace {

TEST(Utf8Ctype, SetOnlyWhereTheUsersCharacterTypeIsCOrPosix) {
  struct Case {
    const char *lc_all, *lc_ctype, *lang;
    std::optional<EnvSetting> expected;
  };
  const EnvSetting ctype{"LC_CTYPE", "C.UTF-8"};
  const EnvSetting all{"LC_ALL", "C.UTF-8"};
  const std::vector<Case> cases = {
      {nullptr, nullptr, nullptr, ctype},  // nothing set: the C locale
      {"", "", "", ctype},                 // empty is as unset
      {nullptr, nullptr, "C", ctype},
      {nullptr, nullptr, "POSIX", ctype},
      {nullptr, "C", "de_DE.UTF-8", ctype},  // LC_CTYPE over LANG
      {"C", nullptr, "de_DE.UTF-8", all},    // LC_ALL over both: it must change itself
      {"POSIX", "de_DE.UTF-8", nullptr, all},
      {nullptr, nullptr, "de_DE.UTF-8", std::nullopt},  // the user's own locale stays
      {nullptr, nullptr, "C.UTF-8", std::nullopt},
      {nullptr, "de_DE.UTF-8", "C", std::nullopt},
      {"en_GB.UTF-8", "C", "C", std::nullopt},
      {"", nullptr, "fr_FR.ISO-8859-1", std::nullopt},  // not C: the user's choice
  };
  for (const Case& c : cases) {
    const auto show = [](const char* v) { return v == nullptr ? "(unset)" : v; };
    EXPECT_EQ(Utf8CtypeSetting(c.lc_all, c.lc_ctype, c.lang), c.expected)
        << "LC_ALL=" << show(c.lc_all) << " LC_CTYPE=" << show(c.lc_ctype)
        << " LANG=" << show(c.lang);
  }
}

}  // namespace
}  // namespace display::window
