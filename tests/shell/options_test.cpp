// The telskar command's own options, run as a user runs them: --help, --version, and the
// one-line error (exit 2) for anything it does not know.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "display/frontends/table.h"
#include "support/manual_page.h"

namespace {

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

Outcome RunTelskar(const std::string& arguments) {
  // One file per process: ctest runs each test as its own process, several at once.
  const std::string err_path =
      ::testing::TempDir() + "telskar_options_stderr_" + std::to_string(getpid()) + ".txt";
  // stdin from /dev/null: the command must not wait for a terminal.
  const std::string command =
      std::string("'") + TELSKAR_BINARY + "' " + arguments + " </dev/null 2>'" + err_path + "'";
  Outcome outcome;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return outcome;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.out.append(buffer, n);
  const int status = pclose(pipe);
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(err_path);
  std::ostringstream text;
  text << err.rdbuf();
  outcome.err = text.str();
  std::remove(err_path.c_str());
  return outcome;
}

bool Built(std::string_view name) {
  for (const display::FrontendRow& row : display::Frontends()) {
    if (row.name == name) return row.built();
  }
  return false;
}

int Lines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

TEST(Options, HelpShowsTheUsageOnStandardOutput) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const Outcome outcome = RunTelskar(option);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out.rfind("Usage: telskar", 0), 0U) << outcome.out;
    for (const char* named :
         {"--window", "--terminal", "--adapter", "--fullscreen", "--help", "--version", "cga",
          "ega", "vga", "mda", "ega-mono", "--graphics", "auto|sixel|kitty|off"}) {
      EXPECT_NE(outcome.out.find(named), std::string::npos) << named;
    }
  }
}

TEST(Options, HelpFitsATerminalOfEightyColumns) {
  const Outcome outcome = RunTelskar("--help");
  std::istringstream lines(outcome.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80U) << line;
  }
  // The usage still names every option it names on one line.
  EXPECT_NE(outcome.out.find("[--graphics auto|sixel|kitty|off]"), std::string::npos)
      << outcome.out;
}

TEST(Options, VersionPrintsOneLine) {
  const Outcome outcome = RunTelskar("--version");
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.out, std::string("telskar ") + TELSKAR_EXPECTED_VERSION + "\n");
  EXPECT_EQ(outcome.err, "");
}

TEST(Options, AWrongOptionGetsOneLineAndExitCode2) {
  for (const char* arguments : {"--bogus", "-x", "stray", "--adapter", "--adapter hercules",
                                "--adapter=", "--window --terminal", "--fullscreen=yes",
                                "--graphics", "--graphics bogus", "--graphics=Sixel"}) {
    SCOPED_TRACE(arguments);
    const Outcome outcome = RunTelskar(arguments);
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(Lines(outcome.err), 1) << outcome.err;
    EXPECT_EQ(outcome.err.rfind("telskar: ", 0), 0U) << outcome.err;
  }
}

// Without the front-end asked for (or without any), a run says so in one line and ends with 1.
TEST(Options, AMissingFrontEndIsOneClearLineAndExitCode1) {
  struct Case {
    const char* arguments;
    bool missing;
    const char* says;
  };
  const Case cases[] = {
      {"--window", !Built("window"), "no window front-end"},
      {"--terminal --adapter mda", !Built("terminal"), "no terminal front-end"},
      {"", !Built("terminal") && !Built("window"), "no front-end is available"},
  };
  int checked = 0;
  for (const Case& c : cases) {
    if (!c.missing) continue;
    SCOPED_TRACE(c.arguments);
    const Outcome outcome = RunTelskar(c.arguments);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(Lines(outcome.err), 1) << outcome.err;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "this build has every front-end";
}

// --help offers every front-end of the table, built or not, and every option of its own.
TEST(Options, HelpListsEveryRowOfTheTableOfFrontEnds) {
  const Outcome outcome = RunTelskar("--help");
  ASSERT_EQ(outcome.exit_code, 0);
  for (const display::FrontendRow& row : display::Frontends()) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_NE(outcome.out.find("  " + std::string(row.option) + " "), std::string::npos);
    EXPECT_NE(outcome.out.find(std::string(row.help) + "\n"), std::string::npos);
    EXPECT_NE(outcome.out.find(row.chosen_when), std::string::npos);
    for (const display::FrontendOption& option : row.options) {
      EXPECT_NE(outcome.out.find("[" + std::string(option.name)), std::string::npos);
      EXPECT_NE(outcome.out.find(std::string(option.help) + "\n"), std::string::npos);
    }
  }
}

// The table itself: every front-end this build has is a row, and no option is named twice.
TEST(Options, TheTableHasARowForEveryBuiltFrontEndAndNamesEachOptionOnce) {
  std::set<std::string_view> rows;
  std::set<std::string_view> options = {"--adapter", "--help", "-h", "--version"};
  for (const display::FrontendRow& row : display::Frontends()) {
    EXPECT_TRUE(rows.insert(row.name).second) << row.name;
    EXPECT_TRUE(options.insert(row.option).second) << row.option;
    for (const display::FrontendOption& option : row.options) {
      EXPECT_TRUE(options.insert(option.name).second) << option.name;
    }
  }
  for (std::string_view name : display::BuiltFrontendNames()) {
    EXPECT_TRUE(rows.contains(name)) << name << " is built but has no row in the table";
    EXPECT_TRUE(Built(name)) << name;
  }
}

// The manual page's OPTIONS section names exactly the command's options: the table's and the
// three of the command itself. roff writes a '-' of an option as "\-".
TEST(Options, TheManualPageNamesExactlyTheOptionsOfTheTable) {
  const std::string path = std::string(TELSKAR_SOURCE_DIR) + "/packaging/telskar.1";
  ASSERT_TRUE(std::ifstream(path)) << "packaging/telskar.1 not found";
  // An option's entry: a tagged paragraph whose tag is the option in bold.
  std::set<std::string> documented;
  for (const std::string& tag : support::ManualPage::Load(path).Tags("OPTIONS")) {
    if (tag.starts_with("--")) documented.insert(tag.substr(0, tag.find(' ')));
  }
  std::set<std::string> expected = {"--adapter", "--help", "--version"};
  for (const display::FrontendRow& row : display::Frontends()) {
    expected.insert(std::string(row.option));
    for (const display::FrontendOption& option : row.options)
      expected.insert(std::string(option.name));
  }
  EXPECT_EQ(documented, expected);
}

}  // namespace
