/*
 * Converts with localtime_r, which fills a struct of the caller's, so threads share no result.
 */
#include "platform/os/local_time.h"

namespace platform::os {

std::tm local_time(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  if (!::localtime_r(&seconds, &local))
    return std::tm{};
  return local;
}

}  // namespace platform::os
