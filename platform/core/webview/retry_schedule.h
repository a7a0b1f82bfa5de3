#pragma once
// The waits between retries of an unreachable site: the first, then doubled each time, never
// longer than the longest.

#include <chrono>

namespace platform::webview {

class RetrySchedule {
 public:
  RetrySchedule(std::chrono::milliseconds first, std::chrono::milliseconds longest);

  // The wait before the next retry; each call moves the schedule on.
  std::chrono::milliseconds next();
  // Back to the first wait, once the site answered.
  void reset() { upcoming_ = first_; }

 private:
  std::chrono::milliseconds first_;
  std::chrono::milliseconds longest_;
  std::chrono::milliseconds upcoming_;
};

}  // namespace platform::webview
