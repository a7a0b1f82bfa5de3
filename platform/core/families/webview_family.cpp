/*
 * Answers web view commands by finding the target window, then reading its placement or applying a
 * change to it. The constructor registers the handlers: through on_webview() when they need a
 * target, on() when they don't, and on_deferred() when the answer comes later. component() reads
 * the command names from the same registrations, so the two can't drift apart.
 */
#include "platform/core/families/webview_family.h"

#include <memory>

#include "platform/core/families/common.h"
#include "platform/core/shell/shell.h"

namespace platform::families {

namespace {

// Registered by name only; none of them is in the default set that component() grants.
constexpr std::string_view kUnsupported[] = {
    "create_webview",
    "create_webview_window",
    "reparent",
    "set_webview_position",
    "set_webview_size",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "webview_close",
    "print",
};

}  // namespace

void WebviewFamily::on_webview(std::string_view name, WebviewHandler handler) {
  on(name, [this, handler = std::move(handler)](const bridge::Args& args) -> CommandResult {
    // Looked up on each call, because windows come and go after registration. If there is no
    // target, its error is the answer and the handler does not run.
    auto target = target_webview(*shell_, args);
    if (!target)
      return target.error();
    return handler(**target, args);
  });
}

// The shell may be null, as it is in component(): the constructor only stores it, and it is first
// used when a command runs.
WebviewFamily::WebviewFamily(Shell* shell) : shell_(shell) {
  unsupported(kUnsupported);
  on("get_all_webviews", [this](const bridge::Args&) -> CommandResult {
    Json webviews = Json::array();
    // Each window counts as one web view with the window's label, so both fields are equal. No
    // windows gives an empty array.
    for (Window* window : shell_->windows())
      webviews.push_back(Json{{"label", window->label()}, {"windowLabel", window->label()}});
    return webviews;
  });
  on_webview("webview_position", [](NativeWindow& w, const bridge::Args&) -> CommandResult {
    return to_json(w.webview_placement().position);
  });
  on_webview("webview_size", [](NativeWindow& w, const bridge::Args&) -> CommandResult {
    return to_json(w.webview_placement().size);
  });
  on_webview("internal_toggle_devtools", [](NativeWindow& w, const bridge::Args&) {
    return done(w.apply(change::ToggleDevtools{}));
  });
  on_webview("webview_show", [](NativeWindow& w, const bridge::Args&) {
    return done(w.apply(change::WebviewVisible{true}));
  });
  on_webview("webview_hide", [](NativeWindow& w, const bridge::Args&) {
    return done(w.apply(change::WebviewVisible{false}));
  });
  on_webview("set_webview_focus", [](NativeWindow& w, const bridge::Args&) {
    return done(w.apply(change::WebviewFocus{}));
  });
  on_webview("set_webview_zoom", [](NativeWindow& w, const bridge::Args& args) -> CommandResult {
    auto zoom = args.number("value");
    if (!zoom)
      return zoom.error();
    // A zoom of 0.5 goes on to the window; 0 or -1 is answered with an error and changes nothing.
    if (*zoom <= 0)
      return args.error("\"value\" must be above 0");
    return done(w.apply(change::Zoom{*zoom}));
  });
  // Answered once the engine has cleared it.
  on_deferred("clear_all_browsing_data", [this](App&, const bridge::Args& args, Reply reply) {
    auto target = target_webview(*shell_, args);
    // Must reply before returning, since the callback below, which otherwise answers, is never set
    // up on this path.
    if (!target) {
      reply(target.error());
      return;
    }
    (*target)->clear_browsing_data([reply = std::move(reply)](Status status) {
      // The callback does not capture args, so the error's command prefix is written out here.
      if (status)
        reply(Json(nullptr));
      else
        reply(make_error("plugin:webview|clear_all_browsing_data: " + status.error().message));
    });
  });
}

access::ComponentDescription WebviewFamily::component() {
  // Grants only the named commands. Showing, hiding, focus, zoom and clearing data need a grant of
  // their own.
  access::DefaultSet granted{
      false,
      {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"},
      {}};
  return {"core:webview", WebviewFamily(nullptr).commands(), std::move(granted), {}};
}

}  // namespace platform::families
