#pragma once
// How often a page may be reloaded by itself after its web process ended: at most `limit` times
// within any `window` of time; past that the user decides.

#include <chrono>
#include <deque>

namespace platform::webview {

class RestartBudget {
 public:
  using Clock = std::chrono::steady_clock;

  RestartBudget(int limit, std::chrono::milliseconds window);

  // Whether a reload at `now` is within the budget; a granted one is counted.
  bool take(Clock::time_point now);

 private:
  int limit_;
  std::chrono::milliseconds window_;
  std::deque<Clock::time_point> granted_;  // the reloads still inside the window
};

}  // namespace platform::webview
