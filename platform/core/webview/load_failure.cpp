/*
 * Settles which failure to report given the network's state, and gives the localized words for it;
 * the first function's result is meant for the second.
 */
#include "platform/core/webview/load_failure.h"

#include "platform/core/text/localized.h"

namespace platform::webview {

Unreachable as_seen_with_network(Unreachable kind, bool network_available) {
  // With no network, `refused` becomes `offline`, while `tls` passes unchanged.
  if (!network_available && kind != Unreachable::tls)
    return Unreachable::offline;
  return kind;
}

std::string reason_text(Unreachable kind) {
  using text::platform_text;
  // There is no default case, so compilers can warn when a new kind lacks a text.
  switch (kind) {
    case Unreachable::offline:
      return platform_text("this computer is not connected to a network");
    case Unreachable::name_unknown:
      return platform_text("its name was not found");
    case Unreachable::refused:
      return platform_text("the connection was refused");
    case Unreachable::reset:
      return platform_text("the connection was reset");
    case Unreachable::timed_out:
      return platform_text("the connection timed out");
    case Unreachable::no_route:
      return platform_text("the network has no way to it");
    case Unreachable::tls:
      return platform_text(
          "a secure connection could not be made, as its certificate is not trusted");
    case Unreachable::other:
      return platform_text("the connection failed");
  }
  // Reached only by a value outside the enumerators.
  return platform_text("the connection failed");
}

}  // namespace platform::webview
