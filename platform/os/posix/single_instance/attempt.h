#pragma once
// What one mechanism (the bus, the socket) found when it tried to claim the place.

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/common/hand_overs.h"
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
