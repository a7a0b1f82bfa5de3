#include "platform/gtk/x11_display.h"

#include <gtk/gtk.h>

#include <string>

#include "platform/core/text/localized.h"

namespace platform::gtk {

namespace {

bool names_x11(const char* backends) {
  if (!backends)
    return true;  // GDK's own choice, within the allowed ones
  std::string list = backends;
  return list.find("x11") != std::string::npos || list.find('*') != std::string::npos;
}

bool wayland_session() {
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  const char* session = g_getenv("XDG_SESSION_TYPE");
  return (wayland && *wayland) || g_strcmp0(session, "wayland") == 0;
}

}  // namespace

Result<UserEnvironment> open_x11_display() {
  gdk_set_allowed_backends("x11");
  // What GDK_BACKEND names outside the allowed backends GDK skips, and then opens nothing; the
  // process and what it starts (the web processes) use X11 alike.
  UserEnvironment changed;
  const char* backend = g_getenv("GDK_BACKEND");
  if (!names_x11(backend)) {
    changed.push_back({"GDK_BACKEND", std::string(backend)});
    g_setenv("GDK_BACKEND", "x11", TRUE);
  }
  // The messages' languages are chosen as spelling's, before any thread starts; GTK would
  // otherwise set the locale again from the environment alone.
  gtk_disable_setlocale();
  text::use_preferred_languages(text::process_environment());
  text::bind_catalogues(text::kPlatformDomain);
  if (gtk_init_check(nullptr, nullptr))
    return changed;
  const char* display = g_getenv("DISPLAY");
  const bool has_display = display && *display;
  if (!has_display && wayland_session())
    return make_error(
        "this Wayland session has no Xwayland, which the windows and the global shortcut "
        "need: install Xwayland (Debian: the xwayland package) or turn it on in the desktop's "
        "settings");
  if (!has_display)
    return make_error(
        "no graphical session to show windows in (neither a Wayland nor an X11 "
        "display is set)");
  std::string reason = "cannot open the X11 display \"" + std::string(display) + "\"";
  if (wayland_session())
    reason += " (this Wayland session's Xwayland does not answer)";
  return make_error(reason);
}

}  // namespace platform::gtk
