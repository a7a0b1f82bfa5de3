#pragma once
// What a scoped command may act on: its allow and deny lists, in the command's own terms
// (the URL opener's entries are {"url": <glob>}).

#include <vector>

#include "platform/base/json.h"

namespace platform::access {

struct Scope {
  std::vector<Json> allow;
  std::vector<Json> deny;
  bool empty() const { return allow.empty() && deny.empty(); }
  friend bool operator==(const Scope&, const Scope&) = default;
};

}  // namespace platform::access
