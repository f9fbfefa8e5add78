// The manual page's source as groff reads it, for the tests that hold it against the command:
// its sections, the tags of their tagged paragraphs, and a line of it as plain text.
#pragma once

#include <string>
#include <vector>

namespace support {

struct ManualPage {
  std::vector<std::string> lines;

  // The page at path, line by line; no lines when it cannot be read.
  static ManualPage Load(const std::string& path);

  // The lines of one section (.SH name), without the heading.
  std::vector<std::string> Section(const std::string& name) const;
  // The tags of a section's .TP paragraphs (the line after each .TP), as plain text.
  std::vector<std::string> Tags(const std::string& name) const;
  // A line of source without its macro, font changes and escapes: "\-\-adapter" is "--adapter".
  static std::string PlainText(std::string line);
};

}  // namespace support
