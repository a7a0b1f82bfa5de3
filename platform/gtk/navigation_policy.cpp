#include "platform/gtk/navigation_policy.h"

#include <string>
#include <string_view>

#include "platform/core/json.h"
#include "platform/gtk/gtk_application.h"
#include "platform/url/url.h"

namespace platform::gtk {

// The plug-ins' navigation hooks decide the top-level navigations of every web view; frames
// inside a page are left to the page. WebKitGTK asks one "decide-policy" question for a
// navigation of any frame and does not say which frame it is for, so the frame is worked out:
//
// - a server redirect: the web view's address already is the redirect's target when the
//   redirect is the top-level document's, and stays the page's address for a frame's;
// - a link aimed at "_top" or "_parent": top-level, as far as the guard is concerned;
// - started by a document whose address the hooks refuse (the request's Referer): such a
//   document can only be inside a frame, since the top level never shows one, so the frame's
//   own navigation;
// - otherwise the page is asked whether one of its frame elements is loading that address (an
//   <iframe src> that the page just set); if not, or if the answer does not come, top-level.
//
// Whatever these say, a top-level document whose response arrives for an address the hooks
// refuse is not shown: the response is refused, and the page stays. So a wrong guess can let a
// request out, never a page in.

namespace {

// Asked in a script world of its own, out of the page's reach.
constexpr const char* kScriptWorld = "platform-navigation-policy";

// Whether an element of the page that holds a frame (iframe, frame, object, embed), in this
// document, its open shadow roots or the documents of same-origin frames, points at the
// target; called with the target.
constexpr std::string_view kFrameQuery = R"JS(((target) => {
  const strip = (u) => { const i = u.indexOf("#"); return i < 0 ? u : u.slice(0, i); };
  const want = strip(target);
  const visit = (root, depth) => {
    if (depth > 32) return false;
    for (const el of root.querySelectorAll("*")) {
      const tag = el.localName;
      let src = null;
      if (tag === "iframe" || tag === "frame" || tag === "embed") src = el.src;
      else if (tag === "object") src = el.data;
      if (typeof src === "string" && src !== "" && strip(src) === want) return true;
      if (el.shadowRoot && visit(el.shadowRoot, depth + 1)) return true;
      if (tag === "iframe" || tag === "frame" || tag === "object") {
        let inner = null;
        try { inner = el.contentDocument; } catch (e) { inner = null; }
        if (inner && visit(inner, depth + 1)) return true;
      }
    }
    return false;
  };
  return visit(document, 0);
}))JS";

bool admitted(GtkApplicationImpl& app, const GtkShellWindow& window, const url::Url& target) {
  return navigation_admitted(app, window, target);
}

// The window's own status page, while it loads it: nothing else under that scheme gets in.
bool own_status_page(const GtkShellWindow* window, const char* uri) {
  return window && uri && window->recovery().is_own_load(uri);
}

enum class Frame { kTop, kInner, kAskPage };

Frame frame_of(GtkApplicationImpl& app, const GtkShellWindow& window, WebKitWebView* view,
               WebKitNavigationAction* action, WebKitURIRequest* request) {
  const char* uri = webkit_uri_request_get_uri(request);
  if (webkit_navigation_action_is_redirect(action)) {
    const char* shown = webkit_web_view_get_uri(view);
    return shown && uri && std::string_view(shown) == uri ? Frame::kTop : Frame::kInner;
  }
  if (const char* target = webkit_navigation_action_get_frame_name(action)) {
    std::string_view name(target);
    if (name == "_top" || name == "_parent")
      return Frame::kTop;
  }
  if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
    if (const char* referrer = soup_message_headers_get_one(headers, "Referer")) {
      auto from = url::Url::parse(referrer);
      if (from && !admitted(app, window, *from))
        return Frame::kInner;
    }
  }
  return Frame::kAskPage;
}

void on_frame_answer(GObject* source, GAsyncResult* result, gpointer data) {
  auto* decision = static_cast<WebKitPolicyDecision*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  bool inner = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (inner)
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  if (value)
    g_object_unref(value);
  if (error)
    g_error_free(error);
  g_object_unref(decision);
}

void ask_page(WebKitWebView* view, WebKitPolicyDecision* decision, const char* uri) {
  std::string target =
      Json(std::string(uri ? uri : "")).dump(-1, ' ', true, Json::error_handler_t::replace);
  std::string script = std::string(kFrameQuery) + "(" + target + ")";
  g_object_ref(decision);
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      kScriptWorld, nullptr, nullptr, on_frame_answer, decision);
}

void decide_navigation(GtkApplicationImpl& app, GtkShellWindow* window, WebKitWebView* view,
                       WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  auto target = url::Url::parse(uri ? uri : "");
  if (!window || !target) {
    webkit_policy_decision_ignore(decision);
    return;
  }
  if (own_status_page(window, uri) || admitted(app, *window, *target)) {
    webkit_policy_decision_use(decision);
    return;
  }
  switch (frame_of(app, *window, view, action, request)) {
    case Frame::kTop:
      webkit_policy_decision_ignore(decision);
      return;
    case Frame::kInner:
      webkit_policy_decision_use(decision);
      return;
    case Frame::kAskPage:
      ask_page(view, decision, uri);
      return;
  }
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer self) {
  auto* app = static_cast<GtkApplicationImpl*>(self);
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
        auto target = url::Url::parse(uri ? uri : "");
        if (own_status_page(window, uri))
          return FALSE;
        if (!window || !target || !admitted(*app, *window, *target)) {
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
  auto* app = static_cast<GtkApplicationImpl*>(self);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  GtkShellWindow* window = app->window_of(view);
  if (auto target = url::Url::parse(uri ? uri : ""); window && target)
    (void)admitted(*app, *window, *target);
  return nullptr;
}

}  // namespace

// Every hook admits the address; the hooks answer for the top level.
bool navigation_admitted(GtkApplicationImpl& app, const GtkShellWindow& window,
                         const url::Url& target) {
  WebviewRef ref{window.label(), window.label()};
  for (Plugin* plugin : app.plugins_in_order())
    if (!plugin->on_navigation(ref, target))
      return false;
  return true;
}

void attach_navigation_policy(GtkShellWindow& window, GtkApplicationImpl& app) {
  g_signal_connect(window.web_view(), "decide-policy", G_CALLBACK(on_decide_policy), &app);
  g_signal_connect(window.web_view(), "create", G_CALLBACK(on_create), &app);
}

}  // namespace platform::gtk
