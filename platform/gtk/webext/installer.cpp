/*
 * Evaluates an installer script and calls the function it yields, releasing both results.
 */
#include "platform/gtk/webext/installer.h"

namespace platform::gtk::webext {

void run_installer(JSCContext* context, const char* source, const char* uri, JSCValue* native) {
  JSCValue* install = jsc_context_evaluate_with_source_uri(context, source, -1, uri, 1);
  // A script that throws or yields something else installs nothing, and the caller is not told.
  if (install && jsc_value_is_function(install)) {
    JSCValue* done = jsc_value_function_call(install, JSC_TYPE_VALUE, native, G_TYPE_NONE);
    if (done)
      g_object_unref(done);
  }
  if (install)
    g_object_unref(install);
}

}  // namespace platform::gtk::webext
