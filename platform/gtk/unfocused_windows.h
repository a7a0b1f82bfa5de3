#pragma once
// What an X11 window that never takes the keyboard focus (a floating bar, always on top) says to
// the window manager, so that each kind of window manager shows it on top without focusing it and
// without flagging it as demanding attention.
//
// - ICCCM's "No Input" model: input hint False and no WM_TAKE_FOCUS, which GDK always offers; a
//   window manager that sees WM_TAKE_FOCUS counts the window as one that wants the focus, and
//   flags it when it does not give it.
// - No user time at all (_NET_WM_USER_TIME). A window manager with focus-stealing prevention
//   compares a new window's user time with the focused window's: a zero one ("do not focus on
//   map"), or one a few milliseconds older than the focused window's, makes mutter stack the new
//   window below the focused one and flag it as demanding attention where they overlap (GNOME
//   Shell shows "... is ready" for that). The focused window's time is not ours to know: mutter
//   takes it from its own clock when it activates a window, and from the compositor's input
//   events for Wayland windows, while a time of ours comes from Xwayland's coarser clock. A
//   window without one is no focus-stealing candidate, and one that never takes the focus has
//   no use for one.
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

// Just before each show: the user time that GDK or an earlier show left, gone.
void drop_user_time(GtkWindow* window);

// Whether the window is an unmanaged (override-redirect) one.
bool is_unmanaged(GtkWindow* window);

}  // namespace platform::gtk
