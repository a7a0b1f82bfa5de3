/*
 * Carries messages between the web process and the BackendHost. on_message receives what a web
 * view's page side sends: a cleared frame is reported to the host directly, while a call is passed
 * on with the facts about its frame and answered by a reply to the same message, at once or later.
 * send_event goes the other way and waits for no reply. Both directions depend on the names and
 * signatures in bridge_messages matching those of the web process half.
 */
#include "platform/gtk/bridge_host.h"

#include <memory>
#include <string>
#include <string_view>

#include "platform/base/utf8.h"
#include "platform/core/access/table.h"
#include "platform/gtk/bridge_messages.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/page_recovery.h"

namespace platform::gtk {

using namespace bridge_messages;

namespace {

// Returns TRUE for a message dealt with here, also when the answer is an error, and FALSE for one
// left to other handlers.
gboolean on_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  const char* name = webkit_user_message_get_name(message);
  GVariant* params = webkit_user_message_get_parameters(message);
  if (window->web_view() != view)
    return FALSE;
  BackendHost& host = window->owner().host();
  // The type is checked first because g_variant_get needs a format that fits the value. A notice
  // of another type falls through to the name check below and ends as FALSE.
  if (g_strcmp0(name, kFrameCleared) == 0 && params &&
      g_variant_is_of_type(params, G_VARIANT_TYPE("(t)"))) {
    guint64 frame_id = 0;
    g_variant_get(params, "(t)", &frame_id);
    host.frame_cleared(*window, frame_id);
    return TRUE;
  }
  if (g_strcmp0(name, kInvoke) != 0)
    return FALSE;
  // Keeps its own reference to the message, since the reply may come after this handler has
  // returned. The reference is given up with the reply, so a message is answered once.
  auto answer = [message =
                     WEBKIT_USER_MESSAGE(g_object_ref(message))](const CommandResult& result) {
    // With the replace handler, invalid UTF-8 inside the result becomes U+FFFD; by default dump
    // would throw.
    std::string text = result ? result->dump(-1, ' ', false, Json::error_handler_t::replace)
                              : result.error().message;
    // A GVariant string must be UTF-8, and an error's text may quote what the system said in
    // another encoding: such a text would make no reply at all.
    if (!utf8::is_valid(text))
      text = utf8::lossy(text);
    const std::string_view code =
        result ? std::string_view() : error_code_name(result.error().code);
    // g_variant_new copies the texts, so the temporary string for the code need not outlive the
    // call.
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
  GVariant* body = nullptr;
  const char* frame_url = "";
  const char* origin = "";
  guint64 frame_id = 0;
  gboolean main_frame = FALSE;
  // The two texts are borrowed from params, but body is a new reference that each path below has
  // to release.
  g_variant_get(params, "(@ay&s&stb)", &body, &frame_url, &origin, &frame_id, &main_frame);
  // Read in place, every byte of it: the router checks it before anything else is made of it.
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(body, &size, 1));
  // An empty array may come as a null pointer. The view points into body, which is therefore
  // released only after bridge_message has returned.
  const std::string_view raw(bytes ? bytes : "", bytes ? size : 0);
  if (is_status_page(frame_url)) {
    g_variant_unref(body);
    // the platform's own pages
    answer(make_error("the bridge is not available on this page", ErrorCode::not_allowed));
    return TRUE;
  }
  FrameFacts frame{frame_url ? frame_url : "", origin ? origin : "null", frame_id,
                   main_frame != FALSE};
  // Copies of the callback share this one answer.
  auto shared_answer = std::make_shared<decltype(answer)>(std::move(answer));
  host.bridge_message(*window, raw, frame,
                      [shared_answer](CommandResult result) { (*shared_answer)(result); });
  g_variant_unref(body);
  return TRUE;
}

}  // namespace

void hand_early_refusals_to_web_processes(WebKitWebContext* context, const Context& shell) {
  GVariantBuilder data;
  // With no site, no access table or no common refusal, the dictionary is handed over empty.
  g_variant_builder_init(&data, G_VARIANT_TYPE(kExtensionDataSignature));
  if (shell.site && shell.access) {
    if (auto early = shell.access->remote_refusal(*shell.site)) {
      g_variant_builder_add(&data, "{sv}", kSiteOriginKey,
                            g_variant_new_string(early->site_origin.c_str()));
      GVariantBuilder known;
      // The element type is fixed here, so a list without commands is still a valid array.
      g_variant_builder_init(&known, G_VARIANT_TYPE_STRING_ARRAY);
      for (const std::string& command : early->known_commands)
        g_variant_builder_add(&known, "s", command.c_str());
      g_variant_builder_add(&data, "{sv}", kKnownCommandsKey, g_variant_builder_end(&known));
    }
  }
  webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                 g_variant_builder_end(&data));
}

void attach_bridge(GtkShellWindow& window) {
  // Neither the stored pointer nor the signal connection owns the window, so it must outlive their
  // use.
  g_object_set_data(G_OBJECT(window.web_view()), "platform-window", &window);
  g_signal_connect(window.web_view(), "user-message-received", G_CALLBACK(on_message), &window);
}

void send_event(WebKitWebView* view, const PageMessage& message) {
  std::string name(message.event);
  // The arguments are variadic and read by the signature, where "t" takes exactly 64 bits; hence
  // the casts.
  webkit_web_view_send_message_to_page(
      view,
      webkit_user_message_new(
          kEvent, g_variant_new(kEventSignature, static_cast<guint64>(message.frame),
                                static_cast<guint64>(message.handler), name.c_str(),
                                static_cast<guint64>(message.event_id), message.payload.c_str())),
      nullptr, nullptr, nullptr);
}

}  // namespace platform::gtk
