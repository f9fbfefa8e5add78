/*
 * Holds a manual page as raw source lines and picks it apart by the requests that start them. Tags
 * cuts out a section with Section, then reduces the line after each .TP with PlainText. Each query
 * scans the stored lines again.
 */
#include "support/manual_page.h"

#include <fstream>
#include <regex>

namespace support {
namespace {

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Blank text has to leave here, as substr would throw on npos.
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

ManualPage ManualPage::Load(const std::string& path) {
  ManualPage page;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) page.lines.push_back(line);
  return page;
}

std::vector<std::string> ManualPage::Section(const std::string& name) const {
  std::vector<std::string> section;
  bool inside = false;
  for (const auto& line : lines) {
    if (line.rfind(".SH ", 0) == 0) {
      // Judged afresh at each heading, so the next one closes the section. Both .Sh-style forms
      // count, bare and quoted, and sections with the same name are joined.
      inside = Trim(line.substr(4)) == name || Trim(line.substr(4)) == "\"" + name + "\"";
      continue;
    }
    if (inside) section.push_back(line);
  }
  return section;
}

std::vector<std::string> ManualPage::Tags(const std::string& name) const {
  const auto section = Section(name);
  std::vector<std::string> tags;
  // Adding 1 to i, not taking 1 from size, keeps an empty section from wrapping around. A .TP on
  // the last line gives no tag.
  for (std::size_t i = 0; i + 1 < section.size(); ++i) {
    if (section[i] == ".TP") tags.push_back(PlainText(section[i + 1]));
  }
  return tags;
}

std::string ManualPage::PlainText(std::string line) {
  static const std::regex kMacro("^\\.[A-Z]+ ");
  static const std::regex kFont("\\\\f[BIRP]");
  line = std::regex_replace(line, kMacro, "");
  line = std::regex_replace(line, kFont, "");
  std::string plain;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') {
      plain += '-';
      ++i;
    } else if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'c') {
      ++i;
    } else if (line[i] != '"') {
      plain += line[i];
    }
  }
  return plain;
}

}  // namespace support
