/*
 * Sliding-window limiter: take() drops expired grants from the front, then grants while fewer than
 * limit_ remain.
 */
#include "platform/core/webview/restart_budget.h"

namespace platform::webview {

RestartBudget::RestartBudget(int limit, std::chrono::milliseconds window)
    : limit_(limit), window_(window) {}

bool RestartBudget::take(Clock::time_point now) {
  while (!granted_.empty() && now - granted_.front() >= window_)
    granted_.pop_front();
  // A refusal is not recorded, so it delays no later grant.
  if (static_cast<int>(granted_.size()) >= limit_)
    return false;
  granted_.push_back(now);
  return true;
}

}  // namespace platform::webview
