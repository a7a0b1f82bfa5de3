#include "platform/gtk/webext/print_requests.h"

#include <string>

#include "platform/gtk/print_messages.h"
#include "platform/gtk/webext/document_origin.h"

namespace platform::gtk::webext {

namespace {

using namespace platform::gtk::print_messages;

// Run in each document's own world before any of its scripts, with `ask`. The engine's print()
// is an own property of the window: replaced, no page can reach it again.
constexpr const char* kInstall = R"JS((function (ask) {
  'use strict';
  if (typeof globalThis.print !== 'function') return;
  const print = {
    print() { ask(); },
  }.print;
  Object.defineProperty(globalThis, 'print',
                        {value: print, writable: true, enumerable: true, configurable: true});
}))JS";

// The page's main frame, once its first document has a window.
constexpr const char* kTopFrameKey = "platform-print-top-frame";

// What one document's ask() knows, fixed when its window object was made.
struct Document {
  GWeakRef page;
  WebKitFrame* frame;  // owned
  DocumentGlobal global;
  std::string origin;
  WebKitScriptWorld* world;  // where the page's title is read, out of page scripts' reach
};

// The page's title: the top-level document's, as the engine has it now. The engine prints a
// frame's print() as the whole page.
std::string title_of(WebKitWebPage* page, WebKitScriptWorld* world) {
  std::string title;
  auto* top = static_cast<WebKitFrame*>(g_object_get_data(G_OBJECT(page), kTopFrameKey));
  JSCContext* context = top ? webkit_frame_get_js_context_for_script_world(top, world) : nullptr;
  if (!context)
    return title;
  JSCValue* value = jsc_context_evaluate(context, "document.title", -1);
  if (value && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    title = text;
    g_free(text);
  }
  if (value)
    g_object_unref(value);
  g_object_unref(context);
  return title;
}

void ask(gpointer data) {
  auto* document = static_cast<Document*>(data);
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&document->page));
  if (!page)
    return;
  // A function kept from a document that its frame no longer shows speaks for nothing.
  if (current_global(document->frame) == document->global) {
    std::string title = title_of(page, document->world);
    webkit_web_page_send_message_to_view(
        page,
        webkit_user_message_new(
            kPrint, g_variant_new(kPrintSignature, document->origin.c_str(), title.c_str())),
        nullptr, nullptr, nullptr);
  }
  g_object_unref(page);
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer world) {
  if (webkit_frame_is_main_frame(frame) && g_object_get_data(G_OBJECT(page), kTopFrameKey) != frame)
    g_object_set_data_full(G_OBJECT(page), kTopFrameKey, g_object_ref(frame), g_object_unref);
  JSCContext* context = webkit_frame_get_js_context(frame);
  JSCValue* install =
      jsc_context_evaluate_with_source_uri(context, kInstall, -1, "shell://print-requests.js", 1);
  if (install && jsc_value_is_function(install)) {
    auto* script_world = static_cast<WebKitScriptWorld*>(world);
    auto* document = new Document{{},
                                  WEBKIT_FRAME(g_object_ref(frame)),
                                  current_global(frame),
                                  document_origin(frame, script_world),
                                  script_world};
    g_weak_ref_init(&document->page, page);
    JSCValue* native = jsc_value_new_function(
        context, nullptr, G_CALLBACK(ask), document,
        [](gpointer p) {
          auto* d = static_cast<Document*>(p);
          g_weak_ref_clear(&d->page);
          g_object_unref(d->frame);
          delete d;
        },
        G_TYPE_NONE, 0);
    JSCValue* done = jsc_value_function_call(install, JSC_TYPE_VALUE, native, G_TYPE_NONE);
    if (done)
      g_object_unref(done);
    g_object_unref(native);
  }
  if (install)
    g_object_unref(install);
  g_object_unref(context);
}

}  // namespace

void send_print_requests(WebKitWebExtension*) {
  WebKitScriptWorld* world = webkit_script_world_new_with_name("platform-print-requests");
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), world);
}

}  // namespace platform::gtk::webext
