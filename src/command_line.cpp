/*
 * Parses the arguments and prints the help from one option table, so an entry added there is both
 * accepted and listed. Parsing looks up each argument by exact text, sets the entry's flag if it
 * has one and takes over its action. The first unknown argument ends parsing with a usage error.
 */
#include "src/command_line.h"

#include <array>
#include <string_view>

namespace tessamo {

namespace {

struct Option {
  std::string_view name;
  CommandLine::Action action;
  std::string_view help;
  // A pointer to a bool member of CommandLine; null for an option that only selects an action.
  bool CommandLine::*flag = nullptr;  // what an option of a run sets
};

// One table for parsing and for --help.
constexpr std::array kOptions{
    Option{"--help", CommandLine::Action::help, "print this help and exit"},
    Option{"--version", CommandLine::Action::version, "print the version and exit"},
    Option{"--quick", CommandLine::Action::run,
           "show the quick dictation bar, as Ctrl+Shift+Space does (for a shortcut of the\n"
           "                desktop's own to run)",
           &CommandLine::quick},
};

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (const std::string& argument : arguments) {
    const Option* known = nullptr;
    // -h has no entry of its own and is matched to --help here, so the help text does not list it.
    for (const Option& option : kOptions)
      if (argument == option.name || (argument == "-h" && option.name == "--help"))
        known = &option;
    // This returns a fresh result, so a --quick read earlier is dropped.
    if (!known)
      return {
          CommandLine::Action::usage_error,
          (argument.starts_with("-") ? "unknown option: " : "unexpected argument: ") + argument};
    // Flags are set whatever the action: "--quick --help" gives quick as true and the action help.
    if (known->flag != nullptr)
      line.*(known->flag) = true;
    // The first of --help and --version wins; both only print.
    if (line.action == CommandLine::Action::run)
      line.action = known->action;
  }
  return line;
}

std::string help_text() {
  std::string text =
      "Usage: tessamo [OPTION]\n"
      "Opens Tessamo's reporting application; Ctrl+Shift+Space shows the quick dictation bar.\n"
      "\n";
  for (const Option& option : kOptions) {
    std::string name(option.name);
    // Pads names to 14 columns: "--help" gets 8 spaces, so its help starts at column 16 after the
    // two-space indent, where the table's continuation line also starts. A name of 14 characters
    // or more still gets one space.
    text += "  " + name + std::string(name.size() < 14 ? 14 - name.size() : 1, ' ') +
            std::string(option.help) + "\n";
  }
  return text;
}

}  // namespace tessamo
