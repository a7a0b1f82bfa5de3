#pragma once
// The user's folders as the shell knows them (known folders), so that a folder the user moved
// elsewhere, to another drive say, is found where it is now.

#include <string>

#include "platform/base/result.h"

namespace platform::windows {

// FOLDERID_Downloads, through SHGetKnownFolderPath: an absolute path in UTF-8, without a trailing
// separator. The error text is the system's.
Result<std::string> downloads_folder();

}  // namespace platform::windows
