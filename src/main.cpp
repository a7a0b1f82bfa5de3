/*
 * Parses the arguments, answers help, version and usage errors itself with exit status 0 or 2, and
 * otherwise starts the shell, which never returns.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "src/command_line.h"
#include "src/lib/run.h"

int main(int argc, char** argv) {
  // The program name is skipped only if argc counts it; with argc 0 the range is empty.
  const tessamo::CommandLine line =
      tessamo::parse_command_line(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  switch (line.action) {
    case tessamo::CommandLine::Action::help:
      std::fputs(tessamo::help_text().c_str(), stdout);
      return 0;
    case tessamo::CommandLine::Action::version:
      std::puts("tessamo " TESSAMO_VERSION);
      return 0;
    case tessamo::CommandLine::Action::usage_error:
      std::fprintf(stderr, "tessamo: %s\nTry 'tessamo --help'.\n", line.error.c_str());
      return 2;
    case tessamo::CommandLine::Action::run:
      break;
  }
  tessamo::run(tessamo::RunOptions{.quick = line.quick});
}
