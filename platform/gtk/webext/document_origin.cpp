/*
 * Reads a frame's origin by evaluating script in the given world, and its document's identity as a
 * bare pointer.
 */
#include "platform/gtk/webext/document_origin.h"

namespace platform::gtk::webext {

std::string document_origin(WebKitFrame* frame, WebKitScriptWorld* world) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  // Also the answer on failure: a result that is not a string leaves it "null", which equals no
  // real site's origin.
  std::string origin = "null";
  if (!context)
    return origin;
  JSCValue* value = jsc_context_evaluate(context, "self.origin", -1);
  if (value && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    origin = text;
    g_free(text);
  }
  if (value)
    g_object_unref(value);
  g_object_unref(context);
  return origin;
}

DocumentGlobal current_global(WebKitFrame* frame) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return webkit_frame_get_javascript_global_context(frame);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace platform::gtk::webext
