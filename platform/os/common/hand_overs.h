#pragma once
// What the first instance's server does with the hand-overs it has read, whatever carried them:
// keeps them until the application is ready for them.

#include <string>
#include <utility>
#include <vector>

#include "platform/os/single_instance.h"

namespace platform::os {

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

}  // namespace platform::os
