#include "platform/gtk/navigation_policy.h"

#include "platform/gtk/gtk_application.h"
#include "platform/url/url.h"

namespace platform::gtk {

namespace {

bool allow_navigation(GtkApplicationImpl& app, GtkShellWindow& window, const char* uri) {
  auto target = url::Url::parse(uri ? uri : "");
  if (!target)
    return false;
  WebviewRef ref{window.label(), window.label()};
  for (Plugin* plugin : app.plugins_in_order())
    if (!plugin->on_navigation(ref, *target))
      return false;
  return true;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer self) {
  auto* app = static_cast<GtkApplicationImpl*>(self);
  GtkShellWindow* window = app->window_of(view);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      const char* uri = webkit_uri_request_get_uri(request);
      if (window && allow_navigation(*app, *window, uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // The application has its windows; a page never gets another one, allowed or not.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;  // responses: the engine shows what it can and downloads the rest
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

}  // namespace

void attach_navigation_policy(GtkShellWindow& window, GtkApplicationImpl& app) {
  g_signal_connect(window.web_view(), "decide-policy", G_CALLBACK(on_decide_policy), &app);
  g_signal_connect(window.web_view(), "create", G_CALLBACK(on_create), &app);
}

}  // namespace platform::gtk
