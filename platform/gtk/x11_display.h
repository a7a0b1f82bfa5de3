#pragma once
// Opens GTK on X11, the one display system the back-end places windows and grabs keys on; in a
// Wayland session that is Xwayland. A GDK_BACKEND that names only Wayland is not followed (it is
// often set for a whole session), and when no X11 display can be opened the error says why in
// the user's terms: a Wayland session without Xwayland is told that it needs Xwayland, not that
// DISPLAY is missing. What it changes of
// the environment it returns, for the programs started for the user.

#include "platform/base/result.h"
#include "platform/gtk/user_environment.h"

namespace platform::gtk {

// On success, the variables it changed, with the values they had.
Result<UserEnvironment> open_x11_display();

}  // namespace platform::gtk
