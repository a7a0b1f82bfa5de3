#pragma once
// What an X11 window that never takes the keyboard focus (a floating bar, always on top) says to
// the window manager, so that each kind of window manager shows it on top without focusing it and
// without flagging it as demanding attention.
//
// - ICCCM's "No Input" model: input hint False and no WM_TAKE_FOCUS, which GDK always offers; a
//   window manager that sees WM_TAKE_FOCUS counts the window as one that wants the focus, and
//   flags it when it does not give it.
// - At each show, a user time of now: the user just asked for the window. A zero one ("do not
//   focus on map") makes window managers keep it below the focused window and flag it as
//   demanding attention (GNOME Shell shows "... is ready" for that); KWin does so for a window
//   with none. Under mutter, none at all: mutter compares it with the focused window's, which
//   it takes from its own clock when it activates a window and from the compositor's input
//   events for Wayland windows, while ours comes from Xwayland's coarser clock, and a few
//   milliseconds older is enough to stack the bar below and flag it. A window without one is no
//   focus-stealing candidate to mutter.
// - Where the window manager does not keep windows above others (Xwayland under sway and other
//   wlroots compositors: no _NET_WM_STATE_ABOVE among its hints) or on every workspace (neither
//   _NET_WM_STATE_STICKY nor _NET_WM_DESKTOP), the window goes unmanaged
//   (override-redirect): it then stays where it was placed, above managed windows, on every
//   workspace, and the compositor never focuses it.

#include <gtk/gtk.h>

namespace platform::gtk {

// Before the window is first mapped (on "realize"): the No Input model, and the unmanaged form
// when the window manager would not keep it above (always_on_top) or on every workspace (sticky).
void prepare_unfocused_window(GtkWindow* window, bool always_on_top, bool sticky);

// Just before each show.
void set_user_time_for_show(GtkWindow* window);

// Whether the window is an unmanaged (override-redirect) one.
bool is_unmanaged(GtkWindow* window);

}  // namespace platform::gtk
