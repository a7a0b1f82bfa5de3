#pragma once
// How a web view recovers when its page cannot be had; fixed before the event loop runs.

#include <chrono>

namespace platform::webview {

struct RecoverySettings {
  // Retrying an unreachable site: the first wait, doubled after each failure up to the longest.
  std::chrono::milliseconds first_retry{std::chrono::seconds(30)};
  std::chrono::milliseconds longest_retry{std::chrono::minutes(5)};
  // Reloading after the web process ended: at most this many times within the window.
  int restarts = 3;
  std::chrono::milliseconds restart_window{std::chrono::minutes(5)};
};

}  // namespace platform::webview
