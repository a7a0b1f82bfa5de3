#include "platform/core/bridge/router.h"

#include "platform/core/bridge/message.h"
#include "platform/core/command_name.h"

namespace platform::bridge {

Router::Router(std::shared_ptr<const access::CommandAccessTable> table)
    : table_(table ? std::move(table) : std::make_shared<const access::CommandAccessTable>()) {}

void Router::add_plugin(std::string name, Plugin& plugin) {
  plugins_.insert_or_assign(std::move(name), &plugin);
}

void Router::dispatch(App& app, Invocation invocation, Reply reply) const {
  const Caller& caller = invocation.caller;
  auto granted = table_->decide(invocation.command, {caller.window_label, caller.webview_label,
                                                     caller.local, caller.frame_url});
  if (!granted) {
    reply(granted.error());
    return;
  }
  invocation.scope = granted->scope;

  if (!names_plugin_command(invocation.command)) {
    if (!command_handler_ || !command_handler_(app, invocation, reply)) {
      reply(make_error("Command " + invocation.command + " not found", ErrorCode::unknown_command));
    }
    return;
  }
  const auto name = split_plugin_command(invocation.command);
  if (!name) {
    reply(make_error(invocation.command + " is not a known command", ErrorCode::unknown_command));
    return;
  }
  // Pages have always read "component" in these two answers.
  auto plugin = plugins_.find(name->plugin);
  if (plugin == plugins_.end()) {
    reply(make_error(
        invocation.command + ": no component \"" + std::string(name->plugin) + "\" is registered",
        ErrorCode::unknown_command));
    return;
  }
  if (!plugin->second->handle_command(app, name->command, invocation, reply) && reply) {
    reply(make_error(invocation.command + ": component \"" + std::string(name->plugin) +
                         "\" has no command \"" + std::string(name->command) + "\"",
                     ErrorCode::unknown_command));
  }
}

void Router::dispatch_message(App& app, std::string_view raw, Caller caller, Reply reply) const {
  auto message = parse_message(raw);
  if (!message) {
    reply(message.error());
    return;
  }
  dispatch(app,
           Invocation{std::move(message->command), std::move(message->args), std::move(caller)},
           std::move(reply));
}

}  // namespace platform::bridge
