#include "platform/gtk/permissions.h"

#include "platform/gtk/permission_messages.h"

#include <string>
#include <utility>
#include <vector>

namespace platform::gtk {

namespace {

using namespace permission_messages;

// The kinds a request asks for; all of them must be allowed. Empty for a request of no kind.
std::vector<Permission> kinds_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    std::vector<Permission> kinds;
    if (webkit_user_media_permission_is_for_audio_device(media))
      kinds.push_back(Permission::microphone);
    if (webkit_user_media_permission_is_for_video_device(media))
      kinds.push_back(Permission::camera);
    if (webkit_user_media_permission_is_for_display_device(media))
      kinds.push_back(Permission::display_capture);
    return kinds;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request))
    return {Permission::device_info};
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
    return {Permission::notifications};
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
    return {Permission::geolocation};
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request))
    return {Permission::pointer_lock};
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request))
    return {Permission::media_keys};
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request))
    return {Permission::storage_access};
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request))
    return {Permission::clipboard_read};
  return {Permission::other};
}

// The kind that navigator.permissions.query() asks about, by its name there.
Permission kind_named(std::string_view name) {
  if (name == "microphone")
    return Permission::microphone;
  if (name == "camera")
    return Permission::camera;
  if (name == "notifications")
    return Permission::notifications;
  if (name == "geolocation")
    return Permission::geolocation;
  if (name == "clipboard-read")
    return Permission::clipboard_read;
  if (name == "storage-access")
    return Permission::storage_access;
  return Permission::other;
}

// What the page last said of its documents (permission_messages.h).
struct PageDocuments {
  std::optional<url::Url> top;
  bool others = true;
  bool others_capture = true;
  bool probing = false;
};

// The origin of the document that asks for `kind`, as far as the page can tell it: none when a
// document of another origin that the engine lets ask for it is there too, since a request
// does not say which document asks.
std::optional<url::Url> asking_origin(Permission kind, const PageDocuments& page) {
  switch (kind) {
    case Permission::notifications:
      // The engine refuses the request to every document not of the top-level document's origin.
      return page.top;
    case Permission::microphone:
    case Permission::camera:
    case Permission::device_info:
      // Only documents that the permissions policy lets capture can ask.
      return page.others_capture ? std::nullopt : page.top;
    default:
      return page.others ? std::nullopt : page.top;
  }
}

// Whether an answer for `kinds` should wait for what the page finds out of its documents. The
// engine reads the clipboard while the page's web process waits: that one cannot.
bool worth_waiting(const std::vector<Permission>& kinds, const PageDocuments& page, bool known) {
  for (Permission kind : kinds) {
    if (kind == Permission::clipboard_read)
      return false;
  }
  return !known || page.probing;
}

// How long a request waits for the page; then what it has said decides (a document still being
// looked at counts as one that may ask).
constexpr guint kWaitForPageMs = 2000;

// One web view's permission policy: the hook, what the page has said, and the requests that
// wait for it to say more. Owned by the web view.
class PagePolicy {
 public:
  PagePolicy(WebKitWebView* view, const PermissionHook& hook, WebviewRef webview)
      : view_(view), hook_(hook), webview_(std::move(webview)) {}
  ~PagePolicy() {
    if (wait_source_)
      g_source_remove(wait_source_);
    for (WebKitPermissionRequest* request : waiting_) {
      webkit_permission_request_deny(request);
      g_object_unref(request);
    }
  }
  PagePolicy(const PagePolicy&) = delete;
  PagePolicy& operator=(const PagePolicy&) = delete;

  void request(WebKitPermissionRequest* request) {
    std::vector<Permission> kinds = kinds_of(request);
    // A denial needs no look at the page's documents.
    if (!allowed(kinds, alone(claimed()))) {
      webkit_permission_request_deny(request);
      return;
    }
    if (!worth_waiting(kinds, page_, known_)) {
      answer(request);
      return;
    }
    // The engine waits for the answer; the page goes on meanwhile.
    waiting_.push_back(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)));
    if (!wait_source_)
      wait_source_ = g_timeout_add(kWaitForPageMs, on_waited, this);
  }

  // navigator.permissions.query(), and the engine's own look before it asks: the same answers,
  // at once. While the page cannot tell who asks they are "prompt", never "denied", so that the
  // page's own look at its documents reads "denied" only where the engine refuses.
  void query(WebKitPermissionStateQuery* query) {
    Permission kind = kind_named(webkit_permission_state_query_get_name(query));
    char* asked =
        webkit_security_origin_to_string(webkit_permission_state_query_get_security_origin(query));
    auto asked_url = url::Url::parse(asked ? asked : "");
    g_free(asked);
    WebKitPermissionState state = WEBKIT_PERMISSION_STATE_DENIED;
    if (asked_url && allowed({kind}, alone(*asked_url))) {
      // The query names the origin it asks for; it must be the page's top-level one.
      PageDocuments page = known_ ? page_ : PageDocuments{};
      if (!page.top || !(page.top->origin() == asked_url->origin()))
        page = {};
      state =
          allowed({kind}, page) ? WEBKIT_PERMISSION_STATE_GRANTED : WEBKIT_PERMISSION_STATE_PROMPT;
    }
    webkit_permission_state_query_finish(query, state);
  }

  void told(PageDocuments page) {
    page_ = std::move(page);
    known_ = true;
    if (!page_.probing)
      answer_waiting();
  }

  // A new document, or one back from the back/forward cache: the page says which.
  void forget() { known_ = false; }

 private:
  static gboolean on_waited(gpointer self) {
    auto* policy = static_cast<PagePolicy*>(self);
    policy->wait_source_ = 0;
    policy->answer_waiting();
    return G_SOURCE_REMOVE;
  }

  // The top-level address that the web view shows; the page may say that its document is of
  // another origin.
  std::optional<url::Url> claimed() const {
    const char* uri = webkit_web_view_get_uri(view_);
    auto parsed = url::Url::parse(uri ? uri : "");
    return parsed ? std::optional<url::Url>(*parsed) : std::nullopt;
  }

  static PageDocuments alone(std::optional<url::Url> origin) {
    return {std::move(origin), false, false, false};
  }

  bool allowed(const std::vector<Permission>& kinds, const PageDocuments& page) const {
    if (!hook_ || kinds.empty())
      return false;
    for (Permission kind : kinds) {
      if (!hook_(PermissionRequest{kind, asking_origin(kind, page), webview_}))
        return false;
    }
    return true;
  }

  void answer(WebKitPermissionRequest* request) {
    if (known_ && allowed(kinds_of(request), page_))
      webkit_permission_request_allow(request);
    else
      webkit_permission_request_deny(request);
  }

  void answer_waiting() {
    if (wait_source_)
      g_source_remove(std::exchange(wait_source_, 0));
    for (WebKitPermissionRequest* request : std::exchange(waiting_, {})) {
      answer(request);
      g_object_unref(request);
    }
  }

  WebKitWebView* view_;
  const PermissionHook& hook_;
  WebviewRef webview_;
  PageDocuments page_;
  bool known_ = false;
  std::vector<WebKitPermissionRequest*> waiting_;  // owned
  guint wait_source_ = 0;
};

