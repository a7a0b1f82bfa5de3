#include "src/window_commands.h"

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

void hide_quick(platform::App& app) {
  if (platform::Window* quick = app.get_window("quick"))
    (void)quick->hide();
}

}  // namespace

bool handle_window_command(platform::App& app, const platform::Invocation& invocation,
                           platform::Reply& reply) {
  if (invocation.command == kWindowCommands[0]) {
    show_main(app);
  } else if (invocation.command == kWindowCommands[1]) {
    hide_quick(app);
  } else {
    return false;
  }
  reply(platform::Json(nullptr));
  return true;
}

}  // namespace tessamo
