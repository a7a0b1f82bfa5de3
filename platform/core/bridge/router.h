#pragma once
// The command router: the access decision for every invocation, then the handler that runs it.
// "plugin:<name>|<command>" goes to the plug-in registered as <name> (the platform's own or the
// application's), a bare name to the application's command handler. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/access/table.h"
#include "platform/core/builder.h"
#include "platform/core/command.h"
#include "platform/core/plugin.h"

namespace platform::bridge {

class Router {
 public:
  // Without a table every plug-in command is refused (none is known).
  explicit Router(std::shared_ptr<const access::CommandAccessTable> table);

  // A later registration under the same name replaces the earlier one. The plug-in must
  // outlive the router.
  void add_plugin(std::string name, Plugin& plugin);
  void set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }

  // Decides, then runs `invocation` with the scope of its grant entry, answering through
  // `reply` exactly once: a refusal's text; "Command <name> not found" for a bare name that the
  // handler does not take; "<command>: no component \"<name>\" is registered";
  // "<command>: component \"<name>\" has no command \"<cmd>\"" (texts that pages have always
  // read, so they keep their word for a plug-in).
  void dispatch(App& app, Invocation invocation, Reply reply) const;
  // Validates a raw message first (see parse_message) and answers its error when malformed.
  void dispatch_message(App& app, std::string_view raw, Caller caller, Reply reply) const;

  const access::CommandAccessTable& table() const { return *table_; }

 private:
  std::shared_ptr<const access::CommandAccessTable> table_;
  std::map<std::string, Plugin*, std::less<>> plugins_;
  CommandHandler command_handler_;
};

}  // namespace platform::bridge
