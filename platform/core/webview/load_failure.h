#pragma once
// Why a web view's top-level document could not be loaded, told apart from the failures that are
// not about reaching the site at all (a cancelled load, a refused navigation, a download).

#include <optional>
#include <string>
#include <string_view>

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

// A load error as GLib reports it: the error domain's quark name and the code.
struct LoadError {
  std::string_view domain;
  int code = 0;
};

// The kind of unreachability, or nothing when the error does not mean the site is out of reach.
// `network_available` is the system's own view; without a network every transport failure is
// `offline`.
std::optional<Unreachable> classify_load_error(const LoadError& error, bool network_available);

// The reason as the end of a sentence ("the connection was refused").
std::string_view reason_text(Unreachable kind);

}  // namespace platform::webview
