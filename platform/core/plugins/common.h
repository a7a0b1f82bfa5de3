#pragma once
// What the window and web view plug-ins share: finding the window a call is about, and
// geometry as JSON in physical pixels.

#include "platform/base/json.h"
#include "platform/base/result.h"
#include "platform/core/backend.h"
#include "platform/core/bridge/args.h"
#include "platform/core/geometry.h"
#include "platform/core/plugins/host.h"

namespace platform::plugins {

// The window named by the optional "label" argument, else the calling window. Errors: the
// label is not a string, or no live window has it.
Result<NativeWindow*> target_window(Host& host, const bridge::Args& args);
// The same for web views: "label" names a web view (each window has one, with its label).
Result<NativeWindow*> target_webview(Host& host, const bridge::Args& args);

// A command about one window (or its web view), with the window found before it runs.
struct OneWindow {
  Host& host;
  NativeWindow& window;
};
Json to_json(PhysicalSize size);
Json to_json(PhysicalPosition position);
// {name, size, position, workArea: {position, size}, scaleFactor}; name is null when the
// display does not know it.
Json to_json(const Monitor& monitor);
Json to_json(const std::optional<Monitor>& monitor);  // null when none

// null for a success, else the error.
CommandResult done(const Status& status);

}  // namespace platform::plugins
