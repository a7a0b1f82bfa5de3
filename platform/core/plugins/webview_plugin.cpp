/*
 * Answers page commands about web views by looking them up in one constexpr table. Most entries go
 * through on_webview, which resolves the target first and hands the handler a OneWindow, so
 * handlers never deal with a missing window. Clearing browsing data is the exception that answers
 * later, through a callback. The same table feeds the permission description, so what can be
 * called and what is catalogued stay in step.
 */
#include "platform/core/plugins/webview_plugin.h"

#include <memory>

#include "platform/core/bridge/commands.h"
#include "platform/core/plugins/common.h"

namespace platform::plugins {

namespace {

using WebviewHandler = CommandResult (*)(OneWindow&, const bridge::Args&);

// A command about the web view named by the optional "label", else the calling web view.
template <WebviewHandler handler>
CommandResult on_webview(WebviewPlugin& plugin, const bridge::Args& args) {
  // An unknown label ends the command here, before the handler runs.
  auto window = target_webview(plugin.host(), args);
  if (!window)
    return window.error();
  OneWindow target{plugin.host(), **window};
  return handler(target, args);
}

// Builds the change from the template values: WebviewVisible with true becomes
// WebviewVisible{true}, while ToggleDevtools with none becomes ToggleDevtools{}.
template <typename Change, auto... value>
CommandResult apply_change(OneWindow& target, const bridge::Args&) {
  return done(target.window.apply(Change{value...}));
}

// Entries that leave this out are still catalogued, but are not in the default set.
constexpr auto kQuery = bridge::Grant::by_default;

// Every command but get_all_webviews is about one web view, found before the command runs. The
// rest are what other platforms do and this one does not.
constexpr bridge::Command<WebviewPlugin> kCommands[] = {
    {"get_all_webviews",
     [](WebviewPlugin& plugin, const bridge::Args&) -> CommandResult {
       // Both labels are the same because each window holds one web view and shares its label with
       // it.
       Json webviews = Json::array();
       for (NativeWindow* window : plugin.host().windows())
         webviews.push_back(Json{{"label", window->label()}, {"windowLabel", window->label()}});
       return webviews;
     },
     kQuery},
    {"webview_position", on_webview<[](OneWindow& target, const bridge::Args&) -> CommandResult {
       return to_json(target.window.webview_placement().position);
     }>,
     kQuery},
    {"webview_size", on_webview<[](OneWindow& target, const bridge::Args&) -> CommandResult {
       return to_json(target.window.webview_placement().size);
     }>,
     kQuery},
    {"internal_toggle_devtools", on_webview<apply_change<change::ToggleDevtools>>, kQuery},
    {"webview_show", on_webview<apply_change<change::WebviewVisible, true>>},
    {"webview_hide", on_webview<apply_change<change::WebviewVisible, false>>},
    {"set_webview_focus", on_webview<apply_change<change::WebviewFocus>>},
    {"set_webview_zoom",
     on_webview<[](OneWindow& target, const bridge::Args& args) -> CommandResult {
       auto zoom = args.number("value");
       if (!zoom)
         return zoom.error();
       // Checked here so that a factor of 0 or -1 gets an error naming the argument; 0.5 goes
       // through to the window.
       if (*zoom <= 0)
         return args.error("\"value\" must be above 0");
       return done(target.window.apply(change::Zoom{*zoom}));
     }>},
    // Answered once the engine has cleared it.
    {"clear_all_browsing_data",
     [](WebviewPlugin& plugin, App&, const bridge::Args& args, Reply reply) {
       // This handler takes the Reply itself, so every path must answer: a missing target at once,
       // otherwise the callback, which owns the reply and its own copy of the command name because
       // it may run after args is gone.
       auto target = target_webview(plugin.host(), args);
       if (!target)
         return reply(target.error());
       (*target)->clear_browsing_data(
           [reply = std::move(reply), command = args.invocation().command](Status status) {
             if (status)
               reply(Json(nullptr));
             else
               reply(make_error(command + ": " + status.error().message));
           });
     }},
    bridge::unsupported<WebviewPlugin>("create_webview"),
    bridge::unsupported<WebviewPlugin>("create_webview_window"),
    bridge::unsupported<WebviewPlugin>("reparent"),
    bridge::unsupported<WebviewPlugin>("set_webview_position"),
    bridge::unsupported<WebviewPlugin>("set_webview_size"),
    bridge::unsupported<WebviewPlugin>("set_webview_auto_resize"),
    bridge::unsupported<WebviewPlugin>("set_webview_background_color"),
    bridge::unsupported<WebviewPlugin>("webview_close"),
    bridge::unsupported<WebviewPlugin>("print"),
};

}  // namespace

bool WebviewPlugin::handle_command(App& app, std::string_view command, const Invocation& invocation,
                                   Reply& reply) {
  return bridge::dispatch(kCommands, *this, app, command, invocation, reply,
                          bridge::ErrorNames::command_first);
}

access::PluginDescription WebviewPlugin::description() {
  // Split by grant: the full list goes to the catalogue, and by_default alone becomes the default
  // set.
  auto commands = bridge::declared(kCommands);
  return {
      "core:webview", commands.commands, access::DefaultSet{false, commands.by_default, {}}, {}};
}

}  // namespace platform::plugins
