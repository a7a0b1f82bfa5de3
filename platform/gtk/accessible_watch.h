#pragma once
// GTK's accessibility root keeps a list of the shown toplevels. At every "show" of a toplevel it
// puts the window on that list and connects to the window's "destroy" to take it off again; at
// "hide" it takes the window off but leaves that handler connected. A window shown and hidden
// over and over (the quick window, once per press of its shortcut) gathers one handler, and its
// closure, per show. Once the window is hidden it is off the list and those handlers have
// nothing left to do, so they go.

#include <gtk/gtk.h>

namespace platform::gtk {

// Drops, whenever `window` is hidden, what the accessibility root connected at its last showing.
void drop_accessible_watch_on_hide(GtkWindow* window);

}  // namespace platform::gtk
