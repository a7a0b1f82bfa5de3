#pragma once
// Why a web view's top-level document could not be loaded. A back-end tells these apart from its
// engine's failures that are not about reaching the site at all (a cancelled load, a refused
// navigation, a download).

#include <string>

namespace platform::webview {

enum class Unreachable {
  offline,       // the system has no network
  name_unknown,  // the host name does not resolve
  refused,
  reset,
  timed_out,
  no_route,  // host or network unreachable
  tls,       // no trustworthy secure connection; never offers to go on
  other,     // any other transport failure
};

// What the user is told `kind` was: without a network every transport failure is `offline`,
// but a certificate stays `tls`: it must never read as a network hiccup. `network_available` is
// the system's own view.
Unreachable as_seen_with_network(Unreachable kind, bool network_available);

// The reason as the end of a sentence ("the connection was refused").
std::string reason_text(Unreachable kind);

}  // namespace platform::webview
