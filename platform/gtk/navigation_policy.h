#pragma once
// Every navigation of a web view goes through the plug-ins' navigation hooks; pages never get a
// window of their own.

#include "platform/gtk/gtk_window.h"

namespace platform::gtk {

void attach_navigation_policy(GtkShellWindow& window);

}  // namespace platform::gtk
