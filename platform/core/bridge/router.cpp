/*
 * Decides whether a command may run, then passes it to the code that runs it. A raw message is
 * parsed first; dispatch then asks the access table, and only a granted command has its name taken
 * apart. Names without the prefix go to the application's handler, the others to the family or
 * plug-in registered for their component.
 */
#include "platform/core/bridge/router.h"

#include "platform/core/bridge/message.h"

namespace platform::bridge {
namespace {

constexpr std::string_view kComponentPrefix = "plugin:";

}  // namespace

// A null table becomes an empty one, so table_ can be dereferenced without a check.
Router::Router(std::shared_ptr<const access::CommandAccessTable> table)
    : table_(table ? std::move(table) : std::make_shared<const access::CommandAccessTable>()) {}

void Router::add_family(std::string name, std::unique_ptr<CommandFamily> family) {
  families_.insert_or_assign(std::move(name), std::move(family));
}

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
  // Overwrites any scope that came in with the invocation, so handlers see the one from the grant.
  invocation.scope = granted->scope;

  std::string_view name = invocation.command;
  if (!name.starts_with(kComponentPrefix)) {
    // An unset handler counts as one that does not take the command.
    if (!command_handler_ || !command_handler_(app, invocation, reply)) {
      reply(make_error("Command " + invocation.command + " not found", ErrorCode::unknown_command));
    }
    return;
  }
  name.remove_prefix(kComponentPrefix.size());
  const size_t bar = name.find('|');
  if (bar == std::string_view::npos) {
    reply(make_error(invocation.command + " is not a known command", ErrorCode::unknown_command));
    return;
  }
  // "plugin:path|join" splits into "path" and "join". Both are views into invocation.command,
  // which must not be changed or moved while they are in use.
  const std::string_view component = name.substr(0, bar);
  const std::string_view command = name.substr(bar + 1);

  bool handled = false;
  // Families are searched first, so a family hides a plug-in registered under the same name.
  if (auto family = families_.find(component); family != families_.end()) {
    handled = family->second->handle(app, command, invocation, reply);
  } else if (auto plugin = plugins_.find(component); plugin != plugins_.end()) {
    handled = plugin->second->handle_command(app, command, invocation, reply);
  } else {
    reply(make_error(
        invocation.command + ": no component \"" + std::string(component) + "\" is registered",
        ErrorCode::unknown_command));
    return;
  }
  // The reply was passed by reference and may have been moved out, so it is tested before the
  // error is sent through it.
  if (!handled && reply) {
    reply(make_error(invocation.command + ": component \"" + std::string(component) +
                         "\" has no command \"" + std::string(command) + "\"",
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
