/*
 * Answers the web view commands of a GTK application. WebviewFamily::handle filters the command by
 * name, resolves the window whose web view is meant, and then reads or changes that view through
 * GTK and WebKit. Geometry is converted to physical pixels with the view's own scale. Replies are
 * given before handle returns, except for clearing browsing data, where the reply moves to the
 * heap and is used by a WebKit callback.
 */
#include "platform/gtk/families/webview_family.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>

#include "platform/gtk/families/common.h"
#include "platform/gtk/gtk_application.h"
#include "platform/gtk/gtk_window.h"

namespace platform::gtk {

namespace {

// These names are answered with an error before a target is looked up, so a wrong label makes no
// difference to the message.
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

// A new command about one web view needs both an entry here and a branch in handle; without the
// entry, handle returns false before reaching the branch.
constexpr std::string_view kWebviewCommands[] = {
    "internal_toggle_devtools",
    "webview_position",
    "webview_size",
    "webview_show",
    "webview_hide",
    "set_webview_focus",
    "set_webview_zoom",
    "clear_all_browsing_data",
};

bool among(std::string_view command, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), command) != names.end();
}

Result<Json> toggle_devtools(GtkShellWindow& window) {
  WebKitWebView* view = window.web_view();
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // The inspector is a development aid; a web view without developer extras has none to open.
  if (!webkit_settings_get_enable_developer_extras(settings))
    return make_error("developer tools are turned off for web view \"" + window.label() + "\"");
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  // The inspector has a web view of its own once it is on display, and that decides between
  // closing and showing.
  if (webkit_web_inspector_get_web_view(inspector)) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
  return Json(nullptr);
}

}  // namespace

// Returns true when the command belongs here, even if it failed, since the error has then gone out
// through reply. False means that reply was not used and the command is still unanswered.
bool WebviewFamily::handle(App& /*app*/, std::string_view command, const Invocation& invocation,
                           Reply& reply) {
  const auto answer = [&](Result<Json> result) {
    reply_naming_command(reply, invocation, std::move(result));
    return true;
  };

  if (among(command, kUnsupported))
    return answer(command_error(invocation, "not supported on this platform"));
  if (command == "get_all_webviews") {
    Json webviews = Json::array();
    for (Window* window : app_.windows())
      webviews.push_back(Json{{"label", window->label()}, {"windowLabel", window->label()}});
    return answer(webviews);
  }
  if (!among(command, kWebviewCommands))
    return false;

  auto target = target_webview(app_, invocation);
  if (!target)
    return answer(target.error());
  GtkShellWindow& window = **target;
  GtkWidget* view = GTK_WIDGET(window.web_view());
  const int scale = widget_scale(view);

  if (command == "webview_position") {
    // Where the web view sits in its window's client area.
    int x = 0, y = 0;
    // The translation fails while the widgets are not realized, and the position then reads as the
    // window's origin.
    if (!gtk_widget_translate_coordinates(view, GTK_WIDGET(window.gtk_window()), 0, 0, &x, &y))
      x = y = 0;
    return answer(to_json(physical_position(x, y, scale)));
  }
  if (command == "webview_size") {
    GtkAllocation allocation;
    gtk_widget_get_allocation(view, &allocation);
    // A web view that was never laid out (its window never shown) has GTK's placeholder
    // allocation; it fills its window, so the window's size is its size.
    if (!gtk_widget_get_realized(view))
      gtk_window_get_size(window.gtk_window(), &allocation.width, &allocation.height);
    return answer(to_json(physical_size(allocation.width, allocation.height, scale)));
  }
  if (command == "internal_toggle_devtools")
    return answer(toggle_devtools(window));
  if (command == "webview_show") {
    gtk_widget_show(view);
    return answer(Json(nullptr));
  }
  if (command == "webview_hide") {
    gtk_widget_hide(view);
    return answer(Json(nullptr));
  }
  if (command == "set_webview_focus") {
    gtk_widget_grab_focus(view);
    return answer(Json(nullptr));
  }
  if (command == "set_webview_zoom") {
    auto zoom = number_arg(invocation, "value");
    if (!zoom)
      return answer(zoom.error());
    // number_arg has already refused missing and non-finite values, so only zero and negative
    // factors are left to refuse.
    if (*zoom <= 0)
      return answer(command_error(invocation, "\"value\" must be above 0"));
    webkit_web_view_set_zoom_level(window.web_view(), *zoom);
    return answer(Json(nullptr));
  }
  if (command == "clear_all_browsing_data") {
    WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(window.web_view());
    // Answered once the engine has cleared it; the reply outlives this call.
    auto* pending = new Reply(std::move(reply));
    // A time span of 0 clears data of every age. The callback has to be a plain function pointer
    // and so cannot capture invocation, which is why it spells out the command name itself.
    webkit_website_data_manager_clear(
        data, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data_ptr) {
          // Takes ownership back from the raw pointer, so the reply is freed after either branch
          // has called it.
          std::unique_ptr<Reply> done(static_cast<Reply*>(data_ptr));
          GError* error = nullptr;
          if (webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                       &error)) {
            (*done)(Json(nullptr));
          } else {
            (*done)(make_error(std::string("plugin:webview|clear_all_browsing_data: ") +
                               (error ? error->message : "failed")));
            g_clear_error(&error);
          }
        },
        pending);
    // True although nothing has been answered yet: the command is taken, and `reply` has been
    // moved from and must not be used again.
    return true;
  }
  return false;
}

}  // namespace platform::gtk