std::optional<PageDocuments> documents_in(WebKitUserMessage* message) {
  GVariant* params = message ? webkit_user_message_get_parameters(message) : nullptr;
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(kDocumentsSignature)))
    return std::nullopt;
  const char* top = nullptr;
  gboolean others = TRUE, others_capture = TRUE, probing = TRUE;
  g_variant_get(params, "(&sbbb)", &top, &others, &others_capture, &probing);
  PageDocuments page;
  if (auto parsed = url::Url::parse(top))
    page.top = *parsed;
  page.others = others;
  page.others_capture = others_capture;
  page.probing = probing;
  return page;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
  static_cast<PagePolicy*>(self)->request(request);
  return TRUE;
}

gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query,
                                   gpointer self) {
  static_cast<PagePolicy*>(self)->query(query);
  return TRUE;
}

gboolean on_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  if (g_strcmp0(webkit_user_message_get_name(message), kDocuments) != 0)
    return FALSE;
  if (auto page = documents_in(message))
    static_cast<PagePolicy*>(self)->told(std::move(*page));
  return TRUE;
}

void on_asked(GObject* source, GAsyncResult* result, gpointer) {
  WebKitUserMessage* reply =
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  auto* policy = static_cast<PagePolicy*>(g_object_get_data(source, "platform-permission-policy"));
  if (auto page = documents_in(reply); page && policy)
    policy->told(std::move(*page));
  if (reply)
    g_object_unref(reply);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED)
    return;
  static_cast<PagePolicy*>(self)->forget();
  webkit_web_view_send_message_to_page(view, webkit_user_message_new(kAskDocuments, nullptr),
                                       nullptr, on_asked, nullptr);
}

void on_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
  static_cast<PagePolicy*>(self)->forget();
}

}  // namespace

void attach_permission_policy(GtkShellWindow& window, const PermissionHook& hook) {
  WebKitWebView* view = window.web_view();
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // Capture is off unless enabled; whether a page gets it is the hook's decision.
  webkit_settings_set_enable_media_stream(settings, TRUE);
  auto* policy = new PagePolicy(view, hook, WebviewRef{window.label(), window.label()});
  g_object_set_data_full(G_OBJECT(view), "platform-permission-policy", policy,
                         [](gpointer p) { delete static_cast<PagePolicy*>(p); });
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), policy);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(on_query_permission_state), policy);
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_message), policy);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), policy);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_gone), policy);
}

void attach_notification_permissions(WebKitWebContext* context, const PermissionHook& hook,
                                     const std::string& frontend_url) {
  struct Standing {
    const PermissionHook* hook;
    std::string frontend_url;
  };
  auto* standing = new Standing{&hook, frontend_url};
  g_signal_connect_data(
      context, "initialize-notification-permissions",
      G_CALLBACK(+[](WebKitWebContext* ctx, gpointer data) {
        auto* s = static_cast<Standing*>(data);
        auto frontend = url::Url::parse(s->frontend_url);
        if (!frontend || !*s->hook)
          return;
        auto origin = url::Url::parse(frontend->origin().serialize());
        if (!origin || !(*s->hook)(PermissionRequest{Permission::notifications, *origin, {}}))
          return;
        WebKitSecurityOrigin* allowed_origin =
            webkit_security_origin_new_for_uri(frontend->href().c_str());
        GList* allowed = g_list_append(nullptr, allowed_origin);
        webkit_web_context_initialize_notification_permissions(ctx, allowed, nullptr);
        g_list_free(allowed);
        webkit_security_origin_unref(allowed_origin);
      }),
      standing, [](gpointer data, GClosure*) { delete static_cast<Standing*>(data); },
      GConnectFlags(0));
}

}  // namespace platform::gtk
