#pragma once
// The command router: the access decision for every invocation, then the handler that runs it.
// "plugin:<component>|<command>" goes to the family or plug-in registered as <component>, a
// bare name to the application's command handler. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/access/table.h"
#include "platform/core/bridge/family.h"
#include "platform/core/builder.h"
#include "platform/core/command.h"
#include "platform/core/plugin.h"

namespace platform::bridge {

class Router {
 public:
  // Without a table every component command is refused (none is known).
  explicit Router(std::shared_ptr<const access::CommandAccessTable> table);

  // A later registration under the same name replaces the earlier one.
  void add_family(std::string name, std::unique_ptr<CommandFamily> family);
  // Plug-ins stay owned by the application; they must outlive the router.
  void add_plugin(std::string name, Plugin& plugin);
  void set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }

  // Decides, then runs `invocation` with the scope of its grant entry, answering through
  // `reply` exactly once: a refusal's text; "Command <name> not found" for a bare name that the
  // handler does not take; "<command>: no component \"<name>\" is registered";
  // "<command>: component \"<name>\" has no command \"<cmd>\"".
  void dispatch(App& app, Invocation invocation, Reply reply) const;
  // Validates a raw message first (see parse_message) and answers its error when malformed.
  void dispatch_message(App& app, std::string_view raw, Caller caller, Reply reply) const;

  const access::CommandAccessTable& table() const { return *table_; }

 private:
  std::shared_ptr<const access::CommandAccessTable> table_;
  std::map<std::string, std::unique_ptr<CommandFamily>, std::less<>> families_;
  std::map<std::string, Plugin*, std::less<>> plugins_;
  CommandHandler command_handler_;
};

}  // namespace platform::bridge
