/*
 * Converts a time point to local time and formats it by the process's current C locale.
 */
#include "platform/core/text/clock_time.h"

#include <ctime>

namespace platform::text {

std::string clock_time(std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
#ifdef _WIN32
  if (const std::tm* converted = std::localtime(&seconds))  // a per-thread buffer there
    local = *converted;
#else
  localtime_r(&seconds, &local);
#endif
  char out[64];
  size_t length = std::strftime(out, sizeof out, "%X", &local);
  // The length comes from strftime(), which returns 0 when the text does not fit, so the result is
  // then empty.
  return std::string(out, length);
}

}  // namespace platform::text
