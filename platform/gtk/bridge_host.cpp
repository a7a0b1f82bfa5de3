#include "platform/gtk/bridge_host.h"

#include "platform/core/access/local_content.h"
#include "platform/gtk/bridge_messages.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/page_recovery.h"

namespace platform::gtk {

using namespace bridge_messages;

BridgeHost::BridgeHost(App& app, std::shared_ptr<const access::CommandAccessTable> table,
                       std::optional<url::Url> frontend)
    : app_(app), router_(std::move(table)), frontend_(std::move(frontend)) {}

void BridgeHost::attach(GtkShellWindow& window) {
  g_object_set_data(G_OBJECT(window.web_view()), "platform-window", &window);
  g_signal_connect(window.web_view(), "user-message-received", G_CALLBACK(on_message), this);
}

Caller BridgeHost::caller_for(GtkShellWindow& window, const char* frame_url, const char* origin,
                              uint64_t frame_id, bool main_frame) const {
  Caller caller;
  caller.window_label = window.label();
  caller.webview_label = window.label();
  caller.frame_url = frame_url ? frame_url : "";
  caller.origin = origin ? origin : "null";
  caller.frame_id = frame_id;
  caller.main_frame = main_frame;
  caller.local = frontend_ && access::is_local_caller(caller.frame_url, caller.origin, *frontend_);
  return caller;
}

gboolean BridgeHost::on_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self) {
  auto* host = static_cast<BridgeHost*>(self);
  auto* window = static_cast<GtkShellWindow*>(g_object_get_data(G_OBJECT(view), "platform-window"));
  const char* name = webkit_user_message_get_name(message);
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!window)
    return FALSE;
  if (g_strcmp0(name, kFrameCleared) == 0 && params &&
      g_variant_is_of_type(params, G_VARIANT_TYPE("(t)"))) {
    guint64 frame_id = 0;
    g_variant_get(params, "(t)", &frame_id);
    if (host->on_frame_cleared)
      host->on_frame_cleared(window->label(), frame_id);
    return TRUE;
  }
  if (g_strcmp0(name, kInvoke) != 0)
    return FALSE;
  auto answer = [message = WEBKIT_USER_MESSAGE(g_object_ref(message))](bool ok,
                                                                       const std::string& text) {
    webkit_user_message_send_reply(
        message,
        webkit_user_message_new(kInvoke, g_variant_new(kReplySignature, ok, text.c_str())));
    g_object_unref(message);
  };
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(kInvokeSignature))) {
    answer(false, "malformed bridge message");
    return TRUE;
  }
  const char* raw = "";
  const char* frame_url = "";
  const char* origin = "";
  guint64 frame_id = 0;
  gboolean main_frame = FALSE;
  g_variant_get(params, "(^&ay&s&stb)", &raw, &frame_url, &origin, &frame_id, &main_frame);
  if (is_status_page(frame_url)) {
    answer(false, "the bridge is not available on this page");  // the platform's own pages
    return TRUE;
  }
  Caller caller = host->caller_for(*window, frame_url, origin, frame_id, main_frame);
  std::string text(raw);  // validated as UTF-8 and JSON by the router
  auto shared_answer = std::make_shared<decltype(answer)>(std::move(answer));
  host->router_.dispatch_message(
      host->app_, text, std::move(caller), [shared_answer](CommandResult result) {
        if (result) {
          (*shared_answer)(true, result->dump(-1, ' ', false, Json::error_handler_t::replace));
        } else {
          (*shared_answer)(false, result.error().message);
        }
      });
  return TRUE;
}

void BridgeHost::deliver(WebKitWebView* view, uint64_t frame_id, uint64_t handler,
                         std::string_view event, uint64_t event_id, const std::string& payload) {
  std::string name(event);
  webkit_web_view_send_message_to_page(
      view,
      webkit_user_message_new(kEvent,
                              g_variant_new(kEventSignature, static_cast<guint64>(frame_id),
                                            static_cast<guint64>(handler), name.c_str(),
                                            static_cast<guint64>(event_id), payload.c_str())),
      nullptr, nullptr, nullptr);
}

}  // namespace platform::gtk
