#include "platform/core/webview/retry_schedule.h"

#include <algorithm>

namespace platform::webview {

RetrySchedule::RetrySchedule(std::chrono::milliseconds first, std::chrono::milliseconds longest)
    : first_(std::max(first, std::chrono::milliseconds(1))),
      longest_(std::max(longest, first_)),
      upcoming_(first_) {}

std::chrono::milliseconds RetrySchedule::next() {
  std::chrono::milliseconds wait = upcoming_;
  // Doubling stops at the longest wait, so it cannot overflow.
  upcoming_ = std::min(upcoming_ * 2, longest_);
  return wait;
}

}  // namespace platform::webview
