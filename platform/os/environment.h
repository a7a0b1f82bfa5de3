#pragma once
// The running program's environment, as libraries that read it at call time see it (gettext's
// LANGUAGE). Part of the seam to the operating system (platform/os/posix: setenv).

#include <string>

namespace platform::os {

// Sets `name` to `value` for this process, replacing what it held. Start-up only, on the main
// thread, before other threads run: the environment is the process's, shared by every thread.
void set_environment_variable(const std::string& name, const std::string& value);

}  // namespace platform::os
