#pragma once
// Download notices that a web view's download hook is called with, synchronously.

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "platform/core/window.h"
#include "platform/url/url.h"

namespace platform {

struct DownloadRequested {
  url::Url url;
  // Absolute path, file name included, that the engine proposes; the hook may replace it.
  std::string destination;
  // Set by a hook that created the destination file itself (exclusively) to reserve the name:
  // the engine then writes into a private sibling that is renamed onto the reservation when the
  // download finishes, and both are removed again if it does not.
  bool destination_reserved = false;
};

struct DownloadFinished {
  url::Url url;
  std::optional<std::string> path;
  bool success = false;
};

using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;

// true lets a requested download go ahead (to the destination as the hook leaves it); false
// cancels it. The answer to a finished notice has no effect.
using DownloadHook = std::function<bool(const WebviewRef&, DownloadEvent&)>;

}  // namespace platform
