// telskar: picks the emulated adapter and the front-end, then runs the program on them. The
// program takes no command line of its own; these options only configure the emulated PC.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "display/frontends/table.h"
#include "display/host.h"
#include "display/machine.h"
#include "shell/program.h"

namespace {

constexpr std::string_view kAdapterNames = "cga|ega|vga|mda|ega-mono";
// The same names as the messages about a wrong --adapter give them.
constexpr std::string_view kAdapterChoices = "cga, ega, vga, mda or ega-mono";
constexpr std::size_t kOptionColumn = 18;  // where the help text of each option starts
constexpr std::size_t kHelpColumns = 80;   // a terminal's default width

using display::FrontendOption;
using display::FrontendRow;

std::string Joined(const std::string& list, std::string_view separator, std::string_view item) {
  return list.empty() ? std::string(item) : list + std::string(separator) + std::string(item);
}

// An option's line of the help; a description too long for the line goes on under itself,
// broken between words.
std::string HelpLine(const std::string& label, std::string_view help) {
  std::string text = "  " + label;
  text.append(label.size() < kOptionColumn ? kOptionColumn - label.size() : 1, ' ');
  const std::size_t column = text.size();
  std::size_t line_size = column;
  bool first = true;
  while (!help.empty()) {
    const std::size_t space = help.find(' ');
    const std::string_view word = help.substr(0, space);
    help = space == std::string_view::npos ? std::string_view() : help.substr(space + 1);
    if (!first && line_size + 1 + word.size() > kHelpColumns) {
      text.append("\n").append(column, ' ');
      line_size = column;
      first = true;
    }
    if (!first) {
      text += ' ';
      ++line_size;
    }
    text.append(word);
    line_size += word.size();
    first = false;
  }
  return text.append("\n");
}

std::string OptionLabel(const FrontendOption& option) {
  std::string label(option.name);
  if (!option.argument.empty()) label.append(" ").append(option.argument);
  return label;
}

// The usage line, its bracketed groups wrapped under one another so that each line fits a
// terminal of 80 columns.
std::string WrappedUsage(const std::string& command, const std::string& groups) {
  const std::string indent(command.size(), ' ');
  std::string text = command;
  std::size_t line_start = 0;
  std::size_t pos = 0;
  while (pos < groups.size()) {
    // A group runs from its '[' to the matching ']' (groups do not nest).
    std::size_t end = groups.find(']', pos);
    end = end == std::string::npos ? groups.size() : end + 1;
    const std::string group = groups.substr(pos, end - pos);
    if (text.size() - line_start + 1 + group.size() > kHelpColumns &&
        text.size() > line_start + indent.size()) {
      text += "\n";
      line_start = text.size();
      text += indent;
    }
    text += " " + group;
    pos = groups.find('[', end);
    if (pos == std::string::npos) break;
  }
  return text + "\n";
}

std::string UsageText() {
  const auto rows = display::Frontends();
  std::string forcing;
  std::string own_options;
  std::string defaults;
  for (const FrontendRow& row : rows) {
    forcing = Joined(forcing, " | ", row.option);
    defaults = Joined(defaults, ", else ", row.chosen_when);
    for (const FrontendOption& option : row.options) {
      own_options.append(" [").append(option.name);
      if (!option.choices.empty()) own_options.append(" ").append(option.choices);
      own_options.append("]");
    }
  }
  std::string text =
      WrappedUsage("Usage: telskar", "[" + forcing + "] [--adapter " + std::string(kAdapterNames) +
                                         "]" + own_options);
  text +=
      "       telskar --help | --version\n"
      "\n"
      "A monitor adjustment utility: an alignment pattern and a chart of all 128\n"
      "colour pairs, on an emulated PC display.\n"
      "\n"
      "Options:\n";
  for (const FrontendRow& row : rows) text += HelpLine(std::string(row.option), row.help);
  text += HelpLine("", "(default: " + defaults + ")");
  text +=
      HelpLine("--adapter NAME", "the emulated adapter: cga (default), ega, vga, mda, ega-mono");
  text += HelpLine("", "(default on a terminal without colours: mda)");
  for (const FrontendRow& row : rows) {
    for (const FrontendOption& option : row.options) {
      text += HelpLine(OptionLabel(option), option.help);
    }
  }
  text += HelpLine("--help", "show this help and exit");
  text += HelpLine("--version", "show the version and exit");
  text +=
      "\n"
      "Keys at the menu: A alignment pattern, C colour chart, Q (or D, or Esc) quit.\n"
      "Any key leaves a panel, the pattern or the chart.\n";
  return text;
}

struct Options {
  const FrontendRow* forced = nullptr;  // null: the automatic choice
  display::FrontendRequest request;
};

int Usage(const std::string& message) {
  std::fprintf(stderr, "telskar: %s (try 'telskar --help')\n", message.c_str());
  return 2;
}

const FrontendRow* ForcedBy(std::string_view arg) {
  for (const FrontendRow& row : display::Frontends()) {
    if (row.option == arg) return &row;
  }
  return nullptr;
}

// The front-end option that arg names, alone or as NAME=VALUE; value receives what follows '='.
const FrontendOption* OwnOption(std::string_view arg, std::string_view& value, bool& has_value) {
  for (const FrontendRow& row : display::Frontends()) {
    for (const FrontendOption& option : row.options) {
      if (arg == option.name) {
        has_value = false;
        return &option;
      }
      if (!option.argument.empty() && arg.starts_with(option.name) &&
          arg.substr(option.name.size()).starts_with("=")) {
        value = arg.substr(option.name.size() + 1);
        has_value = true;
        return &option;
      }
    }
  }
  return nullptr;
}

display::OpenedFrontend Unavailable(const display::FrontendRequest& request, std::string error) {
  return display::OpenedFrontend{nullptr, false, request.adapter, std::move(error)};
}

// The forced front-end, else the first built one whose probe answers, in the table's order.
display::OpenedFrontend Open(const Options& options) {
  if (options.forced != nullptr) {
    if (!options.forced->built()) {
      return Unavailable(options.request,
                         "this build has no " + std::string(options.forced->name) + " front-end");
    }
    return options.forced->hooks.open(options.request);
  }
  std::string passed_over;
  std::string missing;
  for (const FrontendRow& row : display::Frontends()) {
    if (!row.built()) {
      missing = Joined(missing, " or ", row.name);
    } else if (row.hooks.probe == nullptr || row.hooks.probe()) {
      return row.hooks.open(options.request);
    } else {
      passed_over = Joined(passed_over, ", ", row.unanswered);
    }
  }
  if (passed_over.empty())
    return Unavailable(options.request, "no front-end is available in this build");
  return Unavailable(options.request,
                     passed_over + ", and this build has no " + missing + " front-end");
}

// The command line, read one argument at a time. Each step returns the exit code when the
// argument ends the command (help, version, a mistake) and nothing when the run goes on.
class Arguments {
 public:
  Arguments(int argc, char** argv) : argc_(argc), argv_(argv) {}

