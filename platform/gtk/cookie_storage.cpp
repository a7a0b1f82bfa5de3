#include "platform/gtk/cookie_storage.h"

#include <string>

namespace platform::gtk {

namespace {

// The engine's own data folder for this program: the parent of its local storage folder
// ($XDG_DATA_HOME/<program name> for the default data store).
std::string data_folder(WebKitWebsiteDataManager* data) {
  if (const char* base = webkit_website_data_manager_get_base_data_directory(data))
    return base;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const char* local_storage = webkit_website_data_manager_get_local_storage_directory(data);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!local_storage)
    return {};
  char* parent = g_path_get_dirname(local_storage);
  std::string folder = parent;
  g_free(parent);
  return folder;
}

}  // namespace

void keep_cookies(WebKitWebContext* context) {
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
  if (!data || webkit_website_data_manager_is_ephemeral(data))
    return;
  std::string folder = data_folder(data);
  if (folder.empty() || folder == ".")
    return;  // nowhere of its own: cookies stay in memory, as before
  char* file = g_build_filename(folder.c_str(), "cookies.sqlite", nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                               file, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_free(file);
}

}  // namespace platform::gtk
