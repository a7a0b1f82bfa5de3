/*
 * Answers the application-wide commands of a page: product data, listeners, exit, hiding and
 * showing, theme and task bar entries. AppFamily::handle compares the command name with those it
 * knows, runs the matching step and replies once with a value or an error. Three pieces of state
 * outlive a command: the listener table, the labels that app_hide stored for app_show, and the
 * desktop's theme preference from before the first change.
 */
#include "platform/gtk/families/app_family.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/gtk/families/common.h"
#include "platform/gtk/families/platform_version.h"
#include "platform/gtk/gtk_application.h"
#include "platform/gtk/gtk_window.h"

namespace platform::gtk {

namespace {

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Matches whole lines only: as the first line, in the middle, as the last without a newline, or as
// the entire file. Looking for "/usr/bin/app" therefore does not succeed on a line
// "/usr/bin/app-helper". A file that cannot be read counts as not listing it.
bool file_lists_line(const std::string& path, const std::string& line) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr))
    return false;
  std::string_view text(contents, length);
  bool found = text.starts_with(line + "\n") || text.find("\n" + line + "\n") != text.npos ||
               text.ends_with("\n" + line) || text == line;
  g_free(contents);
  return found;
}

// Whether a Debian package with one of these names installed the running executable.
bool installed_by_deb(const std::vector<std::string>& packages) {
  // The link gives the path of the binary itself, even when the program was started through a
  // symbolic link.
  char* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe)
    return false;
  const std::string path(exe);
  g_free(exe);
  // dpkg names the list of some packages with their architecture, as in "name:amd64.list", so both
  // spellings are tried for each package.
  const std::string arch_suffix = std::string(":") +
#if defined(__x86_64__)
                                  "amd64";
#elif defined(__aarch64__)
                                  "arm64";
#else
                                  "";
#endif
  for (const std::string& package : packages) {
    if (package.empty())
      continue;
    for (const std::string& name : {package, package + arch_suffix}) {
      if (file_lists_line("/var/lib/dpkg/info/" + name + ".list", path))
        return true;
    }
  }
  return false;
}

}  // namespace

// The limit counts one web view's listeners, so a page that fills its share leaves room for the
// others. A refused call uses up no id. Ids come from a counter that goes on after removals, so an
// old id does not come to mean a newer listener.
Result<uint64_t> AppListeners::add(std::string event, uint64_t handler, std::string webview) {
  const auto held = std::count_if(listeners_.begin(), listeners_.end(), [&](const auto& entry) {
    return entry.second.webview == webview;
  });
  if (static_cast<size_t>(held) >= kMaxPerWebview)
    return make_error("web view \"" + webview + "\" already holds " +
                      std::to_string(kMaxPerWebview) + " application listeners");
  const uint64_t id = next_id_++;
  listeners_.emplace(id, Listener{std::move(event), handler, std::move(webview)});
  return id;
}

// The id alone is not enough: event and web view must match the stored entry too. A listener of
// another web view gets the same false as an id that does not exist, and stays in place.
bool AppListeners::remove(std::string_view event, uint64_t id, std::string_view webview) {
  auto it = listeners_.find(id);
  if (it == listeners_.end() || it->second.event != event || it->second.webview != webview)
    return false;
  listeners_.erase(it);
  return true;
}

CommandResult AppFamily::bundle_type() {
  const Context& context = app_.context();
  // Debian package names are lower case, so the package and product names are lowered before the
  // lookup. One match among the three is enough.
  if (installed_by_deb({context.package.crate_name, lower(context.package.name),
                        lower(context.config.product_name)}))
    return Json("deb");
  return Json(nullptr);  // a build tree or an unpackaged copy
}

CommandResult AppFamily::set_app_theme(const Invocation& invocation) {
  auto theme = optional_string(invocation, "theme");
  if (!theme)
    return theme.error();
  // The outer optional tells null or a missing argument from a string; only a string is checked
  // here.
  if (*theme && **theme != "light" && **theme != "dark")
    return command_error(invocation, "\"theme\" must be \"light\", \"dark\" or null");
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings)
    return command_error(invocation, "no display settings to change");
  gboolean prefers_dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefers_dark, nullptr);
  // Saved once, before the first change, because afterwards the property reads back what was set
  // here. With a light desktop, "dark" stores false and sets TRUE; a later null finds the stored
  // false and returns to light.
  if (!desktop_prefers_dark_)
    desktop_prefers_dark_ = prefers_dark != FALSE;
  // null gives the choice back to the desktop.
  const bool dark = *theme ? **theme == "dark" : *desktop_prefers_dark_;
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
  return Json(nullptr);
}

CommandResult AppFamily::set_dock_visibility(const Invocation& invocation) {
  auto visible = optional_bool(invocation, "visible");
  if (!visible)
    return visible.error();
  if (!*visible)
    return command_error(invocation, "\"visible\" is missing");
  // No dock here: the nearest thing is the windows' entries in the task bar.
  for (Window* window : app_.windows()) {
    auto* shell = static_cast<GtkShellWindow*>(window);
    // A window defined without a task bar entry stays without one even when visible is true: !true
    // || true still gives skip.
    const bool skip = !**visible || shell->definition().skip_taskbar;
    gtk_window_set_skip_taskbar_hint(shell->gtk_window(), skip);
  }
  return Json(nullptr);
}

