#include "platform/gtk/bridge_host.h"

#include <memory>
#include <string>

#include "platform/gtk/bridge_messages.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/page_recovery.h"

namespace platform::gtk {

using namespace bridge_messages;

namespace {

gboolean on_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  const char* name = webkit_user_message_get_name(message);
  GVariant* params = webkit_user_message_get_parameters(message);
  if (window->web_view() != view)
    return FALSE;
  BackendHost& host = window->owner().host();
  if (g_strcmp0(name, kFrameCleared) == 0 && params &&
      g_variant_is_of_type(params, G_VARIANT_TYPE("(t)"))) {
    guint64 frame_id = 0;
    g_variant_get(params, "(t)", &frame_id);
    host.frame_cleared(*window, frame_id);
    return TRUE;
  }
  if (g_strcmp0(name, kInvoke) != 0)
    return FALSE;
  auto answer = [message =
                     WEBKIT_USER_MESSAGE(g_object_ref(message))](const CommandResult& result) {
    const std::string text = result ? result->dump(-1, ' ', false, Json::error_handler_t::replace)
                                    : result.error().message;
    const std::string_view code =
        result ? std::string_view() : error_code_name(result.error().code);
    webkit_user_message_send_reply(
        message,
        webkit_user_message_new(kInvoke, g_variant_new(kReplySignature, result.ok(), text.c_str(),
                                                       std::string(code).c_str())));
    g_object_unref(message);
  };
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(kInvokeSignature))) {
    answer(make_error("malformed bridge message", ErrorCode::bad_argument));
    return TRUE;
  }
  const char* raw = "";
  const char* frame_url = "";
  const char* origin = "";
  guint64 frame_id = 0;
  gboolean main_frame = FALSE;
  g_variant_get(params, "(^&ay&s&stb)", &raw, &frame_url, &origin, &frame_id, &main_frame);
  if (is_status_page(frame_url)) {
    // the platform's own pages
    answer(make_error("the bridge is not available on this page", ErrorCode::not_allowed));
    return TRUE;
  }
  FrameFacts frame{frame_url ? frame_url : "", origin ? origin : "null", frame_id,
                   main_frame != FALSE};
  std::string text(raw);  // validated as UTF-8 and JSON by the router
  auto shared_answer = std::make_shared<decltype(answer)>(std::move(answer));
  host.bridge_message(*window, text, frame,
                      [shared_answer](CommandResult result) { (*shared_answer)(result); });
  return TRUE;
}

}  // namespace

void attach_bridge(GtkShellWindow& window) {
  g_object_set_data(G_OBJECT(window.web_view()), "platform-window", &window);
  g_signal_connect(window.web_view(), "user-message-received", G_CALLBACK(on_message), &window);
}

void send_event(WebKitWebView* view, const PageMessage& message) {
  std::string name(message.event);
  webkit_web_view_send_message_to_page(
      view,
      webkit_user_message_new(
          kEvent, g_variant_new(kEventSignature, static_cast<guint64>(message.frame),
                                static_cast<guint64>(message.handler), name.c_str(),
                                static_cast<guint64>(message.event_id), message.payload.c_str())),
      nullptr, nullptr, nullptr);
}

}  // namespace platform::gtk
