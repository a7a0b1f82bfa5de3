#pragma once
// A plug-in's commands, each declared once with its handler beside it: the name it has on the
// bridge, whether the plug-in's default set grants it, and what runs it. The router's dispatch,
// the permission catalogue and the command names in the errors are all read from that one
// declaration, so a command cannot be listed without a handler or handled without a listing.
//
//   constexpr bridge::Command<Clock> kCommands[] = {
//       {"now", [](Clock& clock, const bridge::Args&) -> CommandResult { ... },
//        bridge::Grant::by_default},
//       bridge::unsupported<Clock>("set_time_zone"),
//   };

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/bridge/args.h"
#include "platform/core/command.h"

namespace platform {
class App;
}

namespace platform::bridge {

// Whether the plug-in's default set grants the command, or only a capability that names it.
enum class Grant { on_request, by_default };

template <typename Self>
struct Command {
  // Answers at once.
  using Now = CommandResult (*)(Self&, const Args&);
  // Answers through the reply, now or later; `app` is the application the call came through.
  using Later = void (*)(Self&, App&, const Args&, Reply);

  constexpr Command(std::string_view command, Now handler, Grant granted = Grant::on_request)
      : name(command), now(handler), grant(granted) {}
  constexpr Command(std::string_view command, Later handler, Grant granted = Grant::on_request)
      : name(command), later(handler), grant(granted) {}

  std::string_view name;  // the part after "plugin:<plug-in>|"
  Now now = nullptr;
  Later later = nullptr;
  Grant grant = Grant::on_request;
};

// A command that other platforms carry out and this one does not.
template <typename Self>
constexpr Command<Self> unsupported(std::string_view name) {
  return {name, [](Self&, const Args& args) -> CommandResult {
            return args.error("not supported on this platform");
          }};
}

// The declaration of `name` in a table (an array or a span of commands); null when it has none.
template <typename Table>
auto find_command(const Table& table, std::string_view name) -> decltype(&*std::begin(table)) {
  for (const auto& command : table)
    if (command.name == name)
      return &command;
  return nullptr;
}

// How a plug-in's errors read.
enum class ErrorNames {
  as_written,     // its handlers name the command themselves
  command_first,  // an error whose text does not start with the command's name gets it in front
};

// `result` as the answer to `args`' invocation.
void answer(const Args& args, CommandResult result, Reply& reply, ErrorNames names);

// Runs one declared command, answering through `reply` exactly once, now or later.
template <typename Self>
void run_command(const Command<Self>& command, Self& self, App& app, const Invocation& invocation,
                 Reply& reply, ErrorNames names) {
  const Args args(invocation);
  if (command.later)
    return command.later(self, app, args, std::move(reply));
  answer(args, command.now(self, args), reply, names);
}

// Finds `name` in `table` and runs it; false, without answering, when the table has no such
// command.
template <typename Table, typename Self>
bool dispatch(const Table& table, Self& self, App& app, std::string_view name,
              const Invocation& invocation, Reply& reply,
              ErrorNames names = ErrorNames::as_written) {
  const auto* command = find_command(table, name);
  if (!command)
    return false;
  run_command(*command, self, app, invocation, reply, names);
  return true;
}

// The commands of one or more tables as the permission catalogue lists them: every name, and
// the ones granted by default, each list sorted.
struct Declared {
  std::vector<std::string> commands;
  std::vector<std::string> by_default;
};

template <typename... Tables>
Declared declared(const Tables&... tables) {
  Declared out;
  const auto add = [&out](const auto& table) {
    for (const auto& command : table) {
      out.commands.emplace_back(command.name);
      if (command.grant == Grant::by_default)
        out.by_default.emplace_back(command.name);
    }
  };
  (add(tables), ...);
  std::sort(out.commands.begin(), out.commands.end());
  std::sort(out.by_default.begin(), out.by_default.end());
  return out;
}

}  // namespace platform::bridge
