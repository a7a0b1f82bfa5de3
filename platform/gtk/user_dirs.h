#pragma once
// Folders of the user that the platform knows about.

#include <string>

#include "platform/base/result.h"

namespace platform::gtk {

// The user's Downloads folder: the XDG user directory, else $HOME/Downloads. Neither: the error
// "unknown path".
Result<std::string> downloads_dir();

}  // namespace platform::gtk
