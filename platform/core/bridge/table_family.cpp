/*
 * Stores handlers by command name and runs the one a call names. An entry holds either a handler
 * whose result is answered at once or a deferred one that takes over the reply; registering a name
 * again replaces its entry, whichever kind it was.
 */
#include "platform/core/bridge/table_family.h"

namespace platform::bridge {

void TableFamily::on(std::string_view name, Handler handler) {
  table_[std::string(name)] = Entry{std::move(handler), {}};
}

void TableFamily::on_deferred(std::string_view name, DeferredHandler handler) {
  table_[std::string(name)] = Entry{{}, std::move(handler)};
}

void TableFamily::unsupported(std::span<const std::string_view> names) {
  for (std::string_view name : names)
    on(name, [](const Args& args) -> CommandResult {
      return args.error("not supported on this platform");
    });
}

std::vector<std::string> TableFamily::commands() const {
  std::vector<std::string> names;
  for (const auto& [name, entry] : table_)
    names.push_back(name);
  return names;
}

bool TableFamily::handle(App& app, std::string_view command, const Invocation& invocation,
                         Reply& reply) {
  auto found = table_.find(command);
  // The reply is still untouched here, so the caller can answer for the unknown command.
  if (found == table_.end())
    return false;
  Args args(invocation);
  if (found->second.later) {
    found->second.later(app, args, std::move(reply));
    return true;
  }
  CommandResult result = found->second.now(args);
  // Rebuilding the error changes only its text; the code is carried over.
  if (name_errors_ && !result && !result.error().message.starts_with(invocation.command))
    result = args.error(result.error().message, result.error().code);
  reply(std::move(result));
  return true;
}

}  // namespace platform::bridge