  bool done() const { return next_ >= argc_; }
  std::optional<int> ReadOne(Options& options) {
    const std::string_view arg = argv_[next_++];
    if (arg == "--help" || arg == "-h") {
      const std::string usage = UsageText();
      std::fwrite(usage.data(), 1, usage.size(), stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("telskar %s\n", TELSKAR_VERSION);
      return 0;
    }
    if (const FrontendRow* row = ForcedBy(arg)) return Force(*row, options);
    std::string_view value;
    bool has_value = false;
    if (const FrontendOption* option = OwnOption(arg, value, has_value)) {
      return Apply(*option, has_value ? std::optional(value) : std::nullopt, options);
    }
    if (arg == "--adapter") return ChooseAdapter(std::nullopt, options);
    if (arg.starts_with("--adapter=")) {
      return ChooseAdapter(arg.substr(std::strlen("--adapter=")), options);
    }
    return Usage("unknown option '" + std::string(arg) + "'");
  }

 private:
  // The value after an option that takes one, if there is one.
  std::optional<std::string_view> TakeValue() {
    if (done()) return std::nullopt;
    return std::string_view(argv_[next_++]);
  }

  static std::optional<int> Force(const FrontendRow& row, Options& options) {
    if (options.forced != nullptr && options.forced != &row) {
      return Usage(std::string(options.forced->option) + " and " + std::string(row.option) +
                   " exclude each other");
    }
    options.forced = &row;
    return std::nullopt;
  }

  std::optional<int> Apply(const FrontendOption& option, std::optional<std::string_view> value,
                           Options& options) {
    if (!option.argument.empty() && !value) {
      value = TakeValue();
      if (!value) {
        return Usage(std::string(option.name) + " needs a value: " + std::string(option.choices));
      }
    }
    if (!option.apply(value.value_or(""), options.request)) {
      return Usage("unknown value '" + std::string(value.value_or("")) + "' for " +
                   std::string(option.name) + ": use " + std::string(option.choices));
    }
    return std::nullopt;
  }

  std::optional<int> ChooseAdapter(std::optional<std::string_view> name, Options& options) {
    if (!name) name = TakeValue();
    if (!name) return Usage("--adapter needs a name: " + std::string(kAdapterChoices));
    const auto adapter = display::ParseAdapter(*name);
    if (!adapter) {
      return Usage("unknown adapter '" + std::string(*name) + "': use " +
                   std::string(kAdapterChoices));
    }
    options.request.adapter = *adapter;
    options.request.adapter_chosen = true;
    return std::nullopt;
  }

  int argc_;
  char** argv_;
  int next_ = 1;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  Arguments arguments(argc, argv);
  while (!arguments.done()) {
    if (const std::optional<int> exit_code = arguments.ReadOne(options)) return *exit_code;
  }

  // A failure while the front-end holds the platform (the terminal's modes, say) unwinds to
  // here, so that its destructor gives everything back before the message.
  try {
    display::OpenedFrontend opened = Open(options);
    if (!opened.frontend) {
      std::fprintf(stderr, "telskar: %s\n", opened.error.c_str());
      return 1;
    }
    display::Machine machine(opened.adapter, opened.shows_graphics);
    std::string report;
    const int exit_code = display::Run(machine, *opened.frontend, telskar::RunProgram, &report,
                                       telskar::ShowFarewell);
    opened.frontend.reset();
    if (!report.empty()) std::fprintf(stderr, "telskar: %s\n", report.c_str());
    return exit_code;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "telskar: out of memory\n");
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "telskar: %s\n", failure.what());
  }
  return 1;
}
