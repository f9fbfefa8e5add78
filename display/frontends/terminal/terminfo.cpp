#include "display/frontends/terminal/terminfo.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace display::terminal {
namespace {

// terminfo's query functions take non-const names for historical reasons.
bool Flag(const char* name) {
  std::string copy(name);
  return tigetflag(copy.data()) > 0;
}

int Number(const char* name) {
  std::string copy(name);
  return tigetnum(copy.data());
}

const char* Raw(const char* name) {
  std::string copy(name);
  const char* value = tigetstr(copy.data());
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return nullptr;
  return value;
}

// Padding ($<n>) cut: the terminals that still need it are not ones this program can draw on at
// any speed.
std::string WithoutPadding(const char* value) {
  std::string result;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end != '\0' && *end != '>') ++end;
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    result += *p;
  }
  return result;
}

// A string capability as stored; "" where absent or cancelled.
std::string String(const char* name) {
  const char* value = Raw(name);
  return value == nullptr ? "" : WithoutPadding(value);
}

// A string capability with one parameter put in; "" where absent.
std::string WithParameter(const char* name, int parameter) {
  const char* value = Raw(name);
  if (value == nullptr) return "";
  const char* expanded = tiparm(value, parameter);
  return expanded == nullptr ? "" : WithoutPadding(expanded);
}

TerminfoEntry Query(const char* term, int fd) {
  TerminfoEntry result;
  int error = 0;
  if (setupterm(term, fd, &error) != OK) return result;
  result.known = true;
  result.rgb = Flag("RGB") || Flag("Tc");
  result.colors = Number("colors");
  result.bce = Flag("bce");
  result.civis = String("civis");
  result.cnorm = String("cnorm");
  result.cursor_visibility = !result.civis.empty() && !result.cnorm.empty();
  result.ss_block = WithParameter("Ss", 1);
  result.ss_underline = WithParameter("Ss", 3);
  // Without Se, Ss with 0 asks for the terminal's own shape.
  result.se = String("Se");
  if (result.se.empty()) result.se = WithParameter("Ss", 0);
  result.cursor_shape = !result.ss_block.empty() && !result.ss_underline.empty();
  result.mouse = !String("kmous").empty();
  result.acsc = String("acsc");
  result.smacs = String("smacs");
  result.rmacs = String("rmacs");
  result.enacs = String("enacs");
  del_curterm(cur_term);
  return result;
}

}  // namespace

TerminfoEntry QueryTerminfo(int fd) {
  return Query(nullptr, fd);
}

TerminfoEntry QueryTerminfoFor(const char* term) {
  return Query(term, STDOUT_FILENO);
}

}  // namespace display::terminal
