#pragma once
// The shell's command line. `tessamo` starts the shell (or brings the running one forward);
// `tessamo --quick` does what the quick dictation shortcut does, for desktops where the shortcut
// is a custom one of the desktop's own that runs this command.

#include <span>
#include <string>

#include "platform/base/result.h"

namespace tessamo {

struct CommandLine {
  bool quick = false;  // --quick
};

// The arguments after the program's name. An argument the shell does not know is an error whose
// text names it.
platform::Result<CommandLine> parse_command_line(std::span<const char* const> arguments);

}  // namespace tessamo
