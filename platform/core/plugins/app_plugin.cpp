/*
 * Answers the bridge's application commands: facts about the application, listeners, exit, theme
 * and the visibility of its windows. A call enters through handle_command, which dispatches it
 * over the kCommands table; an entry reads its arguments, returns the first error it meets, and
 * otherwise acts through host_ or on the plug-in's own state. That state is the listener table,
 * where each entry belongs to the web view that registered it, and the set of windows app_hide has
 * hidden, which app_show uses up.
 */
#include "platform/core/plugins/app_plugin.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "platform/core/plugins/platform_version.h"
#include "platform/os/program.h"

namespace platform::plugins {

namespace {

std::string lower(std::string text) {
  // std::tolower is undefined for negative values other than EOF, so each byte is taken as
  // unsigned char first. In the default C locale only A to Z change.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// Registers a listener for one web view and returns the id that remove needs. The count is taken
// afresh from the table on each call, so removing a listener frees its place at once.
Result<uint64_t> AppListeners::add(std::string event, uint64_t handler, std::string webview) {
  const auto held = std::count_if(listeners_.begin(), listeners_.end(), [&](const auto& entry) {
    return entry.second.webview == webview;
  });
  if (static_cast<size_t>(held) >= kMaxPerWebview)
    return make_error("web view \"" + webview + "\" already holds " +
                      std::to_string(kMaxPerWebview) + " application listeners");
  // Taken only after the limit check, so a refused registration uses up no id.
  const uint64_t id = next_id_++;
  listeners_.emplace(id, Listener{std::move(event), handler, std::move(webview)});
  return id;
}

// The id alone is not enough: the event and the web view must match as well, so a page cannot drop
// another web view's listener by trying ids. A mismatch changes nothing and returns false.
bool AppListeners::remove(std::string_view event, uint64_t id, std::string_view webview) {
  auto it = listeners_.find(id);
  if (it == listeners_.end() || it->second.event != event || it->second.webview != webview)
    return false;
  listeners_.erase(it);
  return true;
}

CommandResult AppPlugin::bundle_type() {
  const Context& context = host_.context();
  // The names the package may be installed under: the crate name as it stands, then the package
  // and product names in lower case.
  const std::string names[] = {context.package.crate_name, lower(context.package.name),
                               lower(context.config.product_name)};
  if (auto kind = os::package_kind(names))
    return Json(*kind);
  return Json(nullptr);  // a build tree or an unpackaged copy
}

CommandResult AppPlugin::set_dock_visibility(const bridge::Args& args) {
  auto visible = args.optional_boolean("visible");
  if (!visible)
    return visible.error();
  // There are two layers to unwrap: the outer one fails on a value of the wrong type, and the
  // inner one is empty when the argument was not given. Both are errors here.
  if (!*visible)
    return args.error("\"visible\" is missing");
  // No dock here: the nearest thing is the windows' entries in the task bar.
  for (NativeWindow* window : host_.windows()) {
    // Hiding takes every window off the task bar. Showing restores each window's defined setting,
    // so a window defined with skip_taskbar stays off even when visible is true.
    const bool skip = !**visible || window->definition().skip_taskbar;
    (void)window->apply(change::SkipTaskbar{skip});
  }
  return Json(nullptr);
}

// Remembers only windows that were visible and that hide succeeded on, so app_show does not bring
// up a window that was hidden for some other reason. A second call in a row keeps the labels from
// the first.
CommandResult AppPlugin::app_hide() {
  for (NativeWindow* window : host_.windows()) {
    if (!window->facts().visible)
      continue;
    if (window->hide())
      hidden_.insert(window->label());
  }
  return Json(nullptr);
}

CommandResult AppPlugin::app_show() {
  // The set is emptied before any window is shown, so a repeated app_show does nothing. Labels are
  // kept instead of pointers because a window may be gone by now; its label then finds nothing and
  // is skipped.
  for (const std::string& label : std::exchange(hidden_, {})) {
    if (NativeWindow* window = host_.window(label))
      (void)window->show();
  }
  return Json(nullptr);
}

// What a page may learn of the application is granted by default; exiting, hiding and the data
// stores are not.
const bridge::Command<AppPlugin> AppPlugin::kCommands[] = {
    {"name",
     [](AppPlugin& self, const bridge::Args&) -> CommandResult {
       return Json(self.host_.context().config.product_name);
     },
     bridge::Grant::by_default},
    {"version",
     [](AppPlugin& self, const bridge::Args&) -> CommandResult {
       const Context& c = self.host_.context();
       // A version in the configuration wins; the package's version is used only when that one is
       // empty.
       return Json(c.config.version.empty() ? c.package.version.to_string() : c.config.version);
     },
     bridge::Grant::by_default},
    {"identifier",
     [](AppPlugin& self, const bridge::Args&) -> CommandResult {
       return Json(self.host_.context().config.identifier);
     },
     bridge::Grant::by_default},
    {"supports_multiple_windows",
     [](AppPlugin&, const bridge::Args&) -> CommandResult { return Json(true); },
     bridge::Grant::by_default},
    {"platform_version",
     [](AppPlugin&, const bridge::Args&) -> CommandResult {
       return Json(std::string(kPlatformVersion));
     },
     bridge::Grant::by_default},
    {"bundle_type", [](AppPlugin& self, const bridge::Args&) { return self.bundle_type(); },
     bridge::Grant::by_default},
    {"register_listener",
     [](AppPlugin& self, const bridge::Args& args) -> CommandResult {
       auto event = args.string("event");
       if (!event)
         return event.error();
       if (event->empty())
         return args.error("\"event\" is empty");
       auto handler = args.id("handler");
       if (!handler)
         return handler.error();
       // The owner is the calling web view as the invocation names it, not an argument, so a page
       // cannot register in another's name.
       auto id = self.listeners_.add(std::move(event).value(), *handler,
                                     args.invocation().caller.webview_label);
       if (!id)
         return args.error(id.error().message);
       return Json(*id);
     },
     bridge::Grant::by_default},
    {"remove_listener",
     [](AppPlugin& self, const bridge::Args& args) -> CommandResult {
       auto event = args.string("event");
       if (!event)
         return event.error();
       auto id = args.id("id");
       if (!id)
         return id.error();
       // An unknown id, another event and another web view's listener all give the same error,
       // which does not reveal that the id exists elsewhere.
       if (!self.listeners_.remove(*event, *id, args.invocation().caller.webview_label))
         return args.error("no listener " + std::to_string(*id) + " for \"" + *event +
                           "\" in this web view");
       return Json(nullptr);
     },
     bridge::Grant::by_default},
    {"exit",
     [](AppPlugin& self, const bridge::Args& args) -> CommandResult {
       auto code = args.optional_number("code");
       if (!code)
         return code.error();
       // A missing code means 0, the usual exit status for success.
       const double status = code->value_or(0);
       // The checks come before the cast because converting a double that does not fit an int is
       // undefined. 2.5 fails the floor test and 3000000000 the range test; NaN fails the first
       // because it is unequal even to itself.
       if (status != std::floor(status) || status < std::numeric_limits<int>::min() ||
           status > std::numeric_limits<int>::max())
         return args.error("\"code\" is not an integer");
       self.host_.request_exit(static_cast<int>(status));
       return Json(nullptr);
     }},
    {"app_show", [](AppPlugin& self, const bridge::Args&) { return self.app_show(); }},
    {"app_hide", [](AppPlugin& self, const bridge::Args&) { return self.app_hide(); }},
    {"default_window_icon",
     [](AppPlugin& self, const bridge::Args& args) -> CommandResult {
       const auto& icon = self.host_.context().default_window_icon;
       // No icon is a normal answer, null; an icon that exists but cannot be handed out is an
       // error.
       if (!icon || icon->encoded.empty())
         return Json(nullptr);
       // Image resources belong to the ui plug-ins, which hand out no icon of the
       // application's.
       return args.error("the window icon is not available as an image resource");
     }},
    {"set_app_theme",
     [](AppPlugin& self, const bridge::Args& args) -> CommandResult {
       auto theme = args.optional_string("theme");
       if (!theme)
         return theme.error();
       // The match is exact, so "Dark" is refused. An empty theme skips the check and goes on to
       // set_theme as it is.
       if (*theme && **theme != "light" && **theme != "dark")
         return args.error("\"theme\" must be \"light\", \"dark\" or null");
       // null gives the choice back to the desktop.
       if (Status s = self.host_.set_theme(*theme); !s)
         return args.error(s.error().message);
       return Json(nullptr);
     }},
    {"set_dock_visibility",
     [](AppPlugin& self, const bridge::Args& args) { return self.set_dock_visibility(args); }},
    // One website data store per application; none carries an identifier.
    {"fetch_data_store_identifiers",
     [](AppPlugin&, const bridge::Args&) -> CommandResult { return Json::array(); }},
    {"remove_data_store",
     [](AppPlugin&, const bridge::Args& args) -> CommandResult {
       // Both outcomes are errors, since no store has an identifier to match; a missing argument
       // is merely told apart from an unknown one. dump writes the value as JSON, so a string
       // appears in its quotes.
       auto uuid = args.json().find("uuid");
       if (uuid == args.json().end())
         return args.error("\"uuid\" is missing");
       return args.error("no data store with identifier " + uuid->dump());
     }},
};

bool AppPlugin::handle_command(App& app, std::string_view command, const Invocation& invocation,
                               Reply& reply) {
  // Errors of this plug-in name their command themselves.
  return bridge::dispatch(kCommands, *this, app, command, invocation, reply);
}

// Built from the same table that handle_command dispatches, so a command added there is declared
// with its grant and needs no second list.
access::PluginDescription AppPlugin::description() {
  auto commands = bridge::declared(kCommands);
  return {"core:app", commands.commands, access::DefaultSet{false, commands.by_default, {}}, {}};
}

}  // namespace platform::plugins
