#pragma once
#include <string_view>

namespace tessamo {

// Start-up cannot go on: the message goes to standard error, no dialog, exit status 101.
[[noreturn]] void fatal_stop(std::string_view message);

}  // namespace tessamo
