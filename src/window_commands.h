#pragma once
// The shell's own commands on the bridge: show_main and hide_quick. Both answer null.

#include <string_view>
#include <vector>

#include "platform/core/builder.h"

namespace tessamo {

// The names handle_window_command takes, from its table.
std::vector<std::string_view> window_command_names();

// Brings `main` forward: un-minimised, shown and focused. Also what a second start asks for.
void show_main(platform::App& app);

// The command handler: false for a name it does not know.
bool handle_window_command(platform::App& app, const platform::Invocation& invocation,
                           platform::Reply& reply);

}  // namespace tessamo
