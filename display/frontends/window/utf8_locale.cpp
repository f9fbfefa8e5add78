#include "display/frontends/window/utf8_locale.h"

#include <locale.h>

#include <cstdlib>
#include <string_view>

namespace display::window {
namespace {

constexpr const char* kUtf8Locale = "C.UTF-8";

bool IsSetValue(const char* value) {
  return value != nullptr && *value != 0;
}

}  // namespace

std::optional<EnvSetting> Utf8CtypeSetting(const char* lc_all, const char* lc_ctype,
                                           const char* lang) {
  // The C library's order: LC_ALL over LC_CTYPE over LANG, an empty one as if unset; none is C.
  const char* chosen = IsSetValue(lc_all)     ? lc_all
                       : IsSetValue(lc_ctype) ? lc_ctype
                       : IsSetValue(lang)     ? lang
                                              : "C";
  const std::string_view name = chosen;
  if (name != "C" && name != "POSIX") return std::nullopt;
  // LC_ALL would override LC_CTYPE; C.UTF-8 is C but for its character type, so it may stand
  // for LC_ALL's C as well.
  return EnvSetting{IsSetValue(lc_all) ? "LC_ALL" : "LC_CTYPE", kUtf8Locale};
}

void UseUtf8Ctype() {
  const auto setting =
      Utf8CtypeSetting(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  if (!setting) return;
  // Only where the C library has the locale: else nothing would compose either way.
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, kUtf8Locale, nullptr);
  if (utf8 == nullptr) return;
  freelocale(utf8);
  (void)setenv(setting->name.c_str(), setting->value.c_str(), 1);
}

}  // namespace display::window
