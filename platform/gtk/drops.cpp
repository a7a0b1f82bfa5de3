#include "platform/gtk/drops.h"

namespace platform::gtk {

namespace {

// A drop that no page handler cancels is the engine's to act on, and it acts by loading what
// was dropped (a file, a link) in the window. Run in a script world of its own in every frame,
// listening on the window, after every handler of the page's elements: a drag over anything but
// editable content or a form field is taken (dragover cancelled) and its drop cancelled, so the
// engine never gets to load it. Editable content and form fields keep the engine's own handling:
// text inserted, files given to a file field. The page's own handlers see every event as before.
constexpr const char* kDropGuard = R"js((() => {
  const engineHandles = (target) => {
    const element = target instanceof Element ? target : target && target.parentElement;
    return !!element && (element.isContentEditable || !!element.closest('input, textarea'));
  };
  const take = (event) => {
    if (!engineHandles(event.target)) event.preventDefault();
  };
  addEventListener('dragover', take);
  addEventListener('drop', take);
})();)js";

constexpr const char* kDropGuardWorld = "platform-drop-guard";

}  // namespace

void add_drop_guard(WebKitUserContentManager* content) {
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kDropGuard, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kDropGuardWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

void apply_drop_setting(WebKitWebView* view, const WindowDefinition& definition) {
  if (!definition.drag_drop)
    gtk_drag_dest_unset(GTK_WIDGET(view));
}

}  // namespace platform::gtk
