#include "platform/core/webview/load_failure.h"

namespace platform::webview {

Unreachable as_seen_with_network(Unreachable kind, bool network_available) {
  if (!network_available && kind != Unreachable::tls)
    return Unreachable::offline;
  return kind;
}

std::string_view reason_text(Unreachable kind) {
  switch (kind) {
    case Unreachable::offline:
      return "this computer is not connected to a network";
    case Unreachable::name_unknown:
      return "its name was not found";
    case Unreachable::refused:
      return "the connection was refused";
    case Unreachable::reset:
      return "the connection was reset";
    case Unreachable::timed_out:
      return "the connection timed out";
    case Unreachable::no_route:
      return "the network has no way to it";
    case Unreachable::tls:
      return "a secure connection could not be made, as its certificate is not trusted";
    case Unreachable::other:
      return "the connection failed";
  }
  return "the connection failed";
}

}  // namespace platform::webview
