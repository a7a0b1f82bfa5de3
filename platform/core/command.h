#pragma once
// What the command bridge hands to whoever runs a command, and how the answer goes back.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/json.h"
#include "platform/base/result.h"

namespace platform {

namespace access {
struct Scope;
}

// Who called, as the web engine itself reports it; nothing here comes from the page's message.
struct Caller {
  std::string window_label;
  std::string webview_label;
  std::string frame_url;  // the calling frame's address
  std::string origin;     // the calling frame's serialized origin ("null" when opaque)
  bool local = false;     // same scheme, host and port as the application's front-end address
  uint64_t frame_id = 0;  // the engine's id of the calling frame, for answers and events
  bool main_frame = false;
};

struct Invocation {
  std::string command;  // full name: "plugin:window|title" or a bare application command
  Json args;            // always a JSON object
  Caller caller;
  const access::Scope* scope = nullptr;  // the scope of the grant entry, when it has one
};

using CommandResult = Result<Json>;
// Answers one invocation. Call it exactly once, on the main thread, now or later.
using Reply = std::function<void(CommandResult)>;

}  // namespace platform
