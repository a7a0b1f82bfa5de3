#pragma once
// What one mechanism (the bus, the socket) found when it tried to claim the place.

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/posix/single_instance/single_instance.h"

namespace platform::os {

struct Attempt {
  enum class Kind {
    first,        // this process holds the place; `server` serves later starts
    handed_over,  // the running instance took the hand-over
    foreign,      // the place is another user's: do not talk to it
    unavailable,  // this mechanism cannot be used here
  };
  Kind kind;
  std::unique_ptr<InstanceServer> server;
  std::string why = {};  // foreign, unavailable: in words, for the diagnostic
};

// Hand-overs that arrive before the handler is set are kept: those that bring the application
// forward as one, actions each in order.
class HandOvers {
 public:
  void arrived(const std::string& action) {
    if (handler_)
      return handler_(action);
    if (action.empty())
      activate_pending_ = true;
    else
      actions_pending_.push_back(action);
  }
  void set_handler(HandOverHandler handler) {
    handler_ = std::move(handler);
    if (!handler_)
      return;
    if (std::exchange(activate_pending_, false))
      handler_({});
    for (const std::string& action : std::exchange(actions_pending_, {}))
      handler_(action);
  }
  void diagnostic(const std::string& text) const {
    if (diagnostics_)
      diagnostics_(text);
  }
  void set_diagnostics(DiagnosticHandler handler) { diagnostics_ = std::move(handler); }

 private:
  HandOverHandler handler_;
  DiagnosticHandler diagnostics_;
  bool activate_pending_ = false;
  std::vector<std::string> actions_pending_;
};

// What a start asks for, and what it offers when it is the first.
struct Requests {
  std::string action;                // empty: bring the running instance forward
  std::vector<std::string> offered;  // the actions later starts may ask for
  bool offers(const std::string& name) const {
    return std::find(offered.begin(), offered.end(), name) != offered.end();
  }
};

using Clock = std::chrono::steady_clock;

}  // namespace platform::os
