// The web process half of the command bridge. In every frame's main world it defines
// window.__shell__; each call goes to the application with the frame's address and origin as the
// engine knows them (read here, not taken from the page), and events come back to the frame's
// listeners.

#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/gtk/bridge_messages.h"
#include "platform/gtk/webext/top_level_guard.h"
#include "platform_webext_js.h"

namespace {

using namespace platform::gtk::bridge_messages;

// One per web page; lives as long as the page.
struct PageBridge {
  WebKitWebPage* page = nullptr;
  WebKitScriptWorld* isolated = nullptr;  // where the frame's real origin is read
  // The dispatch function of each frame's current document, by frame id.
  std::map<uint64_t, JSCValue*> dispatchers;

  ~PageBridge() {
    for (auto& [id, fn] : dispatchers) g_object_unref(fn);
  }
};

struct Call {
  JSCValue* resolve;
  JSCValue* reject;
  ~Call() {
    g_object_unref(resolve);
    g_object_unref(reject);
  }
};

// What one document's post function knows: its page, its frame, and the document's origin,
// read on the first call (a document's origin does not change).
struct FrameContext {
  PageBridge* bridge;
  WebKitFrame* frame;
  std::string origin;
};

std::string frame_origin(PageBridge* bridge, WebKitFrame* frame) {
  // The isolated world sees the document's origin as it is, whatever the page redefined.
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, bridge->isolated);
  std::string origin = "null";
  if (context) {
    JSCValue* value = jsc_context_evaluate(context, "self.origin", -1);
    if (value && jsc_value_is_string(value)) {
      char* text = jsc_value_to_string(value);
      origin = text;
      g_free(text);
    }
    if (value) g_object_unref(value);
    g_object_unref(context);
  }
  return origin;
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  JSCContext* context = jsc_value_get_context(call->resolve);
  if (!reply) {
    JSCValue* text = jsc_value_new_string(context, error ? error->message : "no answer");
    JSCValue* r = jsc_value_function_call(call->reject, JSC_TYPE_VALUE, text, G_TYPE_NONE);
    if (r) g_object_unref(r);
    g_object_unref(text);
    g_clear_error(&error);
    return;
  }
  gboolean ok = FALSE;
  const char* body = "";
  g_variant_get(webkit_user_message_get_parameters(reply), kReplySignature, &ok, &body);
  JSCValue* value = ok ? jsc_value_new_from_json(context, body) : jsc_value_new_string(context, body);
  if (!value) value = jsc_value_new_null(context);
  JSCValue* r =
      jsc_value_function_call(ok ? call->resolve : call->reject, JSC_TYPE_VALUE, value, G_TYPE_NONE);
  if (r) g_object_unref(r);
  g_object_unref(value);
  g_object_unref(reply);
}

// post(message, resolve, reject), called by the primitive.
void post(GPtrArray* args, gpointer data) {
  auto* frame_context = static_cast<FrameContext*>(data);
  if (args->len < 3) return;
  auto* message = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  auto* resolve = static_cast<JSCValue*>(g_ptr_array_index(args, 1));
  auto* reject = static_cast<JSCValue*>(g_ptr_array_index(args, 2));
  char* text = jsc_value_to_string(message);
  WebKitFrame* frame = frame_context->frame;
  const char* uri = webkit_frame_get_uri(frame);
  if (frame_context->origin.empty()) frame_context->origin = frame_origin(frame_context->bridge, frame);
  GVariant* params = g_variant_new("(^aysstb)", text, uri ? uri : "", frame_context->origin.c_str(),
                                   static_cast<guint64>(webkit_frame_get_id(frame)),
                                   webkit_frame_is_main_frame(frame));
  g_free(text);
  auto* call = new Call{JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject))};
  webkit_web_page_send_message_to_view(frame_context->bridge->page,
                                       webkit_user_message_new(kInvoke, params), nullptr, on_reply,
                                       call);
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  auto* bridge = static_cast<PageBridge*>(g_object_get_data(G_OBJECT(page), "platform-bridge"));
  if (!bridge) return;
  JSCContext* context = webkit_frame_get_js_context(frame);
  auto* frame_context = new FrameContext{bridge, WEBKIT_FRAME(g_object_ref(frame)), {}};
  JSCValue* post_fn = jsc_value_new_function_variadic(
      context, nullptr, G_CALLBACK(post), frame_context,
      [](gpointer p) {
        auto* fc = static_cast<FrameContext*>(p);
        g_object_unref(fc->frame);
        delete fc;
      },
      G_TYPE_NONE);
  JSCValue* factory = jsc_context_evaluate_with_source_uri(
      context, platform::gtk::webext::primitive_js().data(),
      static_cast<gssize>(platform::gtk::webext::primitive_js().size()), "shell://primitive.js", 1);
  JSCValue* dispatch = factory && jsc_value_is_function(factory)
                           ? jsc_value_function_call(factory, JSC_TYPE_VALUE, post_fn, G_TYPE_NONE)
                           : nullptr;
  uint64_t id = webkit_frame_get_id(frame);
  if (auto old = bridge->dispatchers.find(id); old != bridge->dispatchers.end()) {
    g_object_unref(old->second);
    bridge->dispatchers.erase(old);
    // The frame's previous document is gone, and its subscriptions with it.
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(kFrameCleared, g_variant_new("(t)", static_cast<guint64>(id))),
        nullptr, nullptr, nullptr);
  }
  if (dispatch && jsc_value_is_function(dispatch)) {
    bridge->dispatchers[id] = dispatch;
  } else if (dispatch) {
    g_object_unref(dispatch);
  }
  if (factory) g_object_unref(factory);
  g_object_unref(post_fn);
  g_object_unref(context);
}

gboolean on_page_message(WebKitWebPage*, WebKitUserMessage* message, gpointer data) {
  auto* bridge = static_cast<PageBridge*>(data);
  if (g_strcmp0(webkit_user_message_get_name(message), kEvent) != 0) return FALSE;
  guint64 frame_id = 0;
  guint64 handler = 0;
  guint64 event_id = 0;
  const char* event = "";
  const char* payload = "null";
  g_variant_get(webkit_user_message_get_parameters(message), kEventSignature, &frame_id, &handler,
                &event, &event_id, &payload);
  auto found = bridge->dispatchers.find(frame_id);
  if (found == bridge->dispatchers.end()) return TRUE;
  JSCValue* r = jsc_value_function_call(found->second, G_TYPE_DOUBLE, static_cast<double>(handler),
                                        G_TYPE_STRING, event, G_TYPE_DOUBLE,
                                        static_cast<double>(event_id), G_TYPE_STRING, payload,
                                        G_TYPE_NONE);
  if (r) g_object_unref(r);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer data) {
  auto* bridge = new PageBridge{page, static_cast<WebKitScriptWorld*>(data), {}};
  g_object_set_data_full(G_OBJECT(page), "platform-bridge", bridge,
                         [](gpointer p) { delete static_cast<PageBridge*>(p); });
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), bridge);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  WebKitScriptWorld* isolated = webkit_script_world_new_with_name("platform-bridge-origin");
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), isolated);
  platform::gtk::webext::guard_top_level_requests(extension);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
