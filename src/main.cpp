#include <cstdio>

#include "src/lib/command_line.h"
#include "src/lib/run.h"

int main(int argc, char** argv) {
  auto line = tessamo::parse_command_line({argv + (argc > 0 ? 1 : 0), argv + argc});
  if (!line) {
    std::fprintf(stderr, "tessamo: %s\n", line.error().message.c_str());
    return 2;
  }
  tessamo::run(*line);
}
