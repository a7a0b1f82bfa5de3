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
  // Absolute path, file name included, that the engine proposes; the hook may replace it. The
  // engine writes there without replacing anything: a name that is taken fails the download.
  std::string destination;
};

struct DownloadFinished {
  url::Url url;
  // Where the engine wrote: the whole file on success; on failure whatever it left there (or
  // nothing), for the hook to clear away. Absent when no destination was set.
  std::optional<std::string> path;
  bool success = false;
  std::string error;  // the engine's words, when it failed
};

using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;

// true lets a requested download go ahead (to the destination as the hook leaves it); false
// cancels it. The answer to a finished notice has no effect.
using DownloadHook = std::function<bool(const WebviewRef&, DownloadEvent&)>;

}  // namespace platform
