/*
 * Maps a folder name from a page's JSON to an absolute path, using GLib's directories, the
 * executable's location and the application's identifier. The helpers give nullopt for a base that
 * is missing or relative, and user_folder turns that into an error. An unknown name and a known
 * name without a folder get different messages. Paths are only put together: nothing is created or
 * looked up on disk.
 */
#include "platform/gtk/user_folders.h"

#include <glib.h>

#include <optional>

#include "platform/core/bridge/path.h"
#include "platform/gtk/user_dirs.h"
#include "platform/os/program.h"

namespace platform::gtk {

namespace {

using bridge::posix_path::join;

// Null, an empty string and a relative path all give nullopt. special() relies on this, as GLib
// returns null for a directory that is not set.
std::optional<std::string> absolute(const char* path) {
  if (!path || *path != '/')
    return std::nullopt;
  return std::string(path);
}

std::optional<std::string> special(GUserDirectory which) {
  return absolute(g_get_user_special_dir(which));
}

std::optional<std::string> below(const char* base, std::string_view name) {
  auto root = absolute(base);
  if (!root)
    return std::nullopt;
  // "/home/u/.local/share" and "fonts" give "/home/u/.local/share/fonts".
  return join({*root, std::string(name)});
}

std::optional<std::string> executable_dir() {
  const std::string exe = os::executable_path();
  if (exe.empty())
    return std::nullopt;
  // GLib allocates this string; absolute() copies it, so it can be freed before returning.
  char* dir = g_path_get_dirname(exe.c_str());
  std::optional<std::string> out = absolute(dir);
  g_free(dir);
  return out;
}

}  // namespace

Result<std::string> user_folder(const Json& directory, std::string_view identifier) {
  if (!directory.is_string())
    return make_error("\"directory\" is not a folder name");
  const std::string name = directory.get<std::string>();
  const std::string app(identifier);
  // Left empty while known stays true, this means the name is valid but the user has no such
  // folder.
  std::optional<std::string> path;
  bool known = true;

  if (name == "Download") {
    // The error from downloads_dir() is dropped, so that a missing folder is reported in the same
    // words as the others.
    auto downloads = downloads_dir();
    if (downloads)
      path = *downloads;
  } else if (name == "Audio") {
    path = special(G_USER_DIRECTORY_MUSIC);
  } else if (name == "Desktop") {
    path = special(G_USER_DIRECTORY_DESKTOP);
  } else if (name == "Document") {
    path = special(G_USER_DIRECTORY_DOCUMENTS);
  } else if (name == "Picture") {
    path = special(G_USER_DIRECTORY_PICTURES);
  } else if (name == "Public") {
    path = special(G_USER_DIRECTORY_PUBLIC_SHARE);
  } else if (name == "Template") {
    path = special(G_USER_DIRECTORY_TEMPLATES);
  } else if (name == "Video") {
    path = special(G_USER_DIRECTORY_VIDEOS);
  } else if (name == "Home") {
    path = absolute(g_get_home_dir());
  } else if (name == "Cache") {
    path = absolute(g_get_user_cache_dir());
  } else if (name == "Config") {
    path = absolute(g_get_user_config_dir());
  } else if (name == "Data" || name == "LocalData") {
    path = absolute(g_get_user_data_dir());
  } else if (name == "Runtime") {
    path = absolute(g_get_user_runtime_dir());
  } else if (name == "Temp") {
    path = absolute(g_get_tmp_dir());
  } else if (name == "Font") {
    path = below(g_get_user_data_dir(), "fonts");
  } else if (name == "Executable") {
    path = below(g_get_home_dir(), ".local/bin");
  } else if (name == "Resource") {
    path = executable_dir();
  } else if (name == "AppConfig" || name == "AppData" || name == "AppLocalData" ||
             name == "AppCache" || name == "AppLog") {
    // With an empty identifier the path would not be the application's own folder but the one all
    // applications share.
    if (app.empty())
      return make_error("unknown path: the application has no identifier");
    if (name == "AppConfig") {
      path = below(g_get_user_config_dir(), app);
    } else if (name == "AppCache") {
      path = below(g_get_user_cache_dir(), app);
    } else if (name == "AppLog") {
      // Logs go below the data folder: identifier "demo" gives "demo/logs" there.
      path = below(g_get_user_data_dir(), app + "/logs");
    } else {
      path = below(g_get_user_data_dir(), app);
    }
  } else {
    known = false;
  }
  if (!known)
    return make_error("\"" + name + "\" is not a known folder");
  if (!path)
    return make_error("unknown path: this user has no " + name + " folder");
  return *path;
}

}  // namespace platform::gtk
