#pragma once
// The desktop launcher on Windows: addresses and files go to the handler that the user's
// associations name (ShellExecuteExW, as Explorer opens them), and a file is shown selected in
// its folder (SHOpenFolderAndSelectItems). The answer comes before each call returns.

#include <string>

#include "platform/core/desktop_launcher.h"

namespace platform::windows {

class ShellLauncher final : public DesktopLauncher {
 public:
  // A serialized URL, handed over as it is. A one-letter scheme ("c:\...") would be taken for a
  // drive and run as a program, and a file: address may name a program too, so both are refused,
  // as is anything that is not an absolute URL.
  void open_address(const std::string& address, Done done) override;
  // An absolute path; a relative one would be looked up on the program path, so it is refused.
  void open_file(const std::string& path, Done done) override;
  void reveal_file(const std::string& path, Done done) override;
};

}  // namespace platform::windows
