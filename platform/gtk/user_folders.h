#pragma once
// Folders that "plugin:path|resolve_directory" names, found through GLib (the XDG base and user
// directories of the desktop session).

#include <string>
#include <string_view>

#include "platform/base/json.h"
#include "platform/base/result.h"

namespace platform::gtk {

// `directory` is a folder's name: "Audio", "Cache", "Config", "Data", "LocalData", "Desktop",
// "Document", "Download", "Executable", "Font", "Home", "Picture", "Public", "Runtime", "Temp",
// "Template", "Video", "Resource", and the application's own "AppConfig", "AppData",
// "AppLocalData", "AppCache", "AppLog" (below the base folder, named by `identifier`).
// Errors: not a known name; a folder that this user does not have ("unknown path: ...").
Result<std::string> user_folder(const Json& directory, std::string_view identifier);

}  // namespace platform::gtk
