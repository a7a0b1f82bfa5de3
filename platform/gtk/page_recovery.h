#pragma once
// Keeps a window on the page it is meant to show when that page cannot be had: an unreachable
// site gets a status page of the platform's own and is retried (on a back-off schedule, and as
// soon as the system's network comes back); an ended web process gets the page reloaded, within
// a budget, and a status page past it.
//
// The status page is loaded from memory under a private scheme: its origin is opaque, so it is
// never local content and holds no grant; the bridge refuses its frames outright; it carries no
// script; and the navigation policy admits it only as the one load that this object started.
// Its button is a plain link to the site's page, which the navigation hooks admit as any other.

#include <webkit2/webkit2.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/webview/load_failure.h"
#include "platform/core/webview/recovery_settings.h"
#include "platform/core/webview/restart_budget.h"
#include "platform/core/webview/retry_schedule.h"

namespace platform::gtk {

class GtkBackend;
class GtkShellWindow;

// The scheme of the status pages; registered once per web context.
inline constexpr std::string_view kStatusScheme = "platform-status";
void register_status_scheme(WebKitWebContext* context);
bool is_status_page(std::string_view uri);

class PageRecovery {
 public:
  PageRecovery(GtkShellWindow& window, GtkBackend& app);
  ~PageRecovery();
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

  // The window starts to load its page.
  void meant(std::string href) { meant_ = std::move(href); }
  // Whether `uri` is the status page that this object is loading into its window.
  bool is_own_load(std::string_view uri) const { return !own_uri_.empty() && uri == own_uri_; }

 private:
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*,
                                 gpointer self);
  static gboolean on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                gpointer self);
  static void on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);

  void unreachable(const char* uri, webview::Unreachable why);
  // `next_try`: when the retry that is coming starts, if one is.
  void show_status(std::optional<webview::Unreachable> why,
                   std::optional<std::chrono::system_clock::time_point> next_try = std::nullopt);
  void retry();
  void cancel_retry();
  bool admitted(const char* uri) const;

  GtkShellWindow& window_;
  GtkBackend& app_;
  webview::RetrySchedule schedule_;
  webview::RestartBudget budget_;
  std::string meant_;      // the site's page that the window is meant to show
  std::string own_uri_;    // the status page being loaded or shown, if any
  bool retrying_ = false;  // showing the unreachable page, with a retry pending
  bool online_ = true;     // what the system's network monitor said last
  unsigned serial_ = 0;
  guint retry_source_ = 0;
  gulong network_handler_ = 0;
};

}  // namespace platform::gtk
