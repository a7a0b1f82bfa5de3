#include "platform/gtk/webext/top_level_guard.h"

#include "platform/gtk/navigation_messages.h"
#include "platform/gtk/webext/refused_addresses.h"

namespace platform::gtk::webext {

namespace {

using namespace platform::gtk::navigation_messages;

// A scheme that no one registers.
constexpr const char* kNowhere = "platform-refused:";

// The application cannot tell which frame a navigation is for; here the engine says it with
// every request, so a navigation that the hooks refuse is let on by the application only after
// this page has heard of the address, and its request is stopped here when it is the top-level
// document's.
gboolean on_send_request(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*,
                         gpointer data) {
  const auto* refused = static_cast<const RefusedAddresses*>(data);
  const char* uri = webkit_uri_request_get_uri(request);
  if (!uri || !refused->contains(uri))
    return FALSE;
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* dest = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
  // Cancelling the request would replace the page with an empty one; a request for an address
  // that no one serves fails before anything is sent, and the page stays.
  if (stops_at_top_level(uri, dest))
    webkit_uri_request_set_uri(request, kNowhere);
  return FALSE;
}

gboolean on_message(WebKitWebPage*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), kRefused) != 0)
    return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  // Left unhandled, the message gets the engine's error answer, and the navigation is refused.
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(kRefusedSignature)))
    return FALSE;
  const char* uri = nullptr;
  g_variant_get(params, "(&s)", &uri);
  static_cast<RefusedAddresses*>(data)->add(uri);
  webkit_user_message_send_reply(message, webkit_user_message_new(kRefused, nullptr));
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  auto* refused = new RefusedAddresses();
  g_object_set_data_full(G_OBJECT(page), "platform-refused-addresses", refused,
                         [](gpointer p) { delete static_cast<RefusedAddresses*>(p); });
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), refused);
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), refused);
}

}  // namespace

void guard_top_level_requests(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}

}  // namespace platform::gtk::webext
