#include "platform/core/text/clock_time.h"

#include <ctime>

#include "platform/os/local_time.h"

namespace platform::text {

std::string clock_time(std::chrono::system_clock::time_point when) {
  const std::tm local = os::local_time(when);
  char out[64];
  size_t length = std::strftime(out, sizeof out, "%X", &local);
  return std::string(out, length);
}

}  // namespace platform::text
