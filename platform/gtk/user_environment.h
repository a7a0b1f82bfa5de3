#pragma once
// What the shell changed of its own environment for itself, and so for the web processes it
// starts (GDK_BACKEND=x11 in a Wayland session), with the user's own values: the programs it
// starts for the user (a browser, a file's application) get those back, so that a Wayland
// session's browser runs on Wayland.

#include <optional>
#include <string>
#include <vector>

namespace platform::gtk {

struct UserVariable {
  std::string name;
  std::optional<std::string> value;  // nullopt: the user had none
};

using UserEnvironment = std::vector<UserVariable>;

}  // namespace platform::gtk
