/*
 * Sets what the window manager reads from an X11 window that must not take the focus, once before
 * its first mapping and again before each show. The functions for callers first look up the
 * GdkWindow and change nothing if the window is unrealized or not on X11. The first step may make
 * the window override-redirect; the later one asks the X server for that flag and leaves such a
 * window alone.
 */
#include "platform/gtk/unfocused_windows.h"

#include <X11/Xatom.h>

#include <string>
#include <vector>

#include "platform/gtk/x11.h"

namespace platform::gtk {

namespace {

// Null before the window is realized and on any backend other than X11, so callers need one test
// for both.
GdkWindow* x11_window_of(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk_window && GDK_IS_X11_WINDOW(gdk_window) ? gdk_window : nullptr;
}

void drop_take_focus(GdkWindow* gdk_window) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk_window));
  ::Window xid = GDK_WINDOW_XID(gdk_window);
  Atom* protocols = nullptr;
  int count = 0;
  if (!XGetWMProtocols(display, xid, &protocols, &count))
    return;
  const Atom take_focus =
      gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(gdk_window), "WM_TAKE_FOCUS");
  // The other protocols, such as WM_DELETE_WINDOW, have to survive. Of three with WM_TAKE_FOCUS
  // among them, two are written back; if it was not there, nothing is written.
  std::vector<Atom> kept;
  for (int i = 0; i < count; i++)
    if (protocols[i] != take_focus)
      kept.push_back(protocols[i]);
  XFree(protocols);
  if (static_cast<int>(kept.size()) != count)
    XSetWMProtocols(display, xid, kept.data(), static_cast<int>(kept.size()));
}

bool window_manager_supports(GdkWindow* gdk_window, const char* hint) {
  return gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(gdk_window),
                                             gdk_atom_intern_static_string(hint)) != FALSE;
}

}  // namespace

void prepare_unfocused_window(GtkWindow* window, bool always_on_top, bool sticky) {
  GdkWindow* gdk_window = x11_window_of(window);
  if (!gdk_window)
    return;
  drop_take_focus(gdk_window);
  // A wish that was not made counts as met: with always_on_top false the hint is not even looked
  // up.
  const bool kept_above =
      !always_on_top || window_manager_supports(gdk_window, "_NET_WM_STATE_ABOVE");
  // KWin puts a window on every desktop by its desktop number alone.
  const bool kept_everywhere = !sticky ||
                               window_manager_supports(gdk_window, "_NET_WM_STATE_STICKY") ||
                               window_manager_supports(gdk_window, "_NET_WM_DESKTOP");
  // Must happen before mapping, since the window manager decides at that moment whether to manage
  // the window.
  if (!kept_above || !kept_everywhere)
    gdk_window_set_override_redirect(gdk_window, TRUE);
}

namespace {

// mutter (GNOME Shell's window manager) compares the user time with the focused window's.
bool mutter_manages(GdkWindow* gdk_window) {
  const std::string name =
      gdk_x11_screen_get_window_manager_name(gdk_window_get_screen(gdk_window));
  return name == "GNOME Shell" || g_ascii_strcasecmp(name.c_str(), "mutter") == 0;
}

void drop_user_time(GdkWindow* gdk_window) {
  GdkDisplay* gdk_display = gdk_window_get_display(gdk_window);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  const ::Window xid = GDK_WINDOW_XID(gdk_window);
  const Atom user_time = gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_WM_USER_TIME");
  // GDK keeps the time on a window of its own, named by _NET_WM_USER_TIME_WINDOW.
  const Atom user_time_window =
      gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_WM_USER_TIME_WINDOW");
  Atom type = 0L;  // None
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The window named by the property may no longer exist, and GDK's default handling of an X error
  // ends the program.
  gdk_x11_display_error_trap_push(gdk_display);
  if (XGetWindowProperty(display, xid, user_time_window, 0, 1, False, XA_WINDOW, &type, &format,
                         &count, &after, &data) == 0 /* Success */
      && data != nullptr) {
    // A missing property comes back with type None and is skipped. Xlib hands out format 32 items
    // as longs, the size of a ::Window, hence the cast.
    if (type == XA_WINDOW && format == 32 && count == 1)
      XDeleteProperty(display, *reinterpret_cast<::Window*>(data), user_time);
    XFree(data);
  }
  // Deleted here as well, so that no time is left on the toplevel, whichever of the two windows
  // carried it.
  XDeleteProperty(display, xid, user_time);
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
}

}  // namespace

void set_user_time_for_show(GtkWindow* window) {
  GdkWindow* gdk_window = x11_window_of(window);
  if (!gdk_window || is_unmanaged(window))
    return;
  if (mutter_manages(gdk_window))
    drop_user_time(gdk_window);
  else
    gdk_x11_window_set_user_time(gdk_window, gdk_x11_get_server_time(gdk_window));
}

bool is_unmanaged(GtkWindow* window) {
  GdkWindow* gdk_window = x11_window_of(window);
  if (!gdk_window)
    return false;
  XWindowAttributes attributes;
  // Asks the server and not GDK; if the query fails, the window counts as managed.
  if (!XGetWindowAttributes(GDK_WINDOW_XDISPLAY(gdk_window), GDK_WINDOW_XID(gdk_window),
                            &attributes))
    return false;
  return attributes.override_redirect != 0;
}

}  // namespace platform::gtk
