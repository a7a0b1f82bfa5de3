#pragma once
// What each system's instance-holder (the second process of the single-instance tests) reads
// from its command line and says on standard output, whatever place it claims.

#include <cstdio>
#include <optional>
#include <string>

#include "platform/base/result.h"
#include "platform/os/single_instance.h"

namespace platform::os {

// --action=NAME asks a running instance for that action; --offer=NAME offers it to later starts.
// False for any other argument.
template <class Place>
bool read_request_argument(const std::string& arg, Place& place) {
  if (arg.starts_with("--action="))
    place.action = arg.substr(9);
  else if (arg.starts_with("--offer="))
    place.actions.push_back(arg.substr(8));
  else
    return false;
  return true;
}

// Says "error: ..." (exit status 1) or "handed_over" (0) when this start ends with its claim;
// nullopt when it holds the place.
inline std::optional<int> report_ending(const Result<InstanceClaim>& claim) {
  if (!claim) {
    std::printf("error: %s\n", claim.error().message.c_str());
    return 1;
  }
  if (claim->handed_over()) {
    std::printf("handed_over\n");
    return 0;
  }
  return std::nullopt;
}

// "hand-over" or "action NAME" for each later start, "refused: ..." for each refused request.
inline void report_hand_overs(InstanceClaim& claim) {
  claim.on_hand_over([](const std::string& action) {
    if (action.empty())
      std::printf("hand-over\n");
    else
      std::printf("action %s\n", action.c_str());
    std::fflush(stdout);
  });
  claim.on_diagnostic([](const std::string& text) {
    std::printf("refused: %s\n", text.c_str());
    std::fflush(stdout);
  });
}

}  // namespace platform::os
