#pragma once
// The window-event listener: closing the main window ends the application.

#include "platform/core/app.h"

namespace tessamo {

// A close request for the window labelled exactly "main" asks for exit status 0; every other
// event, and every other window, is left alone.
void main_window_close_rule(platform::App& app, platform::Window& window,
                            const platform::WindowEvent& event);

}  // namespace tessamo
