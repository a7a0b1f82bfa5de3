#include "platform/gtk/webext/page_origin.h"

#include <algorithm>
#include <deque>
#include <string>

#include "platform/gtk/permission_messages.h"
#include "platform/gtk/webext/document_origin.h"

namespace platform::gtk::webext {

namespace {

using namespace platform::gtk::permission_messages;

// A top-level document, by the engine's identity of it (its window's global object, which a
// new document replaces; only compared), and whether a document of another origin has had a
// window in its frames.
struct TopDocument {
  DocumentGlobal global = nullptr;
  std::string origin;
  bool mixed = false;
};

// Top-level documents are remembered for the back/forward cache, which can bring one back
// without a new window; one that has been forgotten answers "null".
constexpr std::size_t kRemembered = 16;

struct PageOrigins {
  WebKitScriptWorld* world = nullptr;
  WebKitFrame* main_frame = nullptr;  // once its first document has a window; owned
  std::deque<TopDocument> tops;       // oldest first

  PageOrigins(const PageOrigins&) = delete;
  PageOrigins& operator=(const PageOrigins&) = delete;
  explicit PageOrigins(WebKitScriptWorld* w) : world(w) {}
  ~PageOrigins() {
    if (main_frame)
      g_object_unref(main_frame);
  }

  TopDocument* find(DocumentGlobal global) {
    auto it = std::find_if(tops.begin(), tops.end(),
                           [&](const TopDocument& top) { return top.global == global; });
    return it == tops.end() ? nullptr : &*it;
  }
};

constexpr const char* kDataKey = "platform-page-origins";

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  auto* origins = static_cast<PageOrigins*>(g_object_get_data(G_OBJECT(page), kDataKey));
  if (!origins)
    return;
  std::string origin = document_origin(frame, origins->world);
  if (webkit_frame_is_main_frame(frame) && origins->main_frame != frame) {
    if (origins->main_frame)
      g_object_unref(origins->main_frame);
    origins->main_frame = WEBKIT_FRAME(g_object_ref(frame));
  }
  DocumentGlobal top = origins->main_frame ? current_global(origins->main_frame) : nullptr;
  if (webkit_frame_is_main_frame(frame)) {
    std::erase_if(origins->tops, [&](const TopDocument& known) { return known.global == top; });
    origins->tops.push_back({top, std::move(origin), false});
    if (origins->tops.size() > kRemembered)
      origins->tops.pop_front();
    return;
  }
  if (TopDocument* known = origins->find(top)) {
    if (known->origin != origin)
      known->mixed = true;
  } else {
    // A frame of a top-level document that was never seen: nothing can speak for the page.
    origins->tops.push_back({top, "null", true});
    if (origins->tops.size() > kRemembered)
      origins->tops.pop_front();
  }
}

gboolean on_message(WebKitWebPage*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), kPageOrigin) != 0)
    return FALSE;
  auto* origins = static_cast<PageOrigins*>(data);
  const TopDocument* top =
      origins->main_frame ? origins->find(current_global(origins->main_frame)) : nullptr;
  const char* answer = top && !top->mixed ? top->origin.c_str() : "null";
  webkit_user_message_send_reply(
      message, webkit_user_message_new(kPageOrigin, g_variant_new(kPageOriginSignature, answer)));
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer world) {
  auto* origins = new PageOrigins(static_cast<WebKitScriptWorld*>(world));
  g_object_set_data_full(G_OBJECT(page), kDataKey, origins,
                         [](gpointer p) { delete static_cast<PageOrigins*>(p); });
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), origins);
}

}  // namespace

void answer_page_origin(WebKitWebExtension* extension) {
  WebKitScriptWorld* world = webkit_script_world_new_with_name("platform-page-origin");
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), world);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}

}  // namespace platform::gtk::webext
