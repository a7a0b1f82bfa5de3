#include "src/window_commands.h"

#include "platform/core/bridge/commands.h"

namespace tessamo {

// Each step whatever became of the one before: a failure changes nothing for the next.
void show_main(platform::App& app) {
  if (platform::Window* main = app.get_window("main")) {
    (void)main->unminimize();
    (void)main->show();
    (void)main->set_focus();
  }
}

namespace {

using platform::bridge::Args;

constexpr platform::bridge::Command<platform::App> kCommands[] = {
    {"show_main",
     [](platform::App& app, const Args&) -> platform::CommandResult {
       show_main(app);
       return platform::Json(nullptr);
     }},
    {"hide_quick",
     [](platform::App& app, const Args&) -> platform::CommandResult {
       if (platform::Window* quick = app.get_window("quick"))
         (void)quick->hide();
       return platform::Json(nullptr);
     }},
};

}  // namespace

std::vector<std::string_view> window_command_names() {
  std::vector<std::string_view> names;
  for (const auto& command : kCommands)
    names.push_back(command.name);
  return names;
}

bool handle_window_command(platform::App& app, const platform::Invocation& invocation,
                           platform::Reply& reply) {
  return platform::bridge::dispatch(kCommands, app, app, invocation.command, invocation, reply);
}

}  // namespace tessamo
