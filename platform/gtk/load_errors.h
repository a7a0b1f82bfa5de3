#pragma once
// The web engine's load failures as GLib reports them (an error domain's quark name and a code),
// read as why the site could not be reached. No GTK, so it is tested in the sanitizer build too.

#include <optional>
#include <string_view>

#include "platform/core/webview/load_failure.h"

namespace platform::gtk {

struct LoadError {
  std::string_view domain;
  int code = 0;
};

// The kind of unreachability, or nothing when the error does not mean the site is out of reach.
// `network_available` is the system's own view (webview::as_seen_with_network).
std::optional<webview::Unreachable> classify_load_error(const LoadError& error,
                                                        bool network_available);

}  // namespace platform::gtk
