/*
 * Turns a close request on the main window into an application exit, returning early for anything
 * else.
 */
#include "src/lib/close_rule.h"

namespace tessamo {

void main_window_close_rule(platform::App& app, platform::Window& window,
                            const platform::WindowEvent& event) {
  if (event.kind != platform::WindowEventKind::close_requested)
    return;
  if (window.label() != "main")
    return;
  app.request_exit(0);
}

}  // namespace tessamo
