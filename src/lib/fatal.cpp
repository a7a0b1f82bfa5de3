/*
 * Writes the message as one line to standard error and ends the process at once.
 */
#include "src/lib/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace tessamo {

void fatal_stop(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  // _Exit runs no destructors or exit handlers, so flushing is done here.
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace tessamo
