// The locale's charset against the definitions of ISO-8859-1 (byte 0xA0-0xFF is U+00A0-U+00FF)
// and of code page 437: typed Latin-1 bytes read as the PC's characters, and the PC's characters
// written as Latin-1 bytes where that set has them.
#include "display/frontends/terminal/charset.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <vector>

namespace display::terminal {
namespace {

struct Pair {
  std::uint8_t latin1;                // a byte of ISO-8859-1
  std::optional<std::uint8_t> cp437;  // the code page 437 code of the same character
};

// From the two code charts; nullopt where code page 437 has no such character.
constexpr Pair kLatin1[] = {
    {0xA0, 0xFF},  // no-break space
    {0xA1, 0xAD},
    {0xA2, 0x9B},
    {0xA3, 0x9C},
    {0xA5, 0x9D},
    {0xAA, 0xA6},
    {0xAB, 0xAE},
    {0xAC, 0xAA},
    {0xB0, 0xF8},
    {0xB1, 0xF1},
    {0xB2, 0xFD},
    {0xB5, 0xE6},
    {0xB7, 0xFA},
    {0xBA, 0xA7},
    {0xBB, 0xAF},
    {0xBC, 0xAC},
    {0xBD, 0xAB},
    {0xBF, 0xA8},
    {0xC4, 0x8E},
    {0xC5, 0x8F},
    {0xC6, 0x92},
    {0xC7, 0x80},
    {0xC9, 0x90},
    {0xD1, 0xA5},
    {0xD6, 0x99},
    {0xDC, 0x9A},
    {0xDF, 0xE1},
    {0xE0, 0x85},
    {0xE1, 0xA0},
    {0xE9, 0x82},
    {0xF1, 0xA4},
    {0xF6, 0x94},
    {0xF7, 0xF6},
    {0xFC, 0x81},
    {0xFF, 0x98},
    // Latin-1 characters that code page 437 lacks.
    {0xA4, std::nullopt},  // currency sign
    {0xA9, std::nullopt},  // copyright sign
    {0xAE, std::nullopt},  // registered sign
    {0xC0, std::nullopt},  // A grave
    {0xD7, std::nullopt},  // multiplication sign
    {0xFE, std::nullopt},  // thorn
};

TEST(Charset, Latin1BytesReadAsTheCodePageCharacters) {
  const Charset latin1 = Charset::Latin1();
  EXPECT_FALSE(latin1.utf8());
  for (const Pair& p : kLatin1) {
    EXPECT_EQ(latin1.ByteToCp437(p.latin1), p.cp437) << "Latin-1 byte " << int{p.latin1};
    if (p.cp437) {
      EXPECT_EQ(latin1.Cp437ToByte(*p.cp437), p.latin1) << "code page 437 code " << int{*p.cp437};
    }
  }
}

TEST(Charset, OnlyTheHighHalfIsReadAndNothingWrittenIsAControlByte) {
  for (const Charset& charset : {Charset::Latin1(), Charset::Ascii()}) {
    SCOPED_TRACE(charset.name());
    // Below 0xA0 a byte is ASCII or a control (C0, DEL, C1), never a typed character.
    for (int byte = 0; byte < 0xA0; ++byte) {
      EXPECT_EQ(charset.ByteToCp437(static_cast<std::uint8_t>(byte)), std::nullopt) << byte;
    }
    for (int code = 0; code < 256; ++code) {
      const auto byte = charset.Cp437ToByte(static_cast<std::uint8_t>(code));
      if (code >= 0x20 && code < 0x7F) {
        EXPECT_EQ(byte, code) << "printable ASCII is itself";
      } else if (byte) {
        EXPECT_GE(*byte, 0xA0) << "code " << code << " written as a control byte";
      }
    }
  }
  // The PC's box drawing, shades and glyphs for 1-31 are in neither set.
  constexpr std::uint8_t kNotLatin1[] = {0x01, 0x10, 0xB0, 0xBA, 0xC4, 0xC9, 0xCD, 0xDB};
  for (const std::uint8_t code : kNotLatin1) {
    EXPECT_EQ(Charset::Latin1().Cp437ToByte(code), std::nullopt) << int{code};
  }
  for (int byte = 0xA0; byte < 0x100; ++byte) {
    EXPECT_EQ(Charset::Ascii().ByteToCp437(static_cast<std::uint8_t>(byte)), std::nullopt);
  }
  EXPECT_TRUE(Charset::Utf8().utf8());
  EXPECT_EQ(Charset::Utf8().Cp437ToByte('A'), std::nullopt) << "UTF-8 is written as UTF-8";
}

// Runs with LC_ALL set to the locale, then as before.
Charset InLocale(const char* name) {
  const char* before = std::getenv("LC_ALL");
  const std::string saved = before ? before : "";
  setenv("LC_ALL", name, 1);
  Charset charset = Charset::FromEnvironment();
  if (before) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  return charset;
}

TEST(Charset, FollowsTheEnvironmentsLocale) {
  EXPECT_FALSE(InLocale("C").utf8());
  EXPECT_EQ(InLocale("C").ByteToCp437(0xE9), std::nullopt) << "the C locale is ASCII";
  EXPECT_TRUE(InLocale("C.UTF-8").utf8());
  EXPECT_FALSE(InLocale("xx_NOWHERE.UTF-8").utf8()) << "a locale not installed is the C locale";
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C") << "the process's own locale changed";
}

// Builds the locale with localedef in a folder of the test's own, so that the case runs where the
// system has no such locale installed; empty where localedef cannot.
std::string MakeLocales() {
  char folder[] = "/tmp/telskar-locales-XXXXXX";
  if (mkdtemp(folder) == nullptr) return "";
  for (const char* charset : {"ISO-8859-1", "ISO-8859-15"}) {
    const std::string command = std::string("localedef -i en_US -f ") + charset + " " + folder +
                                "/en_US." + charset + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return "";
  }
  return folder;
}

// Locales of single-byte sets. ISO-8859-15 puts the euro at 0xA4 and oe at 0xBD, where ISO-8859-1
// has the currency sign and one half; the PC has the half (0xAB) and neither of the others.
TEST(Charset, ReadsSingleByteLocales) {
  const std::string folder = MakeLocales();
  if (!folder.empty()) setenv("LOCPATH", folder.c_str(), 1);
  struct Locale {
    const char* name;
    const char* charset;
    std::uint8_t byte;
    std::optional<std::uint8_t> cp437;
  };
  const Locale locales[] = {
      {"en_US.ISO-8859-1", "ISO-8859-1", 0xBD, 0xAB},
      {"en_US.ISO-8859-15", "ISO-8859-15", 0xBD, std::nullopt},
      {"en_US.ISO-8859-15", "ISO-8859-15", 0xA4, std::nullopt},
  };
  int found = 0;
  for (const Locale& l : locales) {
    locale_t locale = newlocale(LC_CTYPE_MASK, l.name, nullptr);
    if (locale == nullptr) continue;
    freelocale(locale);
    const Charset charset = InLocale(l.name);
    ++found;
    EXPECT_EQ(charset.name(), l.charset);
    EXPECT_FALSE(charset.utf8());
    EXPECT_EQ(charset.ByteToCp437(0xE9), 0x82) << l.name << ": e acute";
    EXPECT_EQ(charset.ByteToCp437(l.byte), l.cp437) << l.name << ": byte " << int{l.byte};
    EXPECT_EQ(charset.Cp437ToByte(0xAB).has_value(), l.cp437.has_value()) << l.name << ": one half";
  }
  unsetenv("LOCPATH");
  if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
  if (found == 0) {
    GTEST_SKIP() << "no ISO-8859 locale: localedef (package locales) could not make one";
  }
}

}  // namespace
}  // namespace display::terminal
