/*
 * Reads the arguments in order into a CommandLine and stops with an error at the first unknown
 * one.
 */
#include "src/lib/command_line.h"

#include <string_view>

namespace tessamo {

platform::Result<CommandLine> parse_command_line(std::span<const char* const> arguments) {
  CommandLine line;
  for (const char* argument : arguments) {
    // A string_view must not be built from a null pointer, so null is read as an empty text, which
    // is then refused as unknown.
    const std::string_view text = argument != nullptr ? argument : "";
    if (text == "--quick") {
      line.quick = true;
    } else {
      return platform::make_error("unknown argument \"" + std::string(text) +
                                  "\" (the shell takes --quick)");
    }
  }
  return line;
}

}  // namespace tessamo
