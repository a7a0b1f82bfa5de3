#include "platform/gtk/permissions.h"

#include "platform/gtk/permission_messages.h"

#include <string>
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

// A request, or a query of a permission's state, waiting for the page's origin.
struct Pending {
  WebKitPermissionRequest* request = nullptr;   // owned, or
  WebKitPermissionStateQuery* query = nullptr;  // owned
  const PermissionHook* hook;
  WebviewRef webview;
};

bool allowed(const Pending& pending, const std::vector<Permission>& kinds,
             const std::optional<url::Url>& origin) {
  if (!*pending.hook || kinds.empty())
    return false;
  for (Permission kind : kinds) {
    if (!(*pending.hook)(PermissionRequest{kind, origin, pending.webview}))
      return false;
  }
  return true;
}

void answer(Pending& pending, std::optional<url::Url> origin) {
  if (pending.request) {
    if (allowed(pending, kinds_of(pending.request), origin))
      webkit_permission_request_allow(pending.request);
    else
      webkit_permission_request_deny(pending.request);
    g_object_unref(pending.request);
    return;
  }
  // The query names the origin it asks for; it must be the page's one origin.
  char* asked = webkit_security_origin_to_string(
      webkit_permission_state_query_get_security_origin(pending.query));
  auto asked_url = url::Url::parse(asked ? asked : "");
  g_free(asked);
  if (!asked_url || !origin || !(asked_url->origin() == origin->origin()))
    origin.reset();
  Permission kind = kind_named(webkit_permission_state_query_get_name(pending.query));
  webkit_permission_state_query_finish(pending.query, allowed(pending, {kind}, origin)
                                                          ? WEBKIT_PERMISSION_STATE_GRANTED
                                                          : WEBKIT_PERMISSION_STATE_DENIED);
  webkit_permission_state_query_unref(pending.query);
}

// The page's answer: the origin that speaks for all of its documents, or "null".
void on_origin_answer(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
  std::optional<url::Url> origin;
  GVariant* params = reply ? webkit_user_message_get_parameters(reply) : nullptr;
  if (params && g_variant_is_of_type(params, G_VARIANT_TYPE(kPageOriginSignature))) {
    const char* text = nullptr;
    g_variant_get(params, "(&s)", &text);
    if (auto parsed = url::Url::parse(text))
      origin = *parsed;
  }
  answer(*pending, std::move(origin));
  if (reply)
    g_object_unref(reply);
  if (error)
    g_error_free(error);
  delete pending;
}

// What the web view's handler knows: the hook and the web view it asks for.
struct Asker {
  const PermissionHook* hook;
  WebviewRef webview;
};

// The page's frames are looked at only when the hook would allow what is asked for `claimed`
// (the top-level address, or the origin a query names): a denial needs no origin.
void decide(WebKitWebView* view, Pending* pending, const char* claimed) {
  auto origin = url::Url::parse(claimed ? claimed : "");
  std::vector<Permission> kinds =
      pending->request ? kinds_of(pending->request)
                       : std::vector<Permission>{
                             kind_named(webkit_permission_state_query_get_name(pending->query))};
  if (!origin || !allowed(*pending, kinds, *origin)) {
    answer(*pending, std::nullopt);
    delete pending;
    return;
  }
  // The engine waits for the answer; the page goes on meanwhile. The web process has seen every
  // document of the page as its window was made, so it says whether any of another origin (a
  // frame in a closed shadow tree too) could be the one asking.
  webkit_web_view_send_message_to_page(view, webkit_user_message_new(kPageOrigin, nullptr), nullptr,
                                       on_origin_answer, pending);
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
  auto* asker = static_cast<Asker*>(data);
  decide(view,
         new Pending{WEBKIT_PERMISSION_REQUEST(g_object_ref(request)), nullptr, asker->hook,
                     asker->webview},
         webkit_web_view_get_uri(view));
  return TRUE;
}

// navigator.permissions.query(), and the engine's own look before it asks: the same answers.
gboolean on_query_permission_state(WebKitWebView* view, WebKitPermissionStateQuery* query,
                                   gpointer data) {
  auto* asker = static_cast<Asker*>(data);
  char* asked =
      webkit_security_origin_to_string(webkit_permission_state_query_get_security_origin(query));
  decide(
      view,
      new Pending{nullptr, webkit_permission_state_query_ref(query), asker->hook, asker->webview},
      asked);
  g_free(asked);
  return TRUE;
}

}  // namespace

void attach_permission_policy(GtkShellWindow& window, const PermissionHook& hook) {
  WebKitSettings* settings = webkit_web_view_get_settings(window.web_view());
  // Capture is off unless enabled; whether a page gets it is the hook's decision.
  webkit_settings_set_enable_media_stream(settings, TRUE);
  auto connect = [&](const char* signal, GCallback handler) {
    g_signal_connect_data(
        window.web_view(), signal, handler,
        new Asker{&hook, WebviewRef{window.label(), window.label()}},
        [](gpointer data, GClosure*) { delete static_cast<Asker*>(data); }, GConnectFlags(0));
  };
  connect("permission-request", G_CALLBACK(on_permission_request));
  connect("query-permission-state", G_CALLBACK(on_query_permission_state));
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
