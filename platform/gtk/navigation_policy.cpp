#include "platform/gtk/navigation_policy.h"

#include <string>
#include <string_view>

#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/navigation_messages.h"
#include "platform/url/url.h"

namespace platform::gtk {

// The plug-ins' navigation hooks decide the top-level navigations of every web view; frames
// inside a page are left to the page. WebKitGTK asks one "decide-policy" question for a
// navigation of any frame and does not say here which frame it is for; the page's web process
// does, with every request (what the engine says the request is for, Sec-Fetch-Dest). So:
//
// - an address the hooks admit goes on;
// - a server redirect whose target the web view's address already is, is the top-level
//   document's: refused here;
// - any other refused navigation goes on only once the page's web process has heard of the
//   address and answered; there a top-level request for it is stopped before it leaves, while a
//   frame's goes on. Without that answer (no web process half, an engine that may move the page
//   to another process on the way) the navigation is refused.
//
// Behind that, for an address the hooks refuse: a top-level response is not shown, no
// credential dialog opens and no error page replaces the page; the web view stays on the page
// it showed.

namespace {

using namespace navigation_messages;

// Every hook admits the address; the hooks answer for the top level.
bool admitted(GtkBackend& app, const GtkShellWindow& window, const url::Url& target) {
  return app.host().admits(window, target);
}

// The window's own status page, while it loads it: nothing else under that scheme gets in.
bool own_status_page(const GtkShellWindow* window, const char* uri) {
  return window && uri && window->recovery().is_own_load(uri);
}

bool admitted_address(GtkBackend& app, const GtkShellWindow* window, const char* uri) {
  auto target = url::Url::parse(uri ? uri : "");
  return window && target && admitted(app, *window, *target);
}

// An engine that may hand a navigation to another web process than the page's own would let the
// request leave from a process that never heard of the address.
bool may_swap_processes(WebKitWebView* view) {
  GObject* context = G_OBJECT(webkit_web_view_get_context(view));
  const char* property = "process-swap-on-cross-site-navigation-enabled";
  if (!g_object_class_find_property(G_OBJECT_GET_CLASS(context), property))
    return true;
  gboolean swaps = TRUE;
  g_object_get(context, property, &swaps, nullptr);
  return swaps != FALSE;
}

void on_page_heard(GObject* source, GAsyncResult* result, gpointer data) {
  auto* decision = static_cast<WebKitPolicyDecision*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (reply && g_strcmp0(webkit_user_message_get_name(reply), kRefused) == 0)
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  if (reply)
    g_object_unref(reply);
  if (error)
    g_error_free(error);
  g_object_unref(decision);
}

void tell_page_then_go_on(WebKitWebView* view, WebKitPolicyDecision* decision, const char* uri) {
  g_object_ref(decision);
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new(kRefused, g_variant_new(kRefusedSignature, uri)), nullptr,
      on_page_heard, decision);
}

void decide_navigation(GtkBackend& app, GtkShellWindow* window, WebKitWebView* view,
                       WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!window || !uri || !url::Url::parse(uri)) {
    webkit_policy_decision_ignore(decision);
    return;
  }
  if (own_status_page(window, uri) || admitted_address(app, window, uri)) {
    webkit_policy_decision_use(decision);
    return;
  }
  const char* shown = webkit_web_view_get_uri(view);
  bool top_level_redirect =
      webkit_navigation_action_is_redirect(action) && shown && std::string_view(shown) == uri;
  if (top_level_redirect || may_swap_processes(view)) {
    webkit_policy_decision_ignore(decision);
    return;
  }
  tell_page_then_go_on(view, decision, uri);
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer self) {
  auto* app = static_cast<GtkBackend*>(self);
  GtkShellWindow* window = app->window_of(view);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      decide_navigation(*app, window, view, decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      // The hooks hear of it like of any navigation; whatever they answer, a page never gets
      // a window of its own.
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (auto target = url::Url::parse(uri ? uri : ""); window && target)
        (void)admitted(*app, *window, *target);
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (webkit_response_policy_decision_is_main_frame_main_resource(response)) {
        const char* uri =
            webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        if (own_status_page(window, uri))
          return FALSE;
        if (!admitted_address(*app, window, uri)) {
          webkit_policy_decision_ignore(decision);
          return TRUE;
        }
      }
      return FALSE;  // the engine shows what it can and downloads the rest
    }
    default:
      return FALSE;
  }
}

// window.open() comes here without a new-window decision first.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self) {
  auto* app = static_cast<GtkBackend*>(self);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  GtkShellWindow* window = app->window_of(view);
  if (auto target = url::Url::parse(uri ? uri : ""); window && target)
    (void)admitted(*app, *window, *target);
  return nullptr;
}

// A server of a refused address asks for credentials (an off-site frame's, or a top-level
// request that got out): the user is never asked, and the load goes on without them (its frame
// shows the server's refusal). A proxy's question is the user's own.
gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, gpointer self) {
  if (webkit_authentication_request_is_for_proxy(request))
    return FALSE;
  auto* app = static_cast<GtkBackend*>(self);
  WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request);
  char* text = origin ? webkit_security_origin_to_string(origin) : nullptr;
  bool asks = admitted_address(*app, app->window_of(view), text);
  g_free(text);
  if (origin)
    webkit_security_origin_unref(origin);
  if (asks)
    return FALSE;
  webkit_authentication_request_authenticate(request, nullptr);
  return TRUE;
}

// A top-level load of a refused address that failed (stopped, refused, reset) shows no error
// page in place of the page: the web view stays on the page it showed.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* uri, GError*,
                        gpointer self) {
  auto* app = static_cast<GtkBackend*>(self);
  return admitted_address(*app, app->window_of(view), uri) ? FALSE : TRUE;
}

gboolean on_load_failed_with_tls_errors(WebKitWebView* view, const char* uri, GTlsCertificate*,
                                        GTlsCertificateFlags, gpointer self) {
  return on_load_failed(view, WEBKIT_LOAD_STARTED, uri, nullptr, self);
}

}  // namespace

void attach_navigation_policy(GtkShellWindow& window) {
  GtkBackend& app = window.owner();
  g_signal_connect(window.web_view(), "decide-policy", G_CALLBACK(on_decide_policy), &app);
  g_signal_connect(window.web_view(), "create", G_CALLBACK(on_create), &app);
  g_signal_connect(window.web_view(), "authenticate", G_CALLBACK(on_authenticate), &app);
  g_signal_connect(window.web_view(), "load-failed", G_CALLBACK(on_load_failed), &app);
  g_signal_connect(window.web_view(), "load-failed-with-tls-errors",
                   G_CALLBACK(on_load_failed_with_tls_errors), &app);
}

}  // namespace platform::gtk
