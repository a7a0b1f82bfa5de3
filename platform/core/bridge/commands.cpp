#include "platform/core/bridge/commands.h"

namespace platform::bridge {

void answer(const Args& args, CommandResult result, Reply& reply, ErrorNames names) {
  if (names == ErrorNames::command_first && !result &&
      !result.error().message.starts_with(args.invocation().command))
    result = args.error(result.error().message, result.error().code);
  reply(std::move(result));
}

}  // namespace platform::bridge
