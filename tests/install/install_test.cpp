// What a user gets from installing TELSKAR: the files `cmake --install` puts under a prefix, the
// Debian package and its dependencies, and the manual page, desktop entry and icon, checked with
// the tools a distribution checks them with. The manual page and the README are held against
// `telskar --help` (the README's lines against a width too); the README's pictures are made
// again and looked at.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/manual_page.h"

namespace {

namespace fs = std::filesystem;
using support::ManualPage;

const std::string kSourceDir = TELSKAR_SOURCE_DIR;
const std::string kBuildDir = TELSKAR_BUILD_DIR;
const std::string kBinary = TELSKAR_BINARY;
const std::string kVersion = TELSKAR_VERSION;
const std::string kCmake = TELSKAR_CMAKE;
const std::string kCpack = TELSKAR_CPACK;
const std::string kScreenshots = TELSKAR_SCREENSHOTS;
const std::string kManualPage = kSourceDir + "/packaging/telskar.1";

// The four files an installation holds, relative to its prefix.
const std::set<std::string> kInstalledFiles = {
    "bin/telskar",
    "share/man/man1/telskar.1.gz",
    "share/applications/telskar.desktop",
    "share/icons/hicolor/scalable/apps/telskar.svg",
};
// What only the Debian package holds on top of those, relative to /usr.
const std::set<std::string> kPackageOnlyFiles = {
    "share/doc/telskar/copyright", "share/doc/telskar/changelog.gz",
    "share/telskar/TELSKAR.COM",  // the program for the PC itself, to copy to a DOS disk
    "share/telskar/TELSKAR.IMG",  // the floppy that boots it on a PC without DOS
};
// Where each installed data file comes from in the sources (a .gz file is that source compressed).
const std::map<std::string, std::string> kSourceOf = {
    {"share/man/man1/telskar.1.gz", "packaging/telskar.1"},
    {"share/applications/telskar.desktop", "packaging/telskar.desktop"},
    {"share/icons/hicolor/scalable/apps/telskar.svg", "packaging/telskar.svg"},
};

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A directory of its own for one test, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string name = (fs::temp_directory_path() / "telskar-install-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << name;
    path_ = name;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct Output {
  int status = -1;  // the exit status, or 128 + the signal that ended the command
  std::string out;
  std::string err;
};

// Runs a shell command, bounded in time so that no test can hang, and collects what it printed.
Output Execute(const std::string& command, int timeout_s = 120) {
  TempDir dir;
  const fs::path err_file = dir.path() / "stderr";
  const std::string line = "timeout -k 5 " + std::to_string(timeout_s) + " sh -c " +
                           Quote(command) + " 2>" + Quote(err_file.string());
  Output output;
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot start: " << line;
    return output;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.out.append(buffer, n);
  const int status = pclose(pipe);
  output.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  output.err = ReadFile(err_file);
  return output;
}

std::string Describe(const std::string& command, const Output& output) {
  return "command: " + command + "\nstatus: " + std::to_string(output.status) + "\nstdout:\n" +
         output.out + "\nstderr:\n" + output.err;
}

// Runs a command that must succeed; the test fails with everything it printed otherwise.
Output MustSucceed(const std::string& command) {
  Output output = Execute(command);
  EXPECT_EQ(output.status, 0) << Describe(command, output);
  return output;
}

// A file's contents as a reader gets them: a .gz file decompressed by gzip, any other as it is.
std::string Contents(const fs::path& path) {
  if (path.extension() != ".gz") return ReadFile(path);
  return MustSucceed("gzip -dc " + Quote(path.string())).out;
}

// The names of an ELF file's sections, as readelf lists them.
std::set<std::string> SectionNames(const fs::path& path) {
  static const std::regex kSection(R"(\]\s+(\.[^\s]+)\s)");
  std::set<std::string> names;
  const std::string table = MustSucceed("readelf -W -S " + Quote(path.string())).out;
  for (std::sregex_iterator it(table.begin(), table.end(), kSection), end; it != end; ++it) {
    names.insert((*it)[1]);
  }
  return names;
}

// Every regular file under root, as a path relative to it; anything else is listed with a mark.
std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    if (entry.is_symlink()) {
      files.insert(relative + " (symlink)");
    } else if (entry.is_regular_file()) {
      files.insert(relative);
    } else if (!entry.is_directory()) {
      files.insert(relative + " (special)");
    }
  }
  return files;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// All long option names (--name) that occur in text.
std::set<std::string> OptionNames(const std::string& text) {
  static const std::regex kOption("--[a-z][a-z-]*[a-z]");
  std::set<std::string> names;
  for (std::sregex_iterator it(text.begin(), text.end(), kOption), end; it != end; ++it) {
    names.insert(it->str());
  }
  return names;
}

std::string HelpText() {
  return MustSucceed(Quote(kBinary) + " --help").out;
}

// The options that the help lists in its "Options:" part, one per line starting "  --".
std::set<std::string> HelpOptionList(const std::string& help) {
  std::set<std::string> names;
  bool inside = false;
  for (const auto& line : Lines(help)) {
    if (line == "Options:") {
      inside = true;
    } else if (inside && line.empty()) {
      inside = false;
    } else if (inside && line.rfind("  --", 0) == 0) {
      names.insert(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  return names;
}

TEST(InstallTree, PutsTheProgramManualEntryAndIconUnderThePrefix) {
  // A plain prefix, and a packager's staging root (DESTDIR) under which the prefix is made.
  struct Case {
    const char* name;
    bool staged;
  };
  for (const Case& c : {Case{"prefix", false}, Case{"DESTDIR with prefix /usr", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path root = c.staged ? dir.path() / "usr" : dir.path();
    const std::string command = c.staged ? "DESTDIR=" + Quote(dir.path().string()) + " " +
                                               Quote(kCmake) + " --install " + Quote(kBuildDir) +
                                               " --prefix /usr"
                                         : Quote(kCmake) + " --install " + Quote(kBuildDir) +
                                               " --prefix " + Quote(dir.path().string());
    MustSucceed(command);

    std::set<std::string> expected;
    for (const auto& file : kInstalledFiles) {
      expected.insert(((c.staged ? fs::path("usr") : fs::path()) / file).string());
    }
    EXPECT_EQ(FilesUnder(dir.path()), expected);

    for (const auto& [installed, source] : kSourceOf) {
      EXPECT_EQ(Contents(root / installed), ReadFile(fs::path(kSourceDir) / source))
          << installed << " differs from " << source;
    }
    struct stat info {};
    ASSERT_EQ(stat((root / "bin/telskar").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755U) << "mode of bin/telskar";
    EXPECT_EQ(MustSucceed(Quote((root / "bin/telskar").string()) + " --version").out,
              "telskar " + kVersion + "\n");
  }
}

TEST(InstallTree, MakeInstallPutsAStrippedProgramThere) {
  // The build tree has its debugging sections (this build is never a plain Release one); the
  // program `make install` puts under the prefix has none, nor a symbol table, and still runs.
  // The build itself is taken as done (-o): only the installing step runs.
  ASSERT_TRUE(SectionNames(kBinary).count(".debug_info"))
      << kBinary << " has no debugging sections";
  TempDir dir;
  MustSucceed("make -s -C " + Quote(kSourceDir) + " -o build-run install BUILD=" +
              Quote(kBuildDir) + " PREFIX=" + Quote(dir.path().string()));
  EXPECT_EQ(FilesUnder(dir.path()), kInstalledFiles);
  const fs::path program = dir.path() / "bin/telskar";
  ASSERT_TRUE(fs::exists(program));
  for (const auto& name : SectionNames(program)) {
    EXPECT_FALSE(name.starts_with(".debug") || name == ".symtab") << "left in: " << name;
  }
  EXPECT_EQ(MustSucceed(Quote(program.string()) + " --version").out, "telskar " + kVersion + "\n");
}

// The package is built into a directory of the test's own with the build tree's CPack config.
class DebianPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    MustSucceed("cd " + Quote(dir_.path().string()) + " && " + Quote(kCpack) + " -G DEB --config " +
                Quote(kBuildDir + "/CPackConfig.cmake") + " -B " + Quote(dir_.path().string()));
    const std::string arch = Trim(MustSucceed("dpkg --print-architecture").out);
    deb_ = dir_.path() / ("telskar_" + kVersion + "_" + arch + ".deb");
    ASSERT_TRUE(fs::exists(deb_)) << deb_ << " was not written; the directory holds:\n"
                                  << MustSucceed("ls -la " + Quote(dir_.path().string())).out;
  }

  // The control file's fields (dpkg-deb -f), one line each; continuation lines are left out.
  std::map<std::string, std::string> Control() {
    std::map<std::string, std::string> fields;
    for (const auto& line : Lines(MustSucceed("dpkg-deb -f " + Quote(deb_.string())).out)) {
      const auto colon = line.find(':');
      if (line.empty() || line[0] == ' ' || colon == std::string::npos) continue;
      fields[line.substr(0, colon)] = Trim(line.substr(colon + 1));
    }
    return fields;
  }

  TempDir dir_;
  fs::path deb_;
};

TEST_F(DebianPackage, ListsItsFilesUnderUsrWithTheirModes) {
  // dpkg -c prints: mode owner size date time path.
  std::map<std::string, std::string> listed;  // path -> mode and owner
  for (const auto& line : Lines(MustSucceed("dpkg -c " + Quote(deb_.string())).out)) {
    std::istringstream fields(line);
    std::string mode, owner, size, date, time, path;
    fields >> mode >> owner >> size >> date >> time >> path;
    if (mode.empty() || mode[0] == 'd') continue;
    listed[path] = mode.append(" ").append(owner);
  }
  std::map<std::string, std::string> expected;
  for (const auto& file : kInstalledFiles) {
    expected["./usr/" + file] =
        file == "bin/telskar" ? "-rwxr-xr-x root/root" : "-rw-r--r-- root/root";
  }
  for (const auto& file : kPackageOnlyFiles) expected["./usr/" + file] = "-rw-r--r-- root/root";
  EXPECT_EQ(listed, expected);
}

TEST_F(DebianPackage, LintianFindsNoErrorAndNoWarning) {
  if (Execute("command -v lintian").status != 0) GTEST_SKIP() << "lintian is not installed";
  // Every tag lintian shows by default is an error (E:) or a warning (W:); none may be left.
  const std::string command = "lintian --tag-display-limit 0 " + Quote(deb_.string());
  const Output output = Execute(command, 280);
  std::vector<std::string> tags;
  for (const auto& line : Lines(output.out)) {
    if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) tags.push_back(line);
  }
  EXPECT_EQ(tags, std::vector<std::string>{}) << Describe(command, output);
  EXPECT_EQ(output.status, 0) << Describe(command, output);
}

TEST_F(DebianPackage, ItsCopyrightIsMachineReadableAndPointsToTheGplText) {
  TempDir root;
  MustSucceed("dpkg -x " + Quote(deb_.string()) + " " + Quote(root.path().string()));
  const std::string text = ReadFile(root.path() / "usr/share/doc/telskar/copyright");
  // Paragraphs are separated by blank lines; a field's continuation lines start with a space.
  std::vector<std::map<std::string, std::string>> paragraphs(1);
  std::string field;
  for (const auto& line : Lines(text)) {
    if (line.empty()) {
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
    } else if (line[0] == ' ') {
      paragraphs.back()[field] += "\n" + line;
    } else {
      const auto colon = line.find(':');
      ASSERT_NE(colon, std::string::npos) << "not a field: " << line;
      field = line.substr(0, colon);
      paragraphs.back()[field] = Trim(line.substr(colon + 1));
    }
  }
  ASSERT_GE(paragraphs.size(), 3U) << text;
  EXPECT_EQ(paragraphs[0]["Format"],
            "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
  std::map<std::string, std::string> license_of;  // Files -> the license's short name
  for (std::size_t i = 1; i < paragraphs.size(); ++i) {
    auto& paragraph = paragraphs[i];
    SCOPED_TRACE(paragraph["Files"]);
    EXPECT_FALSE(paragraph["Copyright"].empty());
    const std::string license = paragraph["License"];
    license_of[paragraph["Files"]] = license.substr(0, license.find('\n'));
    EXPECT_NE(license.find("/usr/share/common-licenses/GPL-2"), std::string::npos) << license;
  }
  EXPECT_EQ(license_of["*"], "GPL-2+");
  const auto fonts = std::find_if(paragraphs.begin(), paragraphs.end(), [](auto& paragraph) {
    return paragraph["License"].find("console-data") != std::string::npos;
  });
  ASSERT_NE(fonts, paragraphs.end()) << "no stanza for the glyphs from console-data:\n" << text;
  EXPECT_EQ((*fonts)["License"].substr(0, (*fonts)["License"].find('\n')), "GPL-2");
  // It points to the licence's text rather than holding it.
  EXPECT_EQ(text.find("TERMS AND CONDITIONS"), std::string::npos);
}

TEST(Licence, TheRootLicenseHoldsTheGpl2AndSaysVersion2OrLater) {
  const std::string text = ReadFile(kSourceDir + "/LICENSE");
  EXPECT_NE(text.find(ReadFile("/usr/share/common-licenses/GPL-2")), std::string::npos)
      << "LICENSE does not hold the GNU GPL version 2 as Debian ships it";
  EXPECT_NE(text.substr(0, 400).find("GPL-2.0-or-later"), std::string::npos) << text.substr(0, 400);
}

TEST_F(DebianPackage, ItsChangelogAndManualPageAreTheSourcesCompressed) {
  TempDir root;
  MustSucceed("dpkg -x " + Quote(deb_.string()) + " " + Quote(root.path().string()));
  const fs::path changelog = root.path() / "usr/share/doc/telskar/changelog.gz";
  EXPECT_EQ(Contents(changelog), ReadFile(kSourceDir + "/packaging/changelog"));
  EXPECT_EQ(Contents(root.path() / "usr/share/man/man1/telskar.1.gz"),
            ReadFile(kSourceDir + "/packaging/telskar.1"));
  // The newest entry of the changelog is this version, by its maintainer.
  const std::string text = Contents(changelog);
  std::smatch match;
  ASSERT_TRUE(std::regex_search(text, match, std::regex(R"(^telskar \(([^)]+)\))"))) << text;
  EXPECT_EQ(match[1].str(), kVersion);
  ASSERT_TRUE(std::regex_search(text, match, std::regex(R"(\n -- ([^>]+>)  )"))) << text;
  EXPECT_EQ(match[1].str(), Control()["Maintainer"]);
}

TEST_F(DebianPackage, DependsOnTheRuntimeLibrariesTheBinaryLoadsAndNothingElse) {
  const auto control = Control();
  EXPECT_EQ(control.contains("Package") ? control.at("Package") : "", "telskar");
  EXPECT_EQ(control.contains("Version") ? control.at("Version") : "", kVersion);
  EXPECT_EQ(control.contains("Architecture") ? control.at("Architecture") : "",
            Trim(MustSucceed("dpkg --print-architecture").out));
  EXPECT_EQ(control.contains("Maintainer") ? control.at("Maintainer") : "",
            "TELSKAR developers <developers@telskar.example>");
  for (const char* absent : {"Build-Depends", "Recommends", "Pre-Depends"}) {
    EXPECT_EQ(control.count(absent), 0U) << absent << ": " << control.at(absent);
  }

  const std::string depends_field = control.contains("Depends") ? control.at("Depends") : "";
  std::set<std::string> depends;
  std::istringstream list(depends_field);
  for (std::string item; std::getline(list, item, ',');) {
    depends.insert(Trim(item.substr(0, item.find('('))));
  }

  // The packages that hold the libraries the binary names (its NEEDED entries), found where the
  // dynamic loader finds them and looked up in dpkg's own records of installed files.
  std::map<std::string, std::string> found;  // soname -> path
  for (const auto& line : Lines(MustSucceed("ldd " + Quote(kBinary)).out)) {
    std::istringstream fields(line);
    std::string soname, arrow, path;
    fields >> soname >> arrow >> path;
    if (arrow == "=>") {
      found[soname] = path;
    } else if (soname.starts_with('/')) {
      // The dynamic loader itself is listed by its path alone; the C++ runtime linked in names
      // it (its unwinder asks the loader for the objects).
      found[fs::path(soname).filename().string()] = soname;
    }
  }
  static const std::regex kNeeded(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
  const std::string dynamic = MustSucceed("readelf -d " + Quote(kBinary)).out;
  std::set<std::string> expected;
  for (std::sregex_iterator it(dynamic.begin(), dynamic.end(), kNeeded), end; it != end; ++it) {
    const std::string soname = (*it)[1];
    ASSERT_TRUE(found.count(soname)) << soname << " is not found by the dynamic loader";
    // dpkg records a library under /lib or /usr/lib; the merged /usr makes both names valid.
    const std::string path = fs::canonical(found[soname]).string();
    const std::string other = path.rfind("/usr/", 0) == 0 ? path.substr(4) : "/usr" + path;
    Output owner = Execute("dpkg -S " + Quote(path));
    if (owner.status != 0) owner = Execute("dpkg -S " + Quote(other));
    ASSERT_EQ(owner.status, 0) << "no package holds " << path << "\n" << owner.err;
    std::string package = owner.out.substr(0, owner.out.find(':'));
    expected.insert(package);
  }
  if (TELSKAR_HAS_WINDOW) {
    // SDL2 is loaded when a window opens, not by the dynamic loader: the terminal never pays
    // for it, and the package must name it itself.
    EXPECT_EQ(dynamic.find("libSDL2"), std::string::npos) << "the binary links SDL2:\n" << dynamic;
    expected.insert("libsdl2-2.0-0");
  }
  EXPECT_EQ(depends, expected) << "Depends: " << depends_field;
  for (const auto& name : depends) {
    EXPECT_FALSE(name.ends_with("-dev")) << "a build-time package in Depends: " << name;
  }
  if (TELSKAR_HAS_WINDOW) {
    EXPECT_TRUE(depends.count("libsdl2-2.0-0")) << "Depends: " << depends_field;
  }
}

TEST_F(DebianPackage, UnpacksIntoARunnableProgram) {
  TempDir root;
  MustSucceed("dpkg -x " + Quote(deb_.string()) + " " + Quote(root.path().string()));
  EXPECT_EQ(MustSucceed(Quote((root.path() / "usr/bin/telskar").string()) + " --version").out,
            "telskar " + kVersion + "\n");
  // The package's program is the build's program, only stripped of its debugging sections.
  EXPECT_EQ(MustSucceed(Quote((root.path() / "usr/bin/telskar").string()) + " --help").out,
            HelpText());
}

TEST(ManualPage, RendersWithoutWarnings) {
  const std::string page = Quote(kSourceDir + "/packaging/telskar.1");
  for (const std::string& command :
       {"groff -ww -man -Tutf8 " + page, "MANWIDTH=80 man --warnings -l -Tutf8 " + page}) {
    const Output output = Execute(command);
    EXPECT_EQ(output.status, 0) << Describe(command, output);
    EXPECT_EQ(output.err, "") << Describe(command, output);
    EXPECT_NE(output.out.find("telskar"), std::string::npos) << Describe(command, output);
  }
}

TEST(ManualPage, ListsExactlyTheOptionsOfHelp) {
  const ManualPage page = ManualPage::Load(kManualPage);
  const std::string help = HelpText();
  std::string tags;
  for (const auto& tag : page.Tags("OPTIONS")) tags += tag + "\n";
  std::string synopsis;
  for (const auto& line : page.Section("SYNOPSIS")) synopsis += ManualPage::PlainText(line) + "\n";

  // The option list of each, and every option either one mentions anywhere in its usage.
  EXPECT_EQ(OptionNames(tags), HelpOptionList(help)) << "manual page OPTIONS vs. help's Options";
  EXPECT_EQ(OptionNames(synopsis), OptionNames(help)) << "manual page SYNOPSIS vs. whole help";
  EXPECT_FALSE(HelpOptionList(help).empty()) << help;
}

TEST(ManualPage, DescribesTheAdaptersOfHelp) {
  // The help's usage line names them: --adapter cga|ega|...
  const std::string help = HelpText();
  std::smatch match;
  ASSERT_TRUE(std::regex_search(help, match, std::regex("--adapter ([a-z|-]+)"))) << help;
  std::set<std::string> from_help;
  std::istringstream names(match[1].str());
  for (std::string name; std::getline(names, name, '|');) from_help.insert(name);

  std::set<std::string> from_page;
  for (const auto& tag : ManualPage::Load(kManualPage).Tags("ADAPTERS")) {
    std::istringstream words(tag);
    for (std::string word; std::getline(words, word, ',');) from_page.insert(Trim(word));
  }
  EXPECT_EQ(from_page, from_help);
}

TEST(ManualPage, FilesNamesWhatMakeInstallAndThePackageInstall) {
  // FILES names each file of an installation by its path under the prefix, and each file that
  // only the package adds by its path under /usr, and nothing else under share/telskar.
  const std::string page = ReadFile(kManualPage);
  const auto files_at = page.find("\n.SH FILES\n");
  ASSERT_NE(files_at, std::string::npos);
  const std::string files = page.substr(files_at, page.find("\n.SH ", files_at + 1) - files_at);
  std::set<std::string> named;
  for (const auto& line : Lines(files)) {
    if (line.rfind(".I ", 0) == 0 && line.find('/') != std::string::npos)
      named.insert(line.substr(3));
  }
  std::set<std::string> expected(kInstalledFiles.begin(), kInstalledFiles.end());
  for (const auto& file : kPackageOnlyFiles) {
    if (file != "share/doc/telskar/changelog.gz") expected.insert("/usr/" + file);
  }
  EXPECT_EQ(named, expected) << files;
}

// The README's "Options": its usage lines and its table hold exactly the options of the help.
TEST(Readme, ItsOptionsAreThoseOfHelp) {
  const std::string readme = ReadFile(kSourceDir + "/README.md");
  const auto begin = readme.find("\n## Options\n");
  ASSERT_NE(begin, std::string::npos) << "README.md has no Options section";
  const std::string section = readme.substr(begin, readme.find("\n## ", begin + 1) - begin);
  std::string usage;
  std::string table;
  for (const auto& line : Lines(section)) {
    if (line.rfind("    ", 0) == 0) usage += line + "\n";
    if (line.rfind("| `--", 0) == 0) table += line.substr(0, line.find(" |", 2)) + "\n";
  }
  const std::string help = HelpText();
  EXPECT_EQ(OptionNames(usage), OptionNames(help)) << "README usage vs. whole help:\n" << usage;
  EXPECT_EQ(OptionNames(table), HelpOptionList(help)) << "README table vs. help's Options";
}

// A newcomer reads the README in a terminal or a plain editor: no line wider than 100
// characters (counted as characters, not UTF-8 bytes: the text has its multiplication signs).
TEST(Readme, NoLineIsWiderThanAHundredCharacters) {
  int number = 0;
  for (const auto& line : Lines(ReadFile(kSourceDir + "/README.md"))) {
    ++number;
    const auto characters =
        std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
    EXPECT_LE(characters, 100) << "README.md:" << number << ": " << line;
  }
}

TEST(ManualPage, CarriesTheProgramsVersion) {
  const ManualPage page = ManualPage::Load(kManualPage);
  std::string heading;
  for (const auto& line : page.lines) {
    if (line.rfind(".TH ", 0) == 0) heading = line;
  }
  // .TH TITLE SECTION "date" "telskar VERSION" "User Commands"
  std::smatch match;
  ASSERT_TRUE(std::regex_search(heading, match, std::regex("\"(telskar [^\"]+)\""))) << heading;
  EXPECT_EQ(match[1].str() + "\n", MustSucceed(Quote(kBinary) + " --version").out);
}

TEST(ManualPage, ExitStatusesAreThoseTheProgramGives) {
  std::set<std::string> documented;
  for (const auto& tag : ManualPage::Load(kManualPage).Tags("EXIT STATUS")) documented.insert(tag);
  EXPECT_EQ(documented, (std::set<std::string>{"0", "1", "2"}));

  // Run without a display and without a terminal: no controlling terminal (setsid), no display
  // variables, input from /dev/null and output into a pipe.
  struct Case {
    const char* arguments;
    int status;
  };
  const Case cases[] = {
      {"--help", 0},       {"--version", 0},  {"--no-such-option", 2},
      {"--adapter pc", 2}, {"--adapter", 2},  {"--window --terminal", 2},
      {"--window", 1},     {"--terminal", 1}, {"", 1},
  };
  for (const Case& c : cases) {
    const std::string command = "setsid -w env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                                Quote(kBinary) + " " + c.arguments + " </dev/null >/dev/null";
    const Output output = Execute(command, 20);
    EXPECT_EQ(output.status, c.status) << Describe(command, output);
    if (c.status != 0) {
      EXPECT_NE(output.err, "") << "no message for: " << command;
    }
  }
}

TEST(DesktopEntry, PassesDesktopFileValidate) {
  const std::string command =
      "desktop-file-validate " + Quote(kSourceDir + "/packaging/telskar.desktop");
  const Output output = Execute(command);
  EXPECT_EQ(output.status, 0) << Describe(command, output);
  EXPECT_EQ(output.out + output.err, "") << Describe(command, output);
}

TEST(DesktopEntry, LaunchesTheWindowWithTheInstalledIcon) {
  std::map<std::string, std::string> keys;
  for (const auto& line : Lines(ReadFile(kSourceDir + "/packaging/telskar.desktop"))) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  EXPECT_EQ(keys["Exec"], "telskar --window");  // the installed bin/telskar, found on PATH
  EXPECT_EQ(keys["Terminal"], "false");
  // Icon names the file of the hicolor theme without its extension.
  EXPECT_TRUE(kInstalledFiles.count("share/icons/hicolor/scalable/apps/" + keys["Icon"] + ".svg"))
      << "Icon=" << keys["Icon"];
  std::set<std::string> categories;
  std::istringstream list(keys["Categories"]);
  for (std::string category; std::getline(list, category, ';');) categories.insert(category);
  EXPECT_TRUE(categories.contains("Settings") && categories.contains("HardwareSettings"))
      << "Categories=" << keys["Categories"];
}

TEST(Icon, IsAWellFormedSquareSvg) {
  const std::string icon = kSourceDir + "/packaging/telskar.svg";
  const std::string command = "xmllint --noout " + Quote(icon);
  const Output output = Execute(command);
  EXPECT_EQ(output.status, 0) << Describe(command, output);
  EXPECT_EQ(output.err, "") << Describe(command, output);
  // The theme's scalable icons are square: width and height of the view box are equal.
  std::smatch match;
  const std::string text = ReadFile(icon);
  ASSERT_TRUE(
      std::regex_search(text, match, std::regex("<svg[^>]*viewBox=\"0 0 ([0-9.]+) ([0-9.]+)\"")))
      << text;
  EXPECT_EQ(match[1].str(), match[2].str());
}

TEST(Screenshots, WritesAPictureOfEachScreenAsTheWindowShowsIt) {
  TempDir dir;
  MustSucceed(Quote(kScreenshots) + " " + Quote((dir.path() / "docs").string()));
  // Each picture is the adapter's screen with a 16-pixel band of border around it; the
  // 640 x 200 screen is doubled in height, the 720 x 350 monochrome one is not. Colours: the
  // chart shows all 16 of the palette, the pattern only black and white.
  struct Case {
    const char* file;
    int width_px;
    int height_px;
    int colours;  // 0: not checked beyond "more than one"
  };
  const Case cases[] = {
      {"menu.png", 640 + 32, 2 * 200 + 32, 0},
      {"colors.png", 640 + 32, 2 * 200 + 32, 16},
      {"alignment.png", 640 + 32, 2 * 200 + 32, 2},
      {"notice.png", 720 + 32, 350 + 32, 0},
  };
  std::set<std::string> expected_files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    expected_files.insert(std::string("docs/") + c.file);
    const fs::path path = dir.path() / "docs" / c.file;
    const std::string bytes = ReadFile(path);
    ASSERT_GE(bytes.size(), 24U) << path;
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << "PNG signature";
    // The IHDR chunk follows the signature: length, "IHDR", width and height big-endian.
    auto be32 = [&](std::size_t at) {
      return (static_cast<unsigned char>(bytes[at]) << 24) |
             (static_cast<unsigned char>(bytes[at + 1]) << 16) |
             (static_cast<unsigned char>(bytes[at + 2]) << 8) |
             static_cast<unsigned char>(bytes[at + 3]);
    };
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(16), c.width_px);
    EXPECT_EQ(be32(20), c.height_px);
    // ImageMagick decodes the file on its own, as a README's reader's viewer would.
    const std::string info =
        Trim(MustSucceed("convert " + Quote(path.string()) + " -format '%w %h %k' info:").out);
    int width = 0, height = 0, colours = 0;
    std::istringstream(info) >> width >> height >> colours;
    EXPECT_EQ(width, c.width_px) << info;
    EXPECT_EQ(height, c.height_px) << info;
    if (c.colours != 0) {
      EXPECT_EQ(colours, c.colours) << info;
    } else {
      EXPECT_GT(colours, 1) << "a blank picture: " << info;
    }
  }
  EXPECT_EQ(FilesUnder(dir.path()), expected_files);
}

// scripts/install-deps run against stand-ins for dpkg-query, apt-get, id and sudo, on a PATH that
// holds nothing else: what it would install, for each profile, and what it tells a user who is
// not root.
class InstallDeps : public ::testing::Test {
 protected:
  void SetUp() override {
    Stub("dpkg-query",  // lists as installed only the packages named in STUB_INSTALLED
         "shift 2\n"
         "for p in \"$@\"; do case \" $STUB_INSTALLED \" in *\" $p \"*) echo \"$p installed\";; "
         "esac; done\n");
    Stub("apt-get", "echo \"apt-get $*\" >> \"$STUB_LOG\"\n");
    Stub("id", "echo \"$STUB_UID\"\n");
    fs::create_symlink("/usr/bin/env", bin() / "env");
  }

  fs::path bin() const { return dir_.path() / "bin"; }

  void Stub(const std::string& name, const std::string& body) {
    fs::create_directories(bin());
    std::ofstream(bin() / name) << "#!/bin/sh\n" << body;
    fs::permissions(bin() / name, fs::perms::owner_all);
  }

  // Runs install-deps with the arguments; uid is what `id -u` answers.
  Output Run(const std::string& arguments, int uid, const std::string& installed = "") {
    return Execute("PATH=" + Quote(bin().string()) + " STUB_UID=" + std::to_string(uid) +
                   " STUB_LOG=" + Quote(log().string()) + " STUB_INSTALLED=" + Quote(installed) +
                   " /bin/bash " + Quote(kSourceDir + "/scripts/install-deps") + " " + arguments);
  }

  fs::path log() const { return dir_.path() / "apt.log"; }

  // The packages of the `apt-get install` line in the log.
  std::set<std::string> Installed() {
    for (const auto& line : Lines(ReadFile(log()))) {
      const std::string prefix =
          "apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 ";
      if (line.rfind(prefix, 0) != 0) continue;
      std::istringstream words(line.substr(prefix.size()));
      std::set<std::string> names;
      for (std::string word; words >> word;) names.insert(word);
      return names;
    }
    return {};
  }

  TempDir dir_;
};

// The tools that only the tests use: none of them is for running the program.
const std::set<std::string> kTestTools = {"libgtest-dev", "tmux",   "xvfb",        "xdotool",
                                          "valgrind",     "clang",  "imagemagick", "openbox",
                                          "chromium",     "lintian"};

TEST_F(InstallDeps, TheRunProfileBringsABuildAndNoTestTool) {
  const Output output = Run("run", 0);
  ASSERT_EQ(output.status, 0) << Describe("install-deps run", output);
  EXPECT_EQ(Lines(ReadFile(log())).front(), "apt-get update");
  const auto run = Installed();
  for (const char* needed : {"g++", "cmake", "pkg-config", "libsdl2-dev", "libncurses-dev",
                             "zlib1g-dev", "console-data"}) {
    EXPECT_TRUE(run.count(needed)) << needed << " is not in the run profile";
  }
  for (const auto& tool : kTestTools) EXPECT_FALSE(run.count(tool)) << tool << " is for the tests";
  // It says what it installs before apt shows its own progress.
  EXPECT_NE(output.out.find("installing " + std::to_string(run.size()) + " Debian packages"),
            std::string::npos)
      << output.out;

  fs::remove(log());
  ASSERT_EQ(Run("test", 0).status, 0);
  const auto test = Installed();
  for (const auto& package : run) EXPECT_TRUE(test.count(package)) << package;
  for (const auto& tool : kTestTools) EXPECT_TRUE(test.count(tool)) << tool;
}

TEST_F(InstallDeps, InstallsOnlyWhatIsMissingAndNothingWhenAllIsThere) {
  ASSERT_EQ(Run("run", 0, "cmake g++").status, 0);
  const auto some = Installed();
  EXPECT_FALSE(some.contains("cmake") || some.contains("g++"));
  EXPECT_TRUE(some.count("libsdl2-dev"));

  fs::remove(log());
  std::string all;
  for (const auto& package : some) all += package + " ";
  const Output output = Run("run", 0, all + "cmake g++");
  EXPECT_EQ(output.status, 0);
  EXPECT_EQ(output.out + output.err, "");
  EXPECT_FALSE(fs::exists(log())) << ReadFile(log());
}

TEST_F(InstallDeps, WithoutRootItNamesTheOneCommandToRunAndWhatToRunThen) {
  // No sudo at all, then a sudo that refuses: either way nothing is installed and the message
  // gives a command that, run as root, installs exactly what is missing.
  struct Case {
    const char* name;
    bool sudo;
  };
  for (const Case& c : {Case{"no sudo", false}, Case{"sudo refuses", true}}) {
    SCOPED_TRACE(c.name);
    if (c.sudo) Stub("sudo", "exit 1\n");
    const Output output = Run("--again 'make run' run", 1000, "cmake");
    EXPECT_EQ(output.status, 1);
    EXPECT_FALSE(fs::exists(log())) << ReadFile(log());

    static const std::regex kSu(R"(\n  su -c '(apt-get update && apt-get install -y [^']*)'\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(output.err, match, kSu)) << output.err;
    EXPECT_NE(output.err.find("then `make run` again"), std::string::npos) << output.err;
    EXPECT_EQ(output.err.find("sudo sh -c"), std::string::npos) << "one command: " << output.err;

    // The command itself, run as root: it installs what a root run of install-deps would.
    const Output root =
        Execute("PATH=" + Quote(bin().string()) + " STUB_LOG=" + Quote(log().string()) +
                " /bin/sh -c " + Quote(match[1].str()));
    ASSERT_EQ(root.status, 0);
    const auto from_advice = Installed();
    fs::remove(log());
    ASSERT_EQ(Run("run", 0, "cmake").status, 0);
    EXPECT_EQ(from_advice, Installed());
    EXPECT_FALSE(from_advice.empty());
    fs::remove(log());
  }
}

TEST_F(InstallDeps, NamesEachPackageOnceAndCountsThemRight) {
  // The test profile takes in the run, dos, package and web profiles, which share names.
  for (const char* profile : {"run", "dos", "package", "test", "run test web"}) {
    SCOPED_TRACE(profile);
    fs::remove(log());
    const Output output = Run(profile, 0);
    ASSERT_EQ(output.status, 0) << Describe(profile, output);
    std::string line;
    for (const auto& l : Lines(ReadFile(log()))) {
      if (l.rfind("apt-get install", 0) == 0) line = l;
    }
    std::istringstream words(line);
    std::vector<std::string> names;
    for (std::string word; words >> word;) names.push_back(word);
    const auto installed = Installed();
    EXPECT_EQ(names.size(), installed.size() + 6) << line;  // apt-get install and 4 option words
    EXPECT_NE(output.out.find("installing " + std::to_string(installed.size()) + " Debian"),
              std::string::npos)
        << output.out;
  }
}

TEST_F(InstallDeps, TheDosProfileBuildsAndTheTestProfileRuns) {
  ASSERT_EQ(Run("dos", 0).status, 0);
  const auto dos = Installed();
  for (const char* needed : {"clang", "nasm", "lld"}) EXPECT_TRUE(dos.count(needed)) << needed;
  for (const char* tool : {"dosbox", "xvfb", "xdotool", "imagemagick"}) {
    EXPECT_FALSE(dos.count(tool)) << tool << " is for the DOS tests, not for building";
  }
  fs::remove(log());
  ASSERT_EQ(Run("test", 0).status, 0);
  const auto test = Installed();
  for (const auto& package : dos) EXPECT_TRUE(test.count(package)) << package;
  EXPECT_TRUE(test.count("dosbox"));
}

TEST_F(InstallDeps, MissingListsWhatAProfileLacksAndInstallsNothing) {
  const Output output = Run("--missing run", 1000, "cmake g++");
  EXPECT_EQ(output.status, 0) << output.err;
  const auto listed = Lines(output.out);
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).count("make"), 1U) << output.out;
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "cmake"), 0) << output.out;
  EXPECT_FALSE(fs::exists(log()));
  ASSERT_EQ(Run("run", 0, "cmake g++").status, 0);
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), Installed());
}

