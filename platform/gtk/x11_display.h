#pragma once
// Opens GTK on X11, the one display system the back-end places windows and grabs keys on; in a
// Wayland session that is Xwayland. A GDK_BACKEND that names only Wayland is not followed (it is
// often set for a whole session), and when no X11 display can be opened the error says why in
// the user's terms: a Wayland session without Xwayland is told that it needs Xwayland, not that
// DISPLAY is missing.

#include "platform/base/result.h"

namespace platform::gtk {

Status open_x11_display();

}  // namespace platform::gtk
