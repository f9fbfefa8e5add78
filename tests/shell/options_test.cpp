// The telskar command's own options, run as a user runs them: --help, --version, and the
// one-line error (exit 2) for anything it does not know.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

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
    EXPECT_EQ(outcome.out.rfind("Usage: telskar", 0), 0u) << outcome.out;
    for (const char* named : {"--window", "--terminal", "--adapter", "--fullscreen", "--help",
                              "--version", "cga", "ega", "vga", "mda", "ega-mono"}) {
      EXPECT_NE(outcome.out.find(named), std::string::npos) << named;
    }
  }
}

TEST(Options, VersionPrintsOneLine) {
  const Outcome outcome = RunTelskar("--version");
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.out, std::string("telskar ") + TELSKAR_EXPECTED_VERSION + "\n");
  EXPECT_EQ(outcome.err, "");
}

TEST(Options, AWrongOptionGetsOneLineAndExitCode2) {
  for (const char* arguments : {"--bogus", "-x", "stray", "--adapter", "--adapter hercules",
                                "--adapter=", "--window --terminal", "--fullscreen=yes"}) {
    SCOPED_TRACE(arguments);
    const Outcome outcome = RunTelskar(arguments);
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(Lines(outcome.err), 1) << outcome.err;
    EXPECT_EQ(outcome.err.rfind("telskar: ", 0), 0u) << outcome.err;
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
      {"--window", !TELSKAR_TEST_HAVE_WINDOW, "no window front-end"},
      {"--terminal --adapter mda", !TELSKAR_TEST_HAVE_TERMINAL, "no terminal front-end"},
      {"", !TELSKAR_TEST_HAVE_TERMINAL && !TELSKAR_TEST_HAVE_WINDOW, "no front-end is available"},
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

}  // namespace
