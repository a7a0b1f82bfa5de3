#include "platform/windows/known_folders.h"

#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/windows/text.h"

namespace platform::windows {

Result<std::string> downloads_folder() {
  PWSTR path = nullptr;
  // KF_FLAG_DONT_VERIFY is not given: a folder that is gone is made again, as Explorer does, so
  // the first report lands in a folder that exists.
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_CREATE, nullptr, &path);
  if (FAILED(result)) {
    CoTaskMemFree(path);
    return make_error("the Downloads folder is unknown: " + hresult_text(result));
  }
  std::string folder = narrow(path);
  CoTaskMemFree(path);
  return folder;
}

}  // namespace platform::windows
