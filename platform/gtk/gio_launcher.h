#pragma once
// The desktop's handlers through GIO: the default application for an address or a file, and
// org.freedesktop.FileManager1 on the session bus to show a file. Answers come from the main
// context. No GTK, so it is tested in the sanitizer build too.

#include <string>

#include "platform/core/desktop_launcher.h"

namespace platform::gtk {

class GioLauncher final : public DesktopLauncher {
 public:
  void open_address(const std::string& address, Done done) override;
  void open_file(const std::string& path, Done done) override;
  void reveal_file(const std::string& path, Done done) override;
};

}  // namespace platform::gtk
