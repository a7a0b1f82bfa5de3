/*
 * Checks how classify_load_error turns an error's domain and code, with whether the machine is
 * online, into the reason a site could not be reached, or into nothing. One table gives the
 * answers expected online, and the loop derives the offline ones from them, so a new row covers
 * both.
 */
#include "platform/gtk/load_errors.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace platform::gtk {

using webview::Unreachable;
namespace {

// The domain is the text of a GError's quark, not the name of its macro. An empty online means
// that the error is no failure to reach the site.
struct Case {
  const char* domain;
  int code;
  std::optional<Unreachable> online;
};

TEST(LoadErrors, ClassifiesWhatTheEngineAndGlibReport) {
  const Case cases[] = {
      {"g-io-error-quark", G_IO_ERROR_CONNECTION_REFUSED, Unreachable::refused},
      {"g-io-error-quark", G_IO_ERROR_CONNECTION_CLOSED, Unreachable::reset},
      {"g-io-error-quark", G_IO_ERROR_TIMED_OUT, Unreachable::timed_out},
      {"g-io-error-quark", G_IO_ERROR_HOST_UNREACHABLE, Unreachable::no_route},
      {"g-io-error-quark", G_IO_ERROR_NETWORK_UNREACHABLE, Unreachable::no_route},
      {"g-io-error-quark", G_IO_ERROR_HOST_NOT_FOUND, Unreachable::name_unknown},
      {"g-io-error-quark", G_IO_ERROR_FAILED, Unreachable::other},
      {"g-resolver-error-quark", G_RESOLVER_ERROR_NOT_FOUND, Unreachable::name_unknown},
      {"g-resolver-error-quark", G_RESOLVER_ERROR_TEMPORARY_FAILURE, Unreachable::name_unknown},
      {"g-tls-error-quark", G_TLS_ERROR_BAD_CERTIFICATE, Unreachable::tls},
      {"g-tls-error-quark", G_TLS_ERROR_HANDSHAKE, Unreachable::tls},
      {"WebKitNetworkError", 300, Unreachable::other},  // transport
      {"WebKitNetworkError", 399, Unreachable::other},  // failed
      {"soup-session-error-quark", 0, Unreachable::other},
      // Not about reaching the site: the navigation was replaced, refused or became a download.
      {"g-io-error-quark", G_IO_ERROR_CANCELLED, std::nullopt},
      {"WebKitNetworkError", 302, std::nullopt},
      {"WebKitNetworkError", 301, std::nullopt},
      {"WebKitPolicyError", 102, std::nullopt},
      {"WebKitPolicyError", 101, std::nullopt},
      {"WebKitPluginError", 204, std::nullopt},
      {"WebKitDownloadError", 400, std::nullopt},
  };
  for (const Case& c : cases) {
    // Names the row in a failure, as the two expectations read alike for all rows.
    SCOPED_TRACE(std::string(c.domain) + " " + std::to_string(c.code));
    EXPECT_EQ(classify_load_error({c.domain, c.code}, true), c.online);
    // Offline, every transport failure is the missing network, but a bad certificate stays one.
    std::optional<Unreachable> offline = c.online;
    // Refused turns into offline here, while tls stays tls. The test for a value comes first so
    // that a row without a reason, such as WebKitNetworkError 302, stays without one.
    if (offline && *offline != Unreachable::tls)
      offline = Unreachable::offline;
    EXPECT_EQ(classify_load_error({c.domain, c.code}, false), offline);
  }
}

}  // namespace
}  // namespace platform::gtk