TEST_F(InstallDeps, WaitsWhileAnotherAptHoldsTheListsLock) {
  // apt-get update fails as apt does while another apt holds the lists' lock, twice; sleep
  // returns at once and says how long it was asked to sleep.
  Stub("apt-get",
       "echo \"apt-get $*\" >> \"$STUB_LOG\"\n"
       "if [ \"$1\" = update ] && [ \"$(grep -c update \"$STUB_LOG\")\" -le 2 ]; then\n"
       "  echo 'E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt)' >&2\n"
       "  exit 100\n"
       "fi\n");
  Stub("sleep", "echo \"sleep $*\" >> \"$STUB_LOG\"\n");
  Stub("grep", "exec /bin/grep \"$@\"\n");
  const Output output = Run("run", 0);
  ASSERT_EQ(output.status, 0) << Describe("install-deps run", output);
  const auto log_lines = Lines(ReadFile(log()));
  ASSERT_GE(log_lines.size(), 6U) << ReadFile(log());
  EXPECT_EQ(log_lines[0], "apt-get update");
  EXPECT_EQ(log_lines[1], "sleep 5");
  EXPECT_EQ(log_lines[2], "apt-get update");
  EXPECT_EQ(log_lines[3], "sleep 5");
  EXPECT_EQ(log_lines[4], "apt-get update");
  EXPECT_EQ(log_lines[5].rfind("apt-get install", 0), 0U) << log_lines[5];
  EXPECT_NE(output.out.find("another apt holds the package lists' lock"), std::string::npos)
      << output.out;
  EXPECT_NE(output.err.find("Could not get lock"), std::string::npos) << "apt's own error shown";

  // Any other failure of apt-get update stops at once, installing nothing.
  Stub("apt-get", "echo \"apt-get $*\" >> \"$STUB_LOG\"; echo 'E: no network' >&2; exit 100\n");
  fs::remove(log());
  const Output failed = Run("run", 0);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(ReadFile(log()), "apt-get update\n");
  EXPECT_NE(failed.err.find("apt-get update failed"), std::string::npos) << failed.err;
}

TEST_F(InstallDeps, RefusesAnUnknownProfileWithItsUsage) {
  for (const char* arguments : {"", "runn", "--again"}) {
    SCOPED_TRACE(arguments);
    const Output output = Run(arguments, 0);
    EXPECT_EQ(output.status, 2);
    EXPECT_NE(output.err.find("usage: scripts/install-deps"), std::string::npos) << output.err;
    EXPECT_FALSE(fs::exists(log()));
  }
}

}  // namespace
