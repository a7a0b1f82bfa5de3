#include "platform/gtk/page_recovery.h"

#include <chrono>

#include "platform/core/app.h"
#include "platform/core/text/clock_time.h"
#include "platform/core/webview/status_page.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/load_errors.h"
#include "platform/url/url.h"

namespace platform::gtk {

namespace {

// Below this height a window is a bar, and gets the one-line status page.
constexpr double kCompactHeight = 200;

void refuse_request(WebKitURISchemeRequest* request, gpointer) {
  // Status pages come from memory; nothing is ever served under their scheme.
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace

void register_status_scheme(WebKitWebContext* context) {
  std::string scheme(kStatusScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), refuse_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Pages of other schemes cannot frame or open a status page, and it cannot reach theirs.
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_no_access(security, scheme.c_str());
}

bool is_status_page(std::string_view uri) {
  return uri.size() > kStatusScheme.size() && uri.starts_with(kStatusScheme) &&
         uri[kStatusScheme.size()] == ':';
}

PageRecovery::PageRecovery(GtkShellWindow& window, GtkBackend& app)
    : window_(window),
      app_(app),
      schedule_(app.host().app().context().recovery.first_retry,
                app.host().app().context().recovery.longest_retry),
      budget_(app.host().app().context().recovery.restarts,
              app.host().app().context().recovery.restart_window) {
  WebKitWebView* view = window_.web_view();
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_ended), this);
  online_ = g_network_monitor_get_network_available(g_network_monitor_get_default());
  network_handler_ = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                      G_CALLBACK(on_network_changed), this);
}

PageRecovery::~PageRecovery() {
  cancel_retry();
  g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_);
  if (WebKitWebView* view = window_.web_view())
    g_signal_handlers_disconnect_by_data(view, this);
}

bool PageRecovery::admitted(const char* uri) const {
  auto target = url::Url::parse(uri ? uri : "");
  return target && app_.host().admits(window_, *target);
}

void PageRecovery::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* r = static_cast<PageRecovery*>(self);
  if (event != WEBKIT_LOAD_COMMITTED)
    return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri && is_status_page(uri))
    return;
  // The site answered: this is the page to come back to from now on.
  r->own_uri_.clear();
  r->retrying_ = false;
  r->cancel_retry();
  r->schedule_.reset();
  if (uri && r->admitted(uri))
    r->meant_ = uri;
}

gboolean PageRecovery::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                      gpointer self) {
  auto* r = static_cast<PageRecovery*>(self);
  // Handled in every case: the engine's own error page would take the failed address, and with
  // it the site's origin.
  if (uri && is_status_page(uri))
    return TRUE;
  bool online = g_network_monitor_get_network_available(g_network_monitor_get_default());
  auto why = classify_load_error(
      {error ? g_quark_to_string(error->domain) : "", error ? error->code : 0}, online);
  if (why)
    r->unreachable(uri, *why);
  return TRUE;
}

gboolean PageRecovery::on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                     GTlsCertificateFlags, gpointer self) {
  // Never an exception for the certificate: the site is out of reach as long as it is not trusted.
  static_cast<PageRecovery*>(self)->unreachable(uri, webview::Unreachable::tls);
  return TRUE;
}

void PageRecovery::unreachable(const char* uri, webview::Unreachable why) {
  // Only the site's own pages get the status page and its retries; a failed address that the
  // hooks refuse is left alone.
  if (!admitted(uri))
    return;
  meant_ = uri;
  cancel_retry();
  retrying_ = true;
  auto wait = schedule_.next();
  // Each try that fails makes the page again, with the time of the next one.
  show_status(why, std::chrono::system_clock::now() + wait);
  retry_source_ = g_timeout_add(
      static_cast<guint>(wait.count()),
      [](gpointer self) -> gboolean {
        auto* r = static_cast<PageRecovery*>(self);
        r->retry_source_ = 0;
        r->retry();
        return G_SOURCE_REMOVE;
      },
      this);
}

void PageRecovery::retry() {
  WebKitWebView* view = window_.web_view();
  if (!view || meant_.empty())
    return;
  cancel_retry();
  webkit_web_view_load_uri(view, meant_.c_str());
}

void PageRecovery::cancel_retry() {
  if (retry_source_)
    g_source_remove(std::exchange(retry_source_, 0));
}

void PageRecovery::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  auto* r = static_cast<PageRecovery*>(self);
  // Only the network coming back is news; the monitor also reports every change of route.
  bool back = available && !r->online_;
  r->online_ = available;
  if (back && r->retrying_)
    r->retry();
}

void PageRecovery::on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason,
                                    gpointer self) {
  auto* r = static_cast<PageRecovery*>(self);
  // The ended process took its documents, and their subscriptions, with it.
  r->app_.host().documents_gone(r->window_);
  r->cancel_retry();
  r->retrying_ = false;
  if (r->budget_.take(webview::RestartBudget::Clock::now()))
    r->retry();
  else
    r->show_status(std::nullopt);
}

void PageRecovery::show_status(std::optional<webview::Unreachable> why,
                               std::optional<std::chrono::system_clock::time_point> next_try) {
  WebKitWebView* view = window_.web_view();
  if (!view)
    return;
  const Context& context = app_.host().app().context();
  const std::string site = context.site ? context.site->href() : std::string();
  webview::StatusPage page;
  page.product = context.config.product_name;
  page.host = context.site ? context.site->hostname() : site;
  page.unreachable = why;
  page.page_href = meant_.empty() ? site : meant_;
  page.compact = window_.definition().inner_size.height < kCompactHeight;
  if (next_try)
    page.next_try = text::clock_time(*next_try);
  std::string html = webview::status_page_html(page);
  own_uri_ = std::string(kStatusScheme) + "://" + window_.label() + "/" +
             std::to_string(++serial_) + "-" + std::to_string(g_random_int());
  webkit_web_view_load_html(view, html.c_str(), own_uri_.c_str());
}

}  // namespace platform::gtk