// Notes only the windows that were visible and that hide() managed to hide. One that was already
// hidden is not in the set, so app_show does not bring it up. A second call in a row adds nothing
// and keeps the labels already noted.
CommandResult AppFamily::app_hide() {
  for (Window* window : app_.windows()) {
    auto* shell = static_cast<GtkShellWindow*>(window);
    if (!gtk_widget_get_visible(GTK_WIDGET(shell->gtk_window())))
      continue;
    if (window->hide())
      hidden_.insert(window->label());
  }
  return Json(nullptr);
}

CommandResult AppFamily::app_show() {
  // The set is emptied as it is taken, so a repeated app_show does nothing. Labels are stored
  // instead of pointers because a window may be gone by now; such a label is skipped.
  for (const std::string& label : std::exchange(hidden_, {})) {
    if (Window* window = app_.get_window(label))
      (void)window->show();
  }
  return Json(nullptr);
}

// True means that the reply has been sent, with a result or with an error; false means that the
// command is not one of these and reply was left untouched. Each branch must therefore end in
// answer, exactly once.
bool AppFamily::handle(App& /*app*/, std::string_view command, const Invocation& invocation,
                       Reply& reply) {
  const AppConfig& config = app_.context().config;
  const auto answer = [&](CommandResult result) {
    reply(std::move(result));
    return true;
  };

  if (command == "name")
    return answer(Json(config.product_name));
  if (command == "version") {
    // The configured version wins; the package's own stands in when that is empty.
    return answer(
        Json(config.version.empty() ? app_.context().package.version.to_string() : config.version));
  }
  if (command == "identifier")
    return answer(Json(config.identifier));
  if (command == "bundle_type")
    return answer(bundle_type());
  if (command == "supports_multiple_windows")
    return answer(Json(true));
  if (command == "platform_version")
    return answer(Json(std::string(kPlatformVersion)));

  if (command == "register_listener") {
    auto event = bridge::string_arg(invocation, "event");
    if (!event)
      return answer(event.error());
    if (event->empty())
      return answer(command_error(invocation, "\"event\" is empty"));
    auto handler = bridge::id_arg(invocation, "handler");
    if (!handler)
      return answer(handler.error());
    // The owner is taken from the caller and not from an argument, so a page registers and removes
    // listeners only under its own web view's label.
    auto id = listeners_.add(std::move(event).value(), *handler, invocation.caller.webview_label);
    if (!id)
      return answer(command_error(invocation, id.error().message));
    return answer(Json(*id));
  }
  if (command == "remove_listener") {
    auto event = bridge::string_arg(invocation, "event");
    if (!event)
      return answer(event.error());
    auto id = bridge::id_arg(invocation, "id");
    if (!id)
      return answer(id.error());
    if (!listeners_.remove(*event, *id, invocation.caller.webview_label)) {
      return answer(command_error(invocation, "no listener " + std::to_string(*id) + " for \"" +
                                                  *event + "\" in this web view"));
    }
    return answer(Json(nullptr));
  }

  if (command == "exit") {
    auto code = optional_number(invocation, "code");
    if (!code)
      return answer(code.error());
    const double value = code->value_or(0);
    // Checked as a double before the cast, since converting a value outside int's range is
    // undefined. 1.5 fails the floor test, 3000000000 exceeds 2147483647, and a missing code has
    // already become 0.
    if (value != std::floor(value) || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
      return answer(command_error(invocation, "\"code\" is not an integer"));
    app_.request_exit(static_cast<int>(value));
    return answer(Json(nullptr));
  }
  if (command == "app_show")
    return answer(app_show());
  if (command == "app_hide")
    return answer(app_hide());
  if (command == "default_window_icon") {
    if (!app_.default_icon())
      return answer(Json(nullptr));
    // Image resources belong to the ui families, which hand out no icon of the application's.
    return answer(
        command_error(invocation, "the window icon is not available as an image resource"));
  }
  if (command == "set_app_theme")
    return answer(set_app_theme(invocation));
  if (command == "set_dock_visibility")
    return answer(set_dock_visibility(invocation));
  // WebKitGTK keeps one website data store per web context; none carries an identifier.
  if (command == "fetch_data_store_identifiers")
    return answer(Json::array());
  if (command == "remove_data_store") {
    auto uuid = invocation.args.find("uuid");
    if (uuid == invocation.args.end())
      return answer(command_error(invocation, "\"uuid\" is missing"));
    // Both paths end in an error, as no store has an identifier. dump() writes the argument as
    // JSON, so a value that is not a string can be named as well.
    return answer(command_error(invocation, "no data store with identifier " + uuid->dump()));
  }
  return false;
}

}  // namespace platform::gtk
