#pragma once
// What one mechanism (the bus, the socket) found when it tried to claim the place.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/services/single_instance/single_instance.h"

namespace platform::services {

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

// Hand-overs that arrive before the handler is set are kept, as one.
class HandOvers {
 public:
  void arrived() {
    if (handler_)
      handler_();
    else
      pending_ = true;
  }
  void set_handler(std::function<void()> handler) {
    handler_ = std::move(handler);
    if (handler_ && pending_) {
      pending_ = false;
      handler_();
    }
  }

 private:
  std::function<void()> handler_;
  bool pending_ = false;
};

using Clock = std::chrono::steady_clock;

}  // namespace platform::services
