#pragma once
// The shell's command line: what a start was asked to do, read before anything else (so --help
// and --version need no display), and how a start that runs the shell runs it.

#include <string>
#include <vector>

namespace tessamo {

struct CommandLine {
  enum class Action { run, help, version, usage_error };
  Action action = Action::run;
  std::string error;  // for usage_error: what was wrong
  // --quick: what Ctrl+Shift+Space does, for a desktop's own shortcut to run. The running shell
  // shows the quick bar; without one, this start is the shell and shows it once set up.
  bool quick = false;
};

CommandLine parse_command_line(const std::vector<std::string>& arguments);

// The text --help prints.
std::string help_text();

}  // namespace tessamo
