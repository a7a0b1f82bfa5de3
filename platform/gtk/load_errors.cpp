#include "platform/gtk/load_errors.h"

#include <gio/gio.h>

namespace platform::gtk {

using webview::Unreachable;

namespace {

// Domain names as the engine's and GLib's quarks spell them.
constexpr std::string_view kIo = "g-io-error-quark";
constexpr std::string_view kResolver = "g-resolver-error-quark";
constexpr std::string_view kTls = "g-tls-error-quark";
constexpr std::string_view kEngineNetwork = "WebKitNetworkError";

constexpr int kEngineCancelled = 302;
constexpr int kEngineUnknownProtocol = 301;
constexpr int kEngineFileMissing = 303;

std::optional<Unreachable> classify_io(int code) {
  switch (code) {
    case G_IO_ERROR_CANCELLED:
      return std::nullopt;
    case G_IO_ERROR_CONNECTION_REFUSED:
      return Unreachable::refused;
    case G_IO_ERROR_CONNECTION_CLOSED:  // also G_IO_ERROR_BROKEN_PIPE
    case G_IO_ERROR_NOT_CONNECTED:
      return Unreachable::reset;
    case G_IO_ERROR_TIMED_OUT:
      return Unreachable::timed_out;
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
      return Unreachable::no_route;
    case G_IO_ERROR_HOST_NOT_FOUND:
      return Unreachable::name_unknown;
    default:
      return Unreachable::other;
  }
}

}  // namespace

std::optional<Unreachable> classify_load_error(const LoadError& error, bool network_available) {
  std::optional<Unreachable> kind;
  if (error.domain == kTls) {
    kind = Unreachable::tls;
  } else if (error.domain == kIo) {
    kind = classify_io(error.code);
  } else if (error.domain == kResolver) {
    kind = Unreachable::name_unknown;
  } else if (error.domain == kEngineNetwork) {
    // Cancelled loads were replaced by another; the other codes are about the address itself.
    if (error.code == kEngineCancelled || error.code == kEngineUnknownProtocol ||
        error.code == kEngineFileMissing)
      return std::nullopt;
    kind = Unreachable::other;
  } else if (error.domain.starts_with("soup-")) {
    kind = Unreachable::other;  // the site answered something that could not be read
  } else {
    return std::nullopt;  // policy, plug-in, download: the navigation was stopped on purpose
  }
  if (!kind)
    return std::nullopt;
  return webview::as_seen_with_network(*kind, network_available);
}

}  // namespace platform::gtk
