#include "platform/gtk/webext/notification_requests.h"

#include "platform/gtk/webext/document_origin.h"

namespace platform::gtk::webext {

namespace {

// Run in each document's own world before any of its scripts, with `granted`, which says
// whether the engine has granted this document notifications. Everything it calls later was
// taken now, before the page could replace it. Elsewhere the engine's own request decides.
constexpr const char* kInstall = R"JS((function (granted) {
  'use strict';
  const N = self.Notification;
  if (typeof N !== 'function' || typeof N.requestPermission !== 'function') return;
  const original = N.requestPermission;
  const apply = Reflect.apply;
  const resolved = Promise.resolve.bind(Promise);
  const then = Promise.prototype.then;
  const requestPermission = {
    requestPermission() {
      if (!granted()) return apply(original, N, arguments);
      const answer = resolved('granted');
      const callback = arguments[0];
      if (typeof callback === 'function') apply(then, answer, [callback]);
      return answer;
    },
  }.requestPermission;
  Object.defineProperty(N, 'requestPermission',
                        {value: requestPermission, writable: true, enumerable: true,
                         configurable: true});
}))JS";

// What the permission is read with: the document's frame, the document, and a script world of
// our own, where no page script can change what Notification.permission answers.
struct Document {
  WebKitFrame* frame;  // owned
  DocumentGlobal global;
  WebKitScriptWorld* world;
};

gboolean granted(gpointer data) {
  auto* document = static_cast<Document*>(data);
  // A function kept from a document that its frame no longer shows speaks for nothing.
  if (current_global(document->frame) != document->global)
    return FALSE;
  JSCContext* context =
      webkit_frame_get_js_context_for_script_world(document->frame, document->world);
  if (!context)
    return FALSE;
  JSCValue* value = jsc_context_evaluate(
      context, "typeof Notification === 'function' && Notification.permission === 'granted'", -1);
  const bool yes = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value)
    g_object_unref(value);
  g_object_unref(context);
  return yes;
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage*, WebKitFrame* frame,
                              gpointer world) {
  JSCContext* context = webkit_frame_get_js_context(frame);
  JSCValue* install = jsc_context_evaluate_with_source_uri(context, kInstall, -1,
                                                           "shell://notification-requests.js", 1);
  if (install && jsc_value_is_function(install)) {
    auto* document = new Document{WEBKIT_FRAME(g_object_ref(frame)), current_global(frame),
                                  static_cast<WebKitScriptWorld*>(world)};
    JSCValue* native = jsc_value_new_function(
        context, nullptr, G_CALLBACK(granted), document,
        [](gpointer p) {
          auto* d = static_cast<Document*>(p);
          g_object_unref(d->frame);
          delete d;
        },
        G_TYPE_BOOLEAN, 0);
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

void answer_granted_notification_requests(WebKitWebExtension*) {
  WebKitScriptWorld* world = webkit_script_world_new_with_name("platform-notification-requests");
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), world);
}

}  // namespace platform::gtk::webext
