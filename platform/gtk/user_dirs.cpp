/*
 * Finds the Downloads folder from absolute paths only, without checking that it exists.
 */
#include "platform/gtk/user_dirs.h"

#include <glib.h>

#include <cstdlib>

namespace platform::gtk {

Result<std::string> downloads_dir() {
  if (const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); xdg && *xdg == '/')
    return std::string(xdg);
  // A HOME of "/" gives "/Downloads", with no doubled slash.
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return std::string(home) + (std::string_view(home).ends_with('/') ? "" : "/") + "Downloads";
  return make_error("unknown path");
}

}  // namespace platform::gtk
