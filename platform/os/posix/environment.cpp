/*
 * Sets a variable with setenv, whose final 1 replaces an existing value.
 */
#include "platform/os/environment.h"

#include <cstdlib>

namespace platform::os {

void set_environment_variable(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace platform::os
