#pragma once
// The desktop's handlers through GIO: the default application for an address or a file, and
// org.freedesktop.FileManager1 on the session bus to show a file. Answers come from the main
// context. No GTK, so it is tested in the sanitizer build too. The programs it starts get the
// user's own environment back where the shell changed its own (user_environment.h).

#include <string>
#include <utility>

#include "platform/core/desktop_launcher.h"
#include "platform/gtk/user_environment.h"

namespace platform::gtk {

class GioLauncher final : public DesktopLauncher {
 public:
  GioLauncher() = default;
  explicit GioLauncher(UserEnvironment user) : user_(std::move(user)) {}

  // Once the shell has changed its environment: what the programs started from now on get back.
  void set_user_environment(UserEnvironment user) { user_ = std::move(user); }

  void open_address(const std::string& address, Done done) override;
  void open_file(const std::string& path, Done done) override;
  void reveal_file(const std::string& path, Done done) override;

 private:
  void launch_default(std::string uri, Done done) const;

  UserEnvironment user_;
};

}  // namespace platform::gtk
