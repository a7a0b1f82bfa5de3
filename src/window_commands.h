#pragma once
// The shell's own commands on the bridge: show_main and hide_quick. Both answer null.

#include <array>
#include <string_view>

#include "platform/core/builder.h"

namespace tessamo {

// The names handle_window_command takes.
inline constexpr std::array<std::string_view, 2> kWindowCommands{"show_main", "hide_quick"};

// Brings `main` forward: un-minimised, shown and focused. Also what a second start asks for.
void show_main(platform::App& app);

// The command handler: false for a name it does not know.
bool handle_window_command(platform::App& app, const platform::Invocation& invocation,
                           platform::Reply& reply);

}  // namespace tessamo
