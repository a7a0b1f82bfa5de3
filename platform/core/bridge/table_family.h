#pragma once
// A command family as a table: command name -> handler. The router reaches it like any family;
// the table also says which commands the family has, for the permission catalogue.

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/bridge/args.h"
#include "platform/core/bridge/family.h"

namespace platform::bridge {

class TableFamily : public CommandFamily {
 public:
  using Handler = std::function<CommandResult(const Args&)>;
  // Answers through the reply, now or later; the application is the one the command came through.
  using DeferredHandler = std::function<void(App&, const Args&, Reply)>;

  bool handle(App& app, std::string_view command, const Invocation& invocation, Reply& reply) final;
  // Every command of the table, sorted.
  std::vector<std::string> commands() const;

 protected:
  void on(std::string_view name, Handler handler);
  void on_deferred(std::string_view name, DeferredHandler handler);
  // Commands that other platforms carry out and this one does not.
  void unsupported(std::span<const std::string_view> names);
  // An error whose text does not start with the command's name gets it in front.
  void name_errors(bool on) { name_errors_ = on; }

 private:
  struct Entry {
    Handler now;
    DeferredHandler later;
  };
  std::map<std::string, Entry, std::less<>> table_;
  bool name_errors_ = true;
};

// A plug-in's commands: a table that the plug-in fills and forwards handle_command to. Its
// errors go out as the handlers wrote them. Handlers hold their plug-in, so it is not copied.
class CommandTable final : public TableFamily {
 public:
  CommandTable() { name_errors(false); }
  CommandTable(const CommandTable&) = delete;
  CommandTable& operator=(const CommandTable&) = delete;

  using TableFamily::on;
  using TableFamily::on_deferred;
};

}  // namespace platform::bridge
