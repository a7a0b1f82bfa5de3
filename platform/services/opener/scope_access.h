#pragma once
// The access layer's scope type, as the opener reads it. The stand-in below has the access
// layer's shape and serves only until its header is in the tree.

#if __has_include("platform/core/access/scope.h")
#include "platform/core/access/scope.h"
#else
#include <vector>

#include "platform/core/json.h"

namespace platform::access {
struct Scope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};
}  // namespace platform::access
#endif
